/*
 * Undoes PNG row filters and TIFF differences on a stream that arrives in pieces. init() checks
 * the parameters and sizes two row buffers. decode() gathers one whole row in m_row, decodes it in
 * place, hands it out as room allows and swaps it with m_previous, where the next PNG row finds
 * its upper neighbours. The counters m_filled, m_ready and m_emitted hold the position between
 * calls, so a call may stop in mid-row. With predictor 1 the bytes are copied straight through.
 */
#include "filters/Predictor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "support/Memory.h"
#include "zampdf.h"

namespace {

// The PNG filter types a row may begin with.
enum : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterAverage = 3, kFilterPaeth = 4 };

// The PNG Paeth predictor: of left, above and upper left, the one nearest to left + above -
// upper left, ties going in that order.
uint8_t Paeth(int a, int b, int c) {
    // With left 10, above 20 and upper left 15, p is 15 and the distances are 5, 5 and 0, so 15 is
    // returned.
    int p = a + b - c;
    int pa = std::abs(p - a);
    int pb = std::abs(p - b);
    int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    if (pb <= pc) return static_cast<uint8_t>(b);
    return static_cast<uint8_t>(c);
}

}  // namespace

Predictor::~Predictor() {
    MemFree(m_row);
    MemFree(m_previous);
}

int32_t Predictor::init(int32_t predictor, int32_t colors, int32_t bitsPerComponent, int32_t columns) {
    // A second init() starts afresh: the rows and stored error of an earlier use are dropped
    // before the new parameters are checked.
    MemFree(m_row);
    MemFree(m_previous);
    m_row = m_previous = nullptr;
    m_filled = m_ready = m_emitted = 0;
    m_haveFilterType = false;
    m_error = 0;
    m_rowLength = 0;

    if (predictor == 1) {
        m_kind = kNone;
        return 0;
    }
    if (predictor == 2) {
        m_kind = kTiff;
    } else if (predictor >= 10 && predictor <= 15) {
        m_kind = kPng;
    } else {
        return ZAMPDF_ERR_FORMAT;
    }
    if (colors < 1 || colors > 32) return ZAMPDF_ERR_FORMAT;
    if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 && bitsPerComponent != 8 &&
        bitsPerComponent != 16) {
        return ZAMPDF_ERR_FORMAT;
    }
    if (columns < 1) return ZAMPDF_ERR_FORMAT;
    // At most 32 x 16 = 512 bits a pixel, so the product cannot overflow 64 bits.
    uint64_t rowBits = uint64_t(columns) * uint64_t(colors) * uint64_t(bitsPerComponent);
    uint64_t rowLength = (rowBits + 7) / 8;
    if (rowLength > kMaxRowLength) return ZAMPDF_ERR_FORMAT;

    m_colors = colors;
    m_bits = bitsPerComponent;
    m_rowLength = static_cast<size_t>(rowLength);
    m_components = size_t(columns) * size_t(colors);
    // Rounded up to whole bytes: one 1-bit component gives 1, three 16-bit components give 6.
    m_pixelLength = std::max<size_t>(1, (size_t(colors) * size_t(bitsPerComponent) + 7) / 8);
    m_row = static_cast<uint8_t*>(MemAlloc(m_rowLength, kMemZero));
    m_previous = static_cast<uint8_t*>(MemAlloc(m_rowLength, kMemZero));
    if (!m_row || !m_previous) {
        MemFree(m_row);
        MemFree(m_previous);
        m_row = m_previous = nullptr;
        m_rowLength = 0;
        m_kind = kNone;
        // Tested first in decode(), so the kNone set above does not turn a failed setup into plain
        // copying.
        m_error = ZAMPDF_ERR_MEMORY;
        return ZAMPDF_ERR_MEMORY;
    }
    return 0;
}

