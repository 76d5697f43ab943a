#include "writer/OutputBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/IOLayer.h"
#include "support/Memory.h"

int32_t OutputBuffer::format(const char* format, ...) {
    if (m_error < 0) return m_error;
    // Formatted in place when it fits the room left, else again once the block is written; a
    // text longer than the whole block goes out on its own.
    const size_t room = static_cast<size_t>(kSize - m_used);
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(m_bytes + m_used, room, format, arguments);
    va_end(arguments);
    if (length < 0) return m_error = ZAMPDF_ERR_FORMAT;
    if (static_cast<size_t>(length) < room) {
        m_used += length;
        return 0;
    }
    if (flush() < 0) return m_error;
    if (length < kSize) {
        va_start(arguments, format);
        std::vsnprintf(m_bytes, kSize, format, arguments);
        va_end(arguments);
        m_used = length;
        return 0;
    }
    auto* text = static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1, 0));
    if (!text) return m_error = ZAMPDF_ERR_MEMORY;
    va_start(arguments, format);
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    int32_t result = IOWriteAll(m_document, text, length);
    MemFree(text);
    return result < 0 ? (m_error = result) : 0;
}

int32_t OutputBuffer::text(const char* text) {
    return bytes(text, static_cast<int32_t>(std::strlen(text)));
}

int32_t OutputBuffer::bytes(const void* bytes, int32_t count) {
    if (m_error < 0) return m_error;
    if (count < 0) return m_error = ZAMPDF_ERR_RANGE;
    if (count > kSize - m_used) {
        if (flush() < 0) return m_error;
        if (count > kSize) {
            int32_t result = IOWriteAll(m_document, bytes, count);
            return result < 0 ? (m_error = result) : 0;
        }
    }
    if (count > 0) std::memcpy(m_bytes + m_used, bytes, static_cast<size_t>(count));
    m_used += count;
    return 0;
}

int32_t OutputBuffer::flush() {
    if (m_error < 0) return m_error;
    if (m_used == 0) return 0;
    int32_t result = IOWriteAll(m_document, m_bytes, m_used);
    m_used = 0;
    return result < 0 ? (m_error = result) : 0;
}

int32_t OutputBuffer::position() const {
    if (m_document->position < 0) return -1;
    const int64_t next = int64_t{m_document->position} + m_used;
    return next > INT32_MAX ? -1 : static_cast<int32_t>(next);
}
