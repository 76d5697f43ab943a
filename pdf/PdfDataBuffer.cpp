#include "pdf/PdfDataBuffer.h"

#include "zampdf.h"

namespace {
const uint8_t kZeroByte = 0;
}

PdfDataBuffer::PdfDataBuffer(const void* data, uint32_t size, int32_t start)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size), m_start(start) {
    setHeld(m_data, m_size);
}

PdfDataBuffer::~PdfDataBuffer() {
    m_data = nullptr;
    m_size = 0;
    m_start = 0;
    setHeld(nullptr, 0);
}

int32_t PdfDataBuffer::copy(std::string& out, uint32_t count) {
    if (count == 0) {
        out.clear();
        return 0;
    }
    if (count > m_size) return ZAMPDF_ERR_FORMAT;
    out.assign(reinterpret_cast<const char*>(m_data), count);
    return 0;
}

int32_t PdfDataBuffer::consume(uint32_t count) {
    if (count >= m_size) return ZAMPDF_ERR_FORMAT;
    m_data += count;
    m_size -= count;
    // Positions wrap like the unsigned offsets they stand for.
    m_start = static_cast<int32_t>(static_cast<uint32_t>(m_start) + count);
    setHeld(m_data, m_size);
    return 0;
}

const uint8_t* PdfDataBuffer::at(uint32_t i) {
    if (has(i)) return m_data + i;
    return m_size ? m_data : &kZeroByte;
}
