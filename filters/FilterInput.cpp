#include "filters/FilterInput.h"

#include <cstring>

#include "support/IOLayer.h"
#include "support/TrackedFile.h"
#include "zampdf.h"

void FilterInput::startFile(TrackedFile* file, int32_t offset, int32_t length, DecryptFn decrypt,
                            void* decryptContext) {
    m_file = file;
    m_memory = nullptr;
    m_bytes = m_window;
    m_position = offset;
    m_remaining = length < 0 ? 0 : length;
    m_next = m_held = 0;
    m_decrypt = decrypt;
    m_decryptContext = decryptContext;
}

void FilterInput::startMemory(const uint8_t* bytes, int32_t length) {
    m_file = nullptr;
    m_memory = bytes;
    m_bytes = bytes;
    m_position = 0;
    m_remaining = length < 0 || !bytes ? 0 : length;
    m_next = m_held = 0;
    m_decrypt = nullptr;
    m_decryptContext = nullptr;
}

int32_t FilterInput::refill() {
    if (m_next < m_held) return 1;
    if (m_remaining <= 0) return 0;
    if (m_memory) {
        // Memory is held whole: what is left of it from the position on.
        m_bytes = m_memory + m_position;
        m_next = 0;
        m_held = m_remaining;
        m_position += m_remaining;
        return 1;
    }
    const int32_t count = m_remaining < kFilterWindowSize ? m_remaining : kFilterWindowSize;
    m_bytes = m_window;
    if (IOSeek(m_file, m_position, 0) != m_position) return ZAMPDF_ERR_FORMAT;
    int32_t result = IOReadExact(m_file, m_window, count);
    if (result < 0) return result;
    if (m_decrypt) {
        result = m_decrypt(m_decryptContext, m_window, count);
        if (result < 0) return result;
    }
    m_position += count;
    m_next = 0;
    m_held = count;
    return 1;
}

int32_t FilterInput::read(uint8_t* output, int32_t count) {
    if (count > m_remaining) count = m_remaining;
    if (count <= 0) return 0;
    const int32_t held = m_held - m_next < count ? m_held - m_next : count;
    const int32_t direct = count - held;
    if (direct > 0) {
        if (m_memory) {
            std::memcpy(output + held, m_memory + m_position, static_cast<size_t>(direct));
        } else {
            if (IOSeek(m_file, m_position, 0) != m_position) return ZAMPDF_ERR_FORMAT;
            int32_t result = IOReadExact(m_file, output + held, direct);
            if (result < 0) return result;
            if (m_decrypt) {
                result = m_decrypt(m_decryptContext, output + held, direct);
                if (result < 0) return result;
            }
        }
        m_position += direct;
    }
    if (held) std::memcpy(output, m_bytes + m_next, static_cast<size_t>(held));
    m_next += held;
    m_remaining -= count;
    return count;
}
