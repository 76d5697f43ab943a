#include "pdf/PdfFileBuffer.h"

#include <climits>

#include "pdf/PdfDocument.h"
#include "zampdf.h"

namespace {
const uint8_t kZeroByte = 0;
}

PdfFileBuffer::PdfFileBuffer(PdfFile* file, int32_t start) : m_file(file), m_start(start) { fill(); }

PdfFileBuffer::~PdfFileBuffer() = default;

void PdfFileBuffer::restart(int32_t start) {
    m_start = start;
    m_window.clear();
    m_head = 0;
    windowChanged();
    fill();
}

bool PdfFileBuffer::fill() {
    const int64_t refill = static_cast<int64_t>(m_start) + static_cast<int64_t>(windowLength());
    if (!m_file) return false;
    // No file offset lies outside the signed 32-bit range of the I/O table.
    if (refill < 0 || refill > INT32_MAX) return false;
    if (m_file->seek(static_cast<int32_t>(refill), 0) < 0) return false;
    // Each buffer reads into its own scratch area, so buffers of different threads do not meet.
    char scratch[kReadSize];
    int32_t n = m_file->read(scratch, kReadSize);
    if (n <= 0) return false;
    if (n > kReadSize) n = kReadSize;
    if (m_head > 0 && m_head >= m_window.size() / 2) {
        m_window.erase(0, m_head);
        m_head = 0;
        windowChanged();
    }
    m_window.append(scratch, static_cast<size_t>(n));
    windowChanged();
    return true;
}

int32_t PdfFileBuffer::copy(std::string& out, uint32_t count) {
    if (count == 0) {
        out.clear();
        return 0;
    }
    while (!has(count - 1)) {
        if (!fill()) return ZAMPDF_ERR_FORMAT;
    }
    out.assign(m_window, m_head, count);
    return 0;
}

int32_t PdfFileBuffer::consume(uint32_t count) {
    // Offsets past the 32-bit range cannot be read: the position stops at its largest value.
    const int64_t start = static_cast<int64_t>(m_start) + count;
    m_start = start > INT32_MAX ? INT32_MAX : static_cast<int32_t>(start);
    if (count < windowLength()) {
        m_head += count;
        windowChanged();
        return 0;
    }
    m_window.clear();
    m_head = 0;
    windowChanged();
    return fill() ? 0 : ZAMPDF_ERR_FORMAT;
}

const uint8_t* PdfFileBuffer::at(uint32_t i) {
    const uint8_t* front = reinterpret_cast<const uint8_t*>(m_window.data()) + m_head;
    if (has(i)) return front + i;
    return windowLength() ? front : &kZeroByte;
}
