// A small block that gathers many short texts (table entries, kid lines) into few writes.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

class OutputBuffer {
public:
    explicit OutputBuffer(ZamPdfDoc* document) : m_document(document) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // printf-style text of at most 255 characters; the first error sticks and is returned by
    // every later call and by flush.
    int32_t format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t text(const char* text);
    int32_t flush();

private:
    static constexpr int32_t kSize = 8192;
    ZamPdfDoc* m_document;
    int32_t m_used = 0;
    int32_t m_error = 0;
    char m_bytes[kSize];
};
