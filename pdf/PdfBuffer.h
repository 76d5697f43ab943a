// The input of the tokenizer and the object parsers: the unread bytes as a sequence that starts
// at the buffer's front, grows on demand at its back and shrinks at its front as input is
// consumed. PdfBufferIterator walks a buffer and triggers its refills.
#pragma once

#include <cstdint>
#include <string>

class PdfBuffer;

class PdfBufferIterator {
public:
    // The index of an iterator that stands past the end.
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;

    PdfBufferIterator(PdfBuffer* buffer, uint32_t index) : m_buffer(buffer), m_index(index) {}
    PdfBufferIterator(const PdfBufferIterator& other) = default;

    // Copies the index only when both iterators walk the same buffer.
    PdfBufferIterator& operator=(const PdfBufferIterator& other);

    // The byte at the index; the buffer's front byte, or 0, when the buffer lacks it.
    inline uint8_t operator*() const;
    // Moves on, refilling the buffer when needed; past the last byte the iterator is the end,
    // and stays there.
    inline PdfBufferIterator& operator++();
    PdfBufferIterator operator++(int);

    bool operator==(const PdfBufferIterator& other) const {
        return m_buffer == other.m_buffer && m_index == other.m_index;
    }
    bool operator!=(const PdfBufferIterator& other) const { return !(*this == other); }
    uint32_t operator-(const PdfBufferIterator& other) const { return m_index - other.m_index; }

    PdfBuffer* buffer() const { return m_buffer; }
    uint32_t index() const { return m_index; }
    // Stands on byte index, which the buffer holds: for readers that scan the held bytes
    // themselves.
    void moveTo(uint32_t index) { m_index = index; }
    bool isEnd() const { return m_index == kEnd; }
    // Whether the iterator stands on a byte its buffer holds.
    inline bool onByte() const;

private:
    uint8_t dereferenceSlowly() const;
    void advanceSlowly();

    PdfBuffer* m_buffer;
    uint32_t m_index;
};

class PdfBuffer {
public:
    PdfBuffer() = default;
    PdfBuffer(const PdfBuffer&) = delete;
    PdfBuffer& operator=(const PdfBuffer&) = delete;
    virtual ~PdfBuffer();

    PdfBufferIterator begin() { return PdfBufferIterator(this, 0); }
    PdfBufferIterator end() { return PdfBufferIterator(this, PdfBufferIterator::kEnd); }
    // What the front byte stands for (a file offset for file buffers); -1 here.
    virtual int32_t getPosition() const;
    // out = the first count bytes, nothing consumed; 0 or ZAMPDF_ERR_FORMAT.
    virtual int32_t copy(std::string& out, uint32_t count);
    // Drops the first count bytes; 0 or ZAMPDF_ERR_FORMAT.
    virtual int32_t consume(uint32_t count);
    // copy, then consume when the copy succeeded.
    virtual int32_t take(std::string& out, uint32_t count);
    // Byte i when held, else the front byte, else a zero byte. Never reads.
    virtual const uint8_t* at(uint32_t i) = 0;
    virtual bool has(uint32_t i) const;
    // Appends more bytes at the back; false when none could be added.
    virtual bool fill();

    // The operations below take iterators of this buffer that do not stand at the end.
    // The bytes before it.
    int32_t copyTo(std::string& out, const PdfBufferIterator& it);
    // The bytes from `from` up to, not including, `to`.
    int32_t copyRange(std::string& out, const PdfBufferIterator& from, const PdfBufferIterator& to);
    // copyRange, appending to out instead of replacing it. Bytes held from the front are appended
    // in place; the rest takes the copy.
    int32_t appendRange(std::string& out, const PdfBufferIterator& from, const PdfBufferIterator& to) {
        if (from.buffer() == this && from.index() <= to.index() && to.index() <= m_held) {
            out.append(reinterpret_cast<const char*>(m_front) + from.index(), to.index() - from.index());
            return 0;
        }
        return appendRangeSlowly(out, from, to);
    }
    // Drops the bytes before it; on success it is the new begin.
    int32_t consumeTo(PdfBufferIterator& it);
    int32_t takeTo(std::string& out, PdfBufferIterator& it);

    // The bytes held contiguously from the front (what has() tells of a file or data buffer),
    // for readers that take many bytes at once.
    const uint8_t* heldFront() const { return m_front; }
    uint32_t heldCount() const { return m_held; }

protected:
    // The bytes held contiguously from the front, which concrete buffers keep up to date so that
    // iterators read them without a virtual call; the virtual operations decide the rest.
    void setHeld(const uint8_t* front, uint32_t held) {
        m_front = front;
        m_held = held;
    }

private:
    friend class PdfBufferIterator;
    int32_t appendRangeSlowly(std::string& out, const PdfBufferIterator& from, const PdfBufferIterator& to);

    const uint8_t* m_front = nullptr;
    uint32_t m_held = 0;
};

inline uint8_t PdfBufferIterator::operator*() const {
    return m_index < m_buffer->m_held ? m_buffer->m_front[m_index] : dereferenceSlowly();
}

inline PdfBufferIterator& PdfBufferIterator::operator++() {
    if (m_index < m_buffer->m_held && m_index + 1 < m_buffer->m_held) {
        ++m_index;
    } else {
        advanceSlowly();
    }
    return *this;
}

inline bool PdfBufferIterator::onByte() const {
    return m_index < m_buffer->m_held || (m_index != kEnd && m_buffer->has(m_index));
}
