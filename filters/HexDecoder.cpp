/*
 * Turns ASCIIHex text into bytes, one input byte at a time. The decoder keeps a pending first
 * digit in its members, so a pair may straddle two calls or two pieces of input, and the memory
 * form runs the same code over a buffer.
 */
#include "filters/HexDecoder.h"

int32_t HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c;
}

bool IsHexWhitespace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

int32_t HexDecoder::decode(FilterInput& input, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    while (written < capacity) {
        uint8_t c;
        int32_t status = input.nextByte(&c);
        if (status <= 0) {
            // A lone last digit is dropped.
            if (status == 0) m_state = kFirstDigit;
            return status < 0 && written == 0 ? status : written;
        }
        if (IsHexWhitespace(c)) continue;
        switch (m_state) {
        case kFirstDigit:
            if (c == '>') {
                input.end();
                return written;
            }
            m_first = c;
            m_state = kSecondDigit;
            break;
        case kSecondDigit:
            // Reset before the test for '>', so both ways out of this case leave the decoder
            // between pairs.
            m_state = kFirstDigit;
            if (c == '>') {
                // The missing second digit counts as zero: "7>" gives 0x70.
                output[written++] = static_cast<uint8_t>(HexDigitValue(m_first) << 4);
                input.end();
                return written;
            }
            output[written++] = static_cast<uint8_t>((HexDigitValue(m_first) << 4) + HexDigitValue(c));
            break;
        }
    }
    return written;
}

int32_t HexDecode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced) {
    // The braces zero the members, which have no initializers, so decoding begins at kFirstDigit.
    HexDecoder decoder{};
    return DecodeMemory(decoder, input, length, output, capacity, produced);
}
