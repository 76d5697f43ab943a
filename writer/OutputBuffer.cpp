#include "writer/OutputBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/IOLayer.h"

int32_t OutputBuffer::format(const char* format, ...) {
    if (m_error < 0) return m_error;
    char piece[256];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(piece, sizeof(piece), format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(piece)) return m_error = ZAMPDF_ERR_FORMAT;
    return text(piece);
}

int32_t OutputBuffer::text(const char* text) {
    if (m_error < 0) return m_error;
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kSize - m_used)) {
        if (flush() < 0) return m_error;
        if (length > static_cast<size_t>(kSize)) {
            int32_t result = IOWriteAll(m_document, text, static_cast<int32_t>(length));
            return result < 0 ? (m_error = result) : 0;
        }
    }
    std::memcpy(m_bytes + m_used, text, length);
    m_used += static_cast<int32_t>(length);
    return 0;
}

int32_t OutputBuffer::flush() {
    if (m_error < 0) return m_error;
    if (m_used == 0) return 0;
    int32_t result = IOWriteAll(m_document, m_bytes, m_used);
    m_used = 0;
    return result < 0 ? (m_error = result) : 0;
}
