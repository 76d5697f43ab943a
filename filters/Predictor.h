// The predictors of the Flate and LZW filters' /DecodeParms undone: the PNG row filters
// (/Predictor 10 to 15: a filter-type byte before every row, None, Sub, Up, Average or Paeth)
// and TIFF predictor 2 (each component stored as the difference from the same component of the
// pixel to its left). A row holds /Columns pixels of /Colors components of /BitsPerComponent
// bits, padded to a whole byte. The decoder is fed in pieces of any size and keeps two rows.
#pragma once

#include <cstddef>
#include <cstdint>

class Predictor {
public:
    // The longest row accepted, in bytes: /Columns x /Colors x /BitsPerComponent comes from the
    // file, and two rows of this size are the decoder's whole memory.
    static constexpr size_t kMaxRowLength = size_t(1) << 22;

    Predictor() = default;
    Predictor(const Predictor&) = delete;
    Predictor& operator=(const Predictor&) = delete;
    ~Predictor();

    // /Predictor 1 (none), 2 (TIFF) or 10 to 15 (PNG; the byte before each row decides); /Colors 1
    // to 32; /BitsPerComponent 1, 2, 4, 8 or 16; /Columns 1 or more. 0, ZAMPDF_ERR_FORMAT for any
    // other value or a row longer than kMaxRowLength, ZAMPDF_ERR_MEMORY when the rows cannot be
    // allocated.
    int32_t init(int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns);

    // Consumes input and writes decoded bytes until the input is used up or the output is full;
    // both are advanced past what was used. 0, or ZAMPDF_ERR_FORMAT for a PNG filter type above 4,
    // which every later call returns again.
    int32_t decode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft);

    // Decoded bytes per row (the filter-type byte of a PNG row not counted).
    size_t rowLength() const { return m_rowLength; }
    // Whether the input so far ends inside a row, or decoded bytes still wait for output space.
    bool pending() const { return m_filled != 0 || m_emitted < m_ready; }

private:
    enum Kind { kNone, kTiff, kPng };

    void undoPngFilter();
    void undoTiffDifferences();

    Kind m_kind = kNone;
    int32_t m_colors = 1;
    int32_t m_bits = 8;
    size_t m_rowLength = 0;
    size_t m_components = 0;      // components in a row: /Columns x /Colors
    size_t m_pixelLength = 1;     // bytes per pixel, at least 1: the PNG filters' left distance
    uint8_t* m_row = nullptr;     // the row being read, then decoded
    uint8_t* m_previous = nullptr;// the row before, decoded; zeros before the first row
    size_t m_filled = 0;          // bytes of m_row read so far
    bool m_haveFilterType = false;
    uint8_t m_filterType = 0;
    size_t m_ready = 0;           // decoded bytes of m_row that may go out
    size_t m_emitted = 0;         // of those, already written out
    int32_t m_error = 0;
};
