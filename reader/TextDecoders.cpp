#include "reader/TextDecoders.h"

#include <cstring>
#include <mutex>

#include "zampdf.h"

namespace {

constexpr int32_t kTableSize = 123;
uint32_t g_base85Tables[4][kTableSize];

void BuildBase85Tables() {
    const uint32_t weights[4] = {85u * 85u * 85u * 85u, 85u * 85u * 85u, 85u * 85u, 85u};
    for (int32_t place = 0; place < 4; ++place) {
        for (int32_t c = 0; c < kTableSize; ++c) {
            g_base85Tables[place][c] = c >= '!' && c <= 'u' ? static_cast<uint32_t>(c - 33) * weights[place] : 0;
        }
    }
}

// A group's value from its digits: the four tables and the last digit's own value; the
// sum wraps at 2^32 as the format's largest group "s8W-!" does not.
uint32_t GroupValue(const uint8_t digits[5]) {
    return Base85Table(0)[digits[0]] + Base85Table(1)[digits[1]] + Base85Table(2)[digits[2]] +
           Base85Table(3)[digits[3]] + static_cast<uint32_t>(digits[4] - 33);
}

int32_t WriteGroup(uint32_t value, int32_t count, uint8_t* output, int32_t written, int32_t capacity) {
    for (int32_t i = 0; i < count && written < capacity; ++i) {
        output[written++] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
    return written;
}

}  // namespace

int32_t HexDigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c;
}

bool IsHexWhitespace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

const uint32_t* Base85Table(int32_t place) {
    static std::once_flag built;
    std::call_once(built, BuildBase85Tables);
    return g_base85Tables[place];
}

int32_t HexDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                        int32_t* produced) {
    int32_t at = 0, written = 0;
    while (written < capacity && at < length) {
        while (at < length && IsHexWhitespace(input[at])) ++at;
        if (at == length) break;
        uint8_t first = input[at++];
        if (first == '>' || at == length) break;
        while (at < length && IsHexWhitespace(input[at])) ++at;
        if (at == length) break;
        uint8_t second = input[at++];
        if (second == '>') {
            output[written++] = static_cast<uint8_t>(HexDigitValue(first) << 4);
            break;
        }
        output[written++] = static_cast<uint8_t>((HexDigitValue(first) << 4) + HexDigitValue(second));
    }
    if (produced) *produced = written;
    return 0;
}

int32_t Base85DecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                           int32_t* produced) {
    uint8_t digits[5];
    int32_t count = 0, written = 0, result = 0;
    for (int32_t at = 0; at < length && written < capacity; ++at) {
        uint8_t c = input[at];
        if (c < '!' || c >= 128) continue;
        if (c == '~') break;
        if (c == 'z') {
            if (count != 0) {
                result = ZAMPDF_ERR_FORMAT;
                break;
            }
            written = WriteGroup(0, 4, output, written, capacity);
            continue;
        }
        if (c > 'u') {
            result = ZAMPDF_ERR_FORMAT;
            break;
        }
        digits[count++] = c;
        if (count == 5) {
            written = WriteGroup(GroupValue(digits), 4, output, written, capacity);
            count = 0;
        }
    }
    if (result == 0 && count >= 2) {
        int32_t kept = count;
        while (count < 5) digits[count++] = 'u';
        written = WriteGroup(GroupValue(digits), kept - 1, output, written, capacity);
    }
    if (produced) *produced = written;
    return result;
}

int32_t RunLengthDecodeMemory(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity,
                              int32_t* produced) {
    int32_t at = 0, written = 0;
    while (at < length && written < capacity) {
        uint8_t code = input[at++];
        if (code == 128) break;
        if (code < 128) {
            int32_t count = code + 1;
            if (count > length - at) count = length - at;
            if (count > capacity - written) count = capacity - written;
            std::memcpy(output + written, input + at, static_cast<size_t>(count));
            written += count;
            at += count;
        } else {
            if (at == length) break;
            int32_t count = 257 - code;
            if (count > capacity - written) count = capacity - written;
            std::memset(output + written, input[at++], static_cast<size_t>(count));
            written += count;
        }
    }
    if (produced) *produced = written;
    return 0;
}
