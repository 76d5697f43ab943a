#include "filters/Base85Decoder.h"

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

// The digit values (c - 33) times 85^4, 85^3, 85^2 and 85 by character code; built once, then
// only read.
const uint32_t* Base85Table(int32_t place) {
    static std::once_flag built;
    std::call_once(built, BuildBase85Tables);
    return g_base85Tables[place];
}

}  // namespace

// A group's value wraps at 2^32, as the format's largest group "s8W-!" does not.
void Base85Decoder::completeGroup(int32_t bytes) {
    const uint32_t value = Base85Table(0)[m_digits[0]] + Base85Table(1)[m_digits[1]] + Base85Table(2)[m_digits[2]] +
                           Base85Table(3)[m_digits[3]] + static_cast<uint32_t>(m_digits[4] - 33);
    for (int32_t i = 0; i < 4; ++i) m_bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    m_groupStart = 0;
    m_groupEnd = bytes;
    m_digitCount = 0;
}

// A last group of n digits, completed with 'u', gives n - 1 bytes; a single digit nothing.
void Base85Decoder::finishPartialGroup() {
    const int32_t count = m_digitCount;
    if (count < 2) {
        m_digitCount = 0;
        return;
    }
    for (int32_t i = count; i < 5; ++i) m_digits[i] = 'u';
    completeGroup(count - 1);
}

int32_t Base85Decoder::decode(FilterInput& input, uint8_t* output, int32_t capacity) {
    int32_t written = 0;
    for (;;) {
        while (m_groupStart < m_groupEnd && written < capacity) output[written++] = m_bytes[m_groupStart++];
        if (written == capacity) break;
        if (m_failed) return written == 0 ? m_failed : written;
        uint8_t c;
        int32_t status = input.nextByte(&c);
        if (status < 0) return written == 0 ? status : written;
        if (status == 0) {
            finishPartialGroup();
            if (m_groupStart < m_groupEnd) continue;
            break;
        }
        if (c < '!' || c >= 128) continue;
        if (c == '~') {
            input.end();
            continue;
        }
        if (c == 'z' && m_digitCount == 0) {
            std::memset(m_bytes, 0, sizeof m_bytes);
            m_groupStart = 0;
            m_groupEnd = 4;
            continue;
        }
        if (c > 'u') {
            // 'z' inside a group, or a byte that is no digit.
            m_failed = ZAMPDF_ERR_FORMAT;
            continue;
        }
        m_digits[m_digitCount++] = c;
        if (m_digitCount == 5) completeGroup(4);
    }
    return written;
}

int32_t Base85Decode(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t* produced) {
    Base85Decoder decoder{};
    return DecodeMemory(decoder, input, length, output, capacity, produced);
}
