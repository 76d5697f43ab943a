// A block that gathers many short texts (table entries, kid lines, the closing objects of a page)
// into few writes, and knows where in the file each gathered byte will land.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

class OutputBuffer {
public:
    explicit OutputBuffer(ZamPdfDoc* document) : m_document(document) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // printf-style text; the first error sticks and is returned by every later call and by flush.
    // ZAMPDF_ERR_MEMORY when a text longer than the block finds no memory.
    int32_t format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t text(const char* text);
    int32_t bytes(const void* bytes, int32_t count);
    int32_t flush();

    // The file offset of the next byte gathered, as the tracked position will be once the block
    // is written: -1 when the position is unknown or would pass 2^31 - 1.
    int32_t position() const;

private:
    static constexpr int32_t kSize = 8192;
    ZamPdfDoc* m_document;
    int32_t m_used = 0;
    int32_t m_error = 0;
    char m_bytes[kSize];
};