int32_t Predictor::decode(const uint8_t*& input, size_t& inputLeft, uint8_t*& output, size_t& outputLeft) {
    if (m_error) return m_error;
    if (m_kind == kNone) {
        size_t count = std::min(inputLeft, outputLeft);
        if (count) std::memcpy(output, input, count);
        input += count;
        inputLeft -= count;
        output += count;
        outputLeft -= count;
        return 0;
    }
    for (;;) {
        // A decoded row goes out before the next one is read over it.
        if (m_ready) {
            size_t count = std::min(m_ready - m_emitted, outputLeft);
            // A caller with no room may pass no buffer at all.
            if (count) std::memcpy(output, m_row + m_emitted, count);
            output += count;
            outputLeft -= count;
            m_emitted += count;
            if (m_emitted < m_ready) return 0;
            // The old buffer needs no clearing: a row is decoded only after all m_rowLength bytes
            // of it have been overwritten.
            std::swap(m_row, m_previous);
            m_filled = m_ready = m_emitted = 0;
            m_haveFilterType = false;
        }
        if (inputLeft == 0) return 0;
        if (m_kind == kPng && !m_haveFilterType) {
            uint8_t type = *input++;
            --inputLeft;
            if (type > kFilterPaeth) {
                m_error = ZAMPDF_ERR_FORMAT;
                return m_error;
            }
            m_filterType = type;
            m_haveFilterType = true;
            // Back to the top, because the type byte may have been the last byte of input.
            continue;
        }
        size_t count = std::min(m_rowLength - m_filled, inputLeft);
        std::memcpy(m_row + m_filled, input, count);
        input += count;
        inputLeft -= count;
        m_filled += count;
        // An incomplete row stays in m_row for the next call; if no more input comes, none of it
        // is written out.
        if (m_filled < m_rowLength) return 0;
        if (m_kind == kPng) {
            undoPngFilter();
        } else {
            undoTiffDifferences();
        }
        m_ready = m_rowLength;
        m_emitted = 0;
    }
}

void Predictor::undoPngFilter() {
    uint8_t* row = m_row;
    const uint8_t* above = m_previous;
    const size_t n = m_rowLength;
    const size_t left = m_pixelLength;
    switch (m_filterType) {
    case kFilterSub:
        // The first pixel has no left neighbour and stays as it is. Going upwards, row[i - left]
        // is already decoded when it is added.
        for (size_t i = left; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - left]);
        break;
    case kFilterUp:
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + above[i]);
        break;
    case kFilterAverage:
        for (size_t i = 0; i < n; ++i) {
            int a = i >= left ? row[i - left] : 0;
            // Added as int, so the sum keeps its ninth bit: 200 and 101 give 150.
            row[i] = static_cast<uint8_t>(row[i] + ((a + above[i]) >> 1));
        }
        break;
    case kFilterPaeth:
        for (size_t i = 0; i < n; ++i) {
            int a = i >= left ? row[i - left] : 0;
            int c = i >= left ? above[i - left] : 0;
            row[i] = static_cast<uint8_t>(row[i] + Paeth(a, above[i], c));
        }
        break;
    default:  // kFilterNone
        break;
    }
}

void Predictor::undoTiffDifferences() {
    uint8_t* row = m_row;
    const size_t colors = static_cast<size_t>(m_colors);
    if (m_bits == 8) {
        // At 8 bits a component is one byte, and the sum wraps modulo 256.
        for (size_t i = colors; i < m_rowLength; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
        return;
    }
    // Components are packed from the most significant bit; the padding bits that complete the
    // row's last byte take no part.
    const size_t components = m_components;
    if (m_bits == 16) {
        for (size_t k = colors; k < components; ++k) {
            uint8_t* sample = row + 2 * k;
            const uint8_t* before = row + 2 * (k - colors);
            // High byte first: 0x00FF plus 0x0001 gives 0x0100, stored as 01 00. A carry out of 16
            // bits is lost in the casts.
            unsigned value = ((unsigned(sample[0]) << 8) | sample[1]) + ((unsigned(before[0]) << 8) | before[1]);
            sample[0] = static_cast<uint8_t>(value >> 8);
            sample[1] = static_cast<uint8_t>(value);
        }
        return;
    }
    const unsigned bits = static_cast<unsigned>(m_bits);
    const unsigned mask = (1u << bits) - 1;
    const unsigned perByte = 8 / bits;
    auto get = [&](size_t k) {
        // For 2-bit components, k = 5 is the second in byte 1, so the shift is 8 - 2 * 2 = 4.
        unsigned shift = 8 - bits * (unsigned(k % perByte) + 1);
        return (unsigned(row[k / perByte]) >> shift) & mask;
    };
    for (size_t k = colors; k < components; ++k) {
        // The mask wraps the sum within the component, 9 + 10 giving 3 at 4 bits, and keeps it out
        // of the neighbouring components when it is put back.
        unsigned value = (get(k) + get(k - colors)) & mask;
        unsigned shift = 8 - bits * (unsigned(k % perByte) + 1);
        uint8_t& byte = row[k / perByte];
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (value << shift));
    }
}
