#include "filters/FilterInput.h"

#include <cstring>

#include "zampdf.h"

void FilterInput::startFile(const FileReader& file, int32_t offset, int32_t length, ObjectCipher* cipher) {
    m_file = file;
    m_memory = nullptr;
    m_bytes = m_window;
    m_position = offset;
    m_remaining = length < 0 ? 0 : length;
    m_next = m_held = 0;
    m_cipher = cipher && cipher->active() ? cipher : nullptr;
    if (m_cipher) m_cipher->startPieces(file, offset);
    m_pull = nullptr;
    m_pullContext = nullptr;
}

void FilterInput::startMemory(const uint8_t* bytes, int32_t length) {
    m_file = FileReader{};
    m_memory = bytes;
    m_bytes = bytes;
    m_position = 0;
    m_remaining = length < 0 || !bytes ? 0 : length;
    m_next = m_held = 0;
    m_cipher = nullptr;
    m_pull = nullptr;
    m_pullContext = nullptr;
}

void FilterInput::startPull(FilterPullFn pull, void* context) {
    m_file = FileReader{};
    m_memory = nullptr;
    m_bytes = m_window;
    m_position = 0;
    m_remaining = INT32_MAX;
    m_next = m_held = 0;
    m_cipher = nullptr;
    m_pull = pull;
    m_pullContext = context;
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
    m_bytes = m_window;
    if (m_pull) {
        const int32_t count = m_pull(m_pullContext, m_window, kFilterWindowSize);
        if (count <= 0) {
            if (count == 0) m_remaining = 0;
            return count;
        }
        m_position += count;
        m_next = 0;
        m_held = count;
        return 1;
    }
    const int32_t count = m_remaining < kFilterWindowSize ? m_remaining : kFilterWindowSize;
    int32_t result = m_file.read(m_position, m_window, count);
    if (result < 0) return result;
    if (m_cipher) {
        result = m_cipher->decryptPiece(m_window, count);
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
    if (m_pull) {
        // What the earlier decoder gives, window by window, up to count.
        int32_t done = 0;
        while (done < count) {
            int32_t status = refill();
            if (status < 0 && done == 0) return status;
            if (status <= 0) break;
            const int32_t take = heldCount() < count - done ? heldCount() : count - done;
            std::memcpy(output + done, heldBytes(), static_cast<size_t>(take));
            consume(take);
            done += take;
        }
        return done;
    }
    const int32_t held = m_held - m_next < count ? m_held - m_next : count;
    const int32_t direct = count - held;
    if (direct > 0) {
        if (m_memory) {
            std::memcpy(output + held, m_memory + m_position, static_cast<size_t>(direct));
        } else {
            int32_t result = m_file.read(m_position, output + held, direct);
            if (result < 0) return result;
            if (m_cipher) {
                result = m_cipher->decryptPiece(output + held, direct);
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
