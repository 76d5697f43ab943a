// A buffer over a block of memory that outlives it (a content stream's data, a window of the file
// already read). The memory is neither copied nor freed, and it never grows.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/PdfBuffer.h"

class PdfDataBuffer : public PdfBuffer {
public:
    // start is what the first byte stands for; the caller decides what it is relative to.
    PdfDataBuffer(const void* data, uint32_t size, int32_t start);
    ~PdfDataBuffer() override;

    int32_t getPosition() const override { return m_start; }
    // Asking for more bytes than are held fails with ZAMPDF_ERR_FORMAT and reads nothing.
    int32_t copy(std::string& out, uint32_t count) override;
    // Only fewer bytes than are held can be consumed: consuming all or more is ZAMPDF_ERR_FORMAT.
    int32_t consume(uint32_t count) override;
    const uint8_t* at(uint32_t i) override;
    bool has(uint32_t i) const override { return i < m_size; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    int32_t m_start;
};
