// Test data for streams: the text and RunLength encodings the driver removes, written the way
// PDF producers write them, and rows filtered with the PNG Up predictor.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace streamdata {

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += digits[static_cast<uint8_t>(bytes[i]) >> 4];
        text += digits[static_cast<uint8_t>(bytes[i]) & 15];
        if (i % 30 == 29) text += '\n';
    }
    return text + ">";
}

inline std::string Base85(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = 0;
        size_t n = std::min<size_t>(4, bytes.size() - i);
        for (size_t k = 0; k < 4; ++k) value = value << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        if (n == 4 && value == 0) {
            text += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        text.append(group, n + 1);
    }
    return text + "~>";
}

inline std::string RunLength(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 128 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 3) {
            out += static_cast<char>(257 - run);
            out += bytes[i];
            i += run;
            continue;
        }
        size_t literal = std::min<size_t>(128, bytes.size() - i);
        out += static_cast<char>(literal - 1);
        out.append(bytes, i, literal);
        i += literal;
    }
    return out + '\x80';
}

// Rows of `columns` bytes filtered with the PNG Up predictor: each row after its filter type 2,
// as its difference from the row above.
inline std::string PngUp(const std::string& rows, size_t columns) {
    std::string filtered;
    std::string previous(columns, '\0');
    for (size_t at = 0; at + columns <= rows.size(); at += columns) {
        filtered += '\2';
        for (size_t i = 0; i < columns; ++i) filtered += static_cast<char>(rows[at + i] - previous[i]);
        previous = rows.substr(at, columns);
    }
    return filtered;
}

}  // namespace streamdata
