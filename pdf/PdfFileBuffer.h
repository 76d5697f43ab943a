// A buffer over the document's file: a window of bytes read in steps of 512 from a file offset
// onwards, only as far as its consumer looks ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PdfBuffer.h"

class PdfFile;

class PdfFileBuffer : public PdfBuffer {
public:
    static constexpr int32_t kReadSize = 512;

    // Reads the first 512 bytes at start (fewer at the end of the file, none beyond it).
    PdfFileBuffer(PdfFile* file, int32_t start);
    ~PdfFileBuffer() override;

    // Starts again at start, as a new buffer of the same file would: the window emptied (its
    // memory kept) and the first 512 bytes read.
    void restart(int32_t start);
    PdfFile* file() const { return m_file; }

    int32_t getPosition() const override { return m_start; }
    int32_t copy(std::string& out, uint32_t count) override;
    // Consuming the whole window or more skips the bytes of the file without reading them and
    // refills behind them.
    int32_t consume(uint32_t count) override;
    const uint8_t* at(uint32_t i) override;
    bool has(uint32_t i) const override { return i < windowLength(); }
    bool fill() override;

private:
    size_t windowLength() const { return m_window.size() - m_head; }
    void windowChanged() {
        setHeld(reinterpret_cast<const uint8_t*>(m_window.data()) + m_head, static_cast<uint32_t>(windowLength()));
    }

    PdfFile* m_file;
    // The file offset of the window's front byte.
    int32_t m_start;
    // The unread bytes are m_window[m_head ...]; consumed bytes are dropped lazily.
    std::string m_window;
    size_t m_head = 0;
};
