/*
 * Converts between the text strings of PDF files and UTF-8. Reading picks the encoding from the
 * leading bytes and sends UTF-16 and PDFDocEncoding text through one UTF-8 writer. Writing decodes
 * UTF-8 one character at a time and looks for a single PDFDocEncoding byte, using the same upper
 * table backwards.
 */
#include "PdfText.h"

#include <cstdint>

namespace zampdf {
namespace {

void PutUtf8(uint32_t cp, std::string& out) {
    // Surrogates and values past U+10FFFF have no UTF-8 form and become the replacement character
    // U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For U+00E9 the two bytes are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// PDFDocEncoding where it differs from Latin-1: 0x18 to 0x1F, and 0x80 to 0xA0 (0: undefined).
constexpr uint32_t kPdfDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte - 0x80: entry 31 (0x9F) is undefined, and entry 32 puts the euro sign at 0xA0,
// where Latin-1 has the no-break space.
constexpr uint32_t kPdfDocHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                      0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                      0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                      0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};

uint32_t PdfDocCodePoint(uint8_t byte) {
    if (byte >= 0x18 && byte <= 0x1F) return kPdfDocLow[byte - 0x18];
    if (byte >= 0x80 && byte <= 0xA0) return kPdfDocHigh[byte - 0x80] ? kPdfDocHigh[byte - 0x80] : 0xFFFD;
    if (byte == 0xAD) return 0xFFFD;
    return byte;
}

}  // namespace

std::string PdfTextToUtf8(const std::string& bytes) {
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
        // Starts after the byte order mark; an odd last byte is dropped.
        for (size_t i = 2; i + 1 < n; i += 2) {
            uint32_t unit = uint32_t{s[i]} << 8 | s[i + 1];
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < n) {
                const uint32_t low = uint32_t{s[i + 2]} << 8 | s[i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    PutUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
                    // Together with the loop's own step this passes all four bytes of the pair.
                    i += 2;
                    continue;
                }
            }
            // An unpaired surrogate also arrives here, and PutUtf8 makes it U+FFFD.
            PutUtf8(unit, out);
        }
        return out;
    }
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return bytes.substr(3);
    for (size_t i = 0; i < n; ++i) PutUtf8(PdfDocCodePoint(s[i]), out);
    return out;
}

std::string ToPdfText(const std::string& utf8, bool* lossy) {
    *lossy = false;
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        size_t length = 1;
        if (cp >= 0x80) {
            length = cp >= 0xF0 && cp < 0xF8 ? 4 : cp >= 0xE0 ? 3 : cp >= 0xC2 && cp < 0xE0 ? 2 : 0;
            bool valid = length != 0 && i + length <= n;
            if (valid) {
                // Keeps the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for
                // three, 0x07 for four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
                cp &= 0x3Fu >> (length - 1);
                for (size_t k = 1; k < length; ++k) {
                    if ((s[i + k] & 0xC0) != 0x80) valid = false;
                    cp = (cp << 6) | (s[i + k] & 0x3F);
                }
            }
            if (!valid) {
                out += '?';
                *lossy = true;
                // Only one byte is skipped, so a good character after a broken lead survives: C3
                // 41 becomes "?A".
                ++i;
                continue;
            }
        }
        i += length;
        if (cp < 0x20 || cp == 0x7F) {
            out += ' ';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp == 0xA0) {
            // Must come before the Latin-1 copy below, since the byte 0xA0 would read back as a
            // euro sign. The change does not count as lossy.
            out += ' ';
        } else if (cp == 0xAD) {
            // The byte 0xAD is undefined in PDFDocEncoding, so a soft hyphen becomes a plain one.
            out += '-';
        } else if (cp > 0xA0 && cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else {
            // Zero can mean "not found" because the bytes this table yields start at 0x80.
            char mapped = 0;
            for (size_t k = 0; k < sizeof(kPdfDocHigh) / sizeof(kPdfDocHigh[0]); ++k)
                if (kPdfDocHigh[k] != 0 && kPdfDocHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
            if (mapped) {
                out += mapped;
            } else {
                out += '?';
                *lossy = true;
            }
        }
    }
    return out;
}

}  // namespace zampdf
