#include "pdf/PdfStringValue.h"

#include "filters/HexDecoder.h"
#include "pdf/PdfObjects.h"

std::string StringBytes(const PdfString& string) {
    if (string.isHex()) return HexStringBytes(string.getText());
    return LiteralStringBytes(string.getText());
}

std::string HexStringBytes(const std::string& text) {
    std::string decoded;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsHexWhitespace(static_cast<uint8_t>(text[i]))) ++i;
        if (i == n) break;
        int high = HexDigitValue(static_cast<uint8_t>(text[i++]));
        while (i < n && IsHexWhitespace(static_cast<uint8_t>(text[i]))) ++i;
        int low = i < n ? HexDigitValue(static_cast<uint8_t>(text[i++])) : 0;
        decoded.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + low)));
    }
    return decoded;
}

std::string LiteralStringBytes(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < n && text[i + 1] == '\n') ++i;
            bytes.push_back('\n');
            continue;
        }
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        if (++i == n) break;
        c = text[i];
        switch (c) {
        case 'n': bytes.push_back('\n'); break;
        case 'r': bytes.push_back('\r'); break;
        case 't': bytes.push_back('\t'); break;
        case 'b': bytes.push_back('\b'); break;
        case 'f': bytes.push_back('\f'); break;
        case '\r':
            if (i + 1 < n && text[i + 1] == '\n') ++i;
            break;
        case '\n': break;
        default:
            if (c >= '0' && c <= '7') {
                // Up to three octal digits; a value past 255 keeps its low eight bits.
                unsigned value = 0;
                size_t digits = 0;
                while (digits < 3 && i < n && text[i] >= '0' && text[i] <= '7') {
                    value = value * 8 + static_cast<unsigned>(text[i] - '0');
                    ++i;
                    ++digits;
                }
                --i;
                bytes.push_back(static_cast<char>(value & 0xFF));
            } else {
                // \( \) \\ and any unknown escape: the character itself.
                bytes.push_back(c);
            }
            break;
        }
    }
    return bytes;
}
