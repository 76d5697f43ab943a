#include "pdf/PdfBuffer.h"

#include "support/Assert.h"
#include "zampdf.h"

PdfBufferIterator& PdfBufferIterator::operator=(const PdfBufferIterator& other) {
    if (m_buffer == other.m_buffer) m_index = other.m_index;
    return *this;
}

uint8_t PdfBufferIterator::dereferenceSlowly() const { return *m_buffer->at(m_index); }

void PdfBufferIterator::advanceSlowly() {
    if (m_index == kEnd) return;
    ++m_index;
    while (!m_buffer->has(m_index)) {
        if (m_index == kEnd || !m_buffer->fill()) {
            m_index = kEnd;
            break;
        }
    }
}

PdfBufferIterator PdfBufferIterator::operator++(int) {
    PdfBufferIterator before(*this);
    ++*this;
    return before;
}

PdfBuffer::~PdfBuffer() = default;

int32_t PdfBuffer::getPosition() const { return -1; }
int32_t PdfBuffer::copy(std::string&, uint32_t) { return ZAMPDF_ERR_FORMAT; }
int32_t PdfBuffer::consume(uint32_t) { return ZAMPDF_ERR_FORMAT; }

int32_t PdfBuffer::take(std::string& out, uint32_t count) {
    int32_t result = copy(out, count);
    if (result != 0) return result;
    return consume(count);
}

bool PdfBuffer::has(uint32_t) const { return false; }
bool PdfBuffer::fill() { return false; }

int32_t PdfBuffer::copyTo(std::string& out, const PdfBufferIterator& it) {
    ZAM_ASSERT(it.buffer() == this && !it.isEnd());
    return copy(out, it.index());
}

int32_t PdfBuffer::copyRange(std::string& out, const PdfBufferIterator& from, const PdfBufferIterator& to) {
    ZAM_ASSERT(from.buffer() == this && !from.isEnd() && from.index() <= to.index());
    int32_t result = copyTo(out, to);
    if (result == 0) out.erase(0, from.index());
    return result;
}

int32_t PdfBuffer::appendRangeSlowly(std::string& out, const PdfBufferIterator& from, const PdfBufferIterator& to) {
    ZAM_ASSERT(from.buffer() == this && !from.isEnd() && from.index() <= to.index());
    std::string range;
    int32_t result = copyRange(range, from, to);
    if (result == 0) out += range;
    return result;
}

int32_t PdfBuffer::consumeTo(PdfBufferIterator& it) {
    ZAM_ASSERT(it.buffer() == this && !it.isEnd());
    int32_t result = consume(it.index());
    if (result == 0) it = begin();
    return result;
}

int32_t PdfBuffer::takeTo(std::string& out, PdfBufferIterator& it) {
    ZAM_ASSERT(it.buffer() == this && !it.isEnd());
    int32_t result = take(out, it.index());
    if (result == 0) it = begin();
    return result;
}
