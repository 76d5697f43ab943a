// An LZW encoder for making test inputs: codes most significant bit first, 9 to 12 bits, a
// clear code first and whenever the table reaches clearAt entries (0: never; the table then
// stops growing at 4096), the end code last. earlyChange 1 is the PDF and TIFF variant.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace lzwtest {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    void put(uint32_t code, int width) {
        m_buffer = (m_buffer << width) | code;
        m_count += width;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<uint8_t>(m_buffer >> m_count));
        }
        m_buffer &= (1u << m_count) - 1;
    }
    Bytes finish() {
        if (m_count) m_out.push_back(static_cast<uint8_t>(m_buffer << (8 - m_count)));
        m_count = 0;
        return m_out;
    }

private:
    Bytes m_out;
    uint32_t m_buffer = 0;
    int m_count = 0;
};

inline Bytes Encode(const Bytes& data, int earlyChange = 1, int clearAt = 4094, bool endCode = true) {
    BitWriter writer;
    std::map<std::pair<int, uint8_t>, int> table;
    int width = 9, next = 258, w = -1;
    auto reset = [&] {
        table.clear();
        width = 9;
        next = 258;
    };
    auto grow = [&] {
        ++next;
        if (next + earlyChange >= (1 << width) + 1 && width < 12) ++width;
    };
    writer.put(256, width);
    for (uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        auto found = table.find({w, c});
        if (found != table.end()) {
            w = found->second;
            continue;
        }
        writer.put(static_cast<uint32_t>(w), width);
        if (next < 4096) {
            table[{w, c}] = next;
            grow();
        }
        if (clearAt && next >= clearAt) {
            writer.put(256, width);
            reset();
        }
        w = c;
    }
    if (w >= 0) {
        writer.put(static_cast<uint32_t>(w), width);
        // The decoder adds an entry on reading the last code; the end code has the width after it.
        if (next < 4096) grow();
    }
    if (endCode) writer.put(257, width);
    return writer.finish();
}

}  // namespace lzwtest
