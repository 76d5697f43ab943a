/*
 * Checks and rewrites rows of samples for the pages. KindForLayout picks the output kind, the
 * RowConverter constructor works out the row sizes and whether a plain copy or a bit flip is
 * enough, and convert then handles a row by that shortcut or sample by sample. Palette alpha or a
 * transparent colour turns the shortcuts off, so both setters belong before the first convert.
 * ConvertedRows pulls raw rows into its buffer, converts them and adds the name and row number to
 * a refusal.
 */
#include "Samples.h"

#include <cstring>

namespace zampdf {
namespace {

uint32_t NaturalMax(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Bits are ORed in for 1 and 4 bits, so the row must start as zeros. index counts samples, not
// pixels; the 4-bit samples 5 and 10 at index 0 and 1 make the byte 0x5A.
void PutSample(uint8_t* row, size_t index, int bits, uint32_t value) {
    switch (bits) {
    case 1:
        if (value) row[index >> 3] |= static_cast<uint8_t>(0x80u >> (index & 7));
        break;
    case 4: row[index >> 1] |= static_cast<uint8_t>((index & 1) ? value : value << 4); break;
    default: row[index] = static_cast<uint8_t>(value); break;
    }
}

}  // namespace

bool RowConverter::supports(const SampleLayout& in, PixelKind out) {
    bool bitsKnown = in.bits == 1 || in.bits == 2 || in.bits == 4 || in.bits == 8 || in.bits == 16;
    if (!bitsKnown || in.extraSamples < 0 || in.extraSamples > 8) return false;
    if (in.maxValue != 0 && (in.maxValue > NaturalMax(in.bits))) return false;
    switch (out) {
    case PixelKind::kBilevel:
        return in.bits == 1 && in.colourSamples == 1 && in.extraSamples == 0 && in.maxValue == 0;
    case PixelKind::kGray4:
    case PixelKind::kGray8: return in.colourSamples == 1;
    case PixelKind::kPalette4:
    case PixelKind::kPalette8:
        // Palette indexes may be widened but not inverted or scaled, as another number would mean
        // another colour.
        return in.colourSamples == 1 && !in.minIsWhite && in.maxValue == 0 &&
               in.bits <= BitsPerSample(out);
    case PixelKind::kRgb8: return in.colourSamples == 3 && !in.minIsWhite;
    }
    return false;
}

PixelKind KindForLayout(const SampleLayout& in, bool palette) {
    if (palette) return in.bits <= 4 ? PixelKind::kPalette4 : PixelKind::kPalette8;
    if (in.colourSamples == 3) return PixelKind::kRgb8;
    if (in.bits == 1 && in.extraSamples == 0 && in.maxValue == 0) return PixelKind::kBilevel;
    uint32_t max = in.maxValue ? in.maxValue : NaturalMax(in.bits);
    // Goes by the largest value, not the stored size: 8-bit samples with a maxval of 15 still fit
    // Gray4.
    return max <= 15 ? PixelKind::kGray4 : PixelKind::kGray8;
}

RowConverter::RowConverter(const SampleLayout& in, PixelKind out, uint32_t width)
    : m_in(in),
      m_out(out),
      m_width(width),
      m_inMax(in.maxValue ? in.maxValue : NaturalMax(in.bits)),
      m_outMax(NaturalMax(BitsPerSample(out))),
      m_outBits(BitsPerSample(out)),
      m_inputRowBytes((static_cast<size_t>(width) * (in.colourSamples + in.extraSamples) * in.bits + 7) / 8),
      m_outputRowBytes(RowBytes(out, width)) {
    // Equal largest values matter too: 8-bit samples with a maxval of 100 have the right size but
    // still need scaling.
    bool sameLayout = in.bits == m_outBits && in.extraSamples == 0 && m_inMax == m_outMax &&
                      in.colourSamples == SamplesPerPixel(out);
    m_identity = sameLayout && !in.minIsWhite;
    m_invertOnly = sameLayout && in.minIsWhite;
}

void RowConverter::setPaletteAlpha(std::vector<uint8_t> alpha) {
    m_paletteAlpha = std::move(alpha);
    // The shortcuts look at no pixel, so they would let a transparent index through. An empty list
    // leaves them as they were.
    m_identity = m_identity && m_paletteAlpha.empty();
    m_invertOnly = m_invertOnly && m_paletteAlpha.empty();
}

void RowConverter::setTransparentColour(std::vector<uint32_t> colour) {
    // One value per colour sample is needed, since convert reads an entry for each.
    m_transparent = std::move(colour);
    m_identity = m_identity && m_transparent.empty();
    m_invertOnly = m_invertOnly && m_transparent.empty();
}

bool RowConverter::mayRefuse() const {
    if (m_in.extraSamples > 0 || !m_transparent.empty()) return true;
    if (m_inMax > m_outMax && !IsPalette(m_out)) return true;
    for (uint8_t alpha : m_paletteAlpha)
        if (alpha != 255) return true;
    // PNM samples above their maxval.
    return m_in.maxValue != 0 && m_in.maxValue != NaturalMax(m_in.bits);
}

uint32_t RowConverter::sample(const uint8_t* row, size_t index) const {
    switch (m_in.bits) {
    case 1: return (row[index >> 3] >> (7 - (index & 7))) & 1u;
    // Samples fill a byte from its high bits: index 5 is in byte 1, shifted down by 6 - 2 = 4.
    case 2: return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
    case 4: return (row[index >> 1] >> ((index & 1) ? 0 : 4)) & 15u;
    case 8: return row[index];
    default: {
        const uint8_t* p = row + 2 * index;
        if (m_in.bigEndian16) return (static_cast<uint32_t>(p[0]) << 8) | p[1];
        uint16_t value;
        std::memcpy(&value, p, 2);
        return value;
    }
    }
}

Status RowConverter::convert(const uint8_t* in, uint8_t* out) const {
    if (m_identity) {
        std::memcpy(out, in, m_outputRowBytes);
        return Status::success();
    }
    if (m_invertOnly) {
        // With the full range, max - v is the complement of v's bits.
        for (size_t i = 0; i < m_outputRowBytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
        return Status::success();
    }
    std::memset(out, 0, m_outputRowBytes);
    const int colours = m_in.colourSamples;
    const size_t stride = static_cast<size_t>(colours + m_in.extraSamples);
    const bool palette = IsPalette(m_out);
    // Alpha is measured against the full range of its bits, even when the colours have a smaller
    // maxValue.
    const uint32_t extraMax = NaturalMax(m_in.bits);
    for (size_t x = 0; x < m_width; ++x) {
        size_t base = x * stride;
        for (int e = 0; e < m_in.extraSamples; ++e)
            if (sample(in, base + colours + e) != extraMax) return Status::inputError("has transparent pixels");
        if (!m_transparent.empty()) {
            bool same = true;
            // Compares input values, before any inversion or scaling.
            for (int c = 0; c < colours && same; ++c) same = sample(in, base + c) == m_transparent[c];
            if (same) return Status::inputError("has transparent pixels");
        }
        for (int c = 0; c < colours; ++c) {
            uint32_t value = sample(in, base + c);
            if (palette) {
                if (value < m_paletteAlpha.size() && m_paletteAlpha[value] != 255)
                    return Status::inputError("has transparent pixels");
            } else {
                // Must come before the inversion, where a larger value would wrap below zero.
                if (value > m_inMax) return Status::inputError("has a sample above its largest value");
                if (m_in.minIsWhite) value = m_inMax - value;
                if (m_inMax < m_outMax) {
                    // Rounds to the nearest value: 50 of 100 gives (50 * 255 + 50) / 100 = 128.
                    value = (value * m_outMax + m_inMax / 2) / m_inMax;
                } else if (m_inMax > m_outMax) {
                    uint64_t scaled = static_cast<uint64_t>(value) * m_outMax;
                    // From 65535 to 255 only multiples of 257 pass: 4626 = 18 * 257 becomes 18,
                    // while 4627 is refused.
                    if (scaled % m_inMax != 0) return Status::inputError("has 16-bit samples that 8 bits cannot hold exactly");
                    value = static_cast<uint32_t>(scaled / m_inMax);
                }
            }
            PutSample(out, x * colours + c, m_outBits, value);
        }
    }
    return Status::success();
}

// ---- ConvertedRows --------------------------------------------------------------------------

ConvertedRows::ConvertedRows(std::unique_ptr<Raw> raw, RowConverter converter, std::string name)
    : m_raw(std::move(raw)), m_converter(std::move(converter)), m_name(std::move(name)) {}

Status ConvertedRows::open() {
    m_row = 0;
    m_buffer.assign(m_converter.inputRowBytes(), 0);
    return m_raw->open();
}

Status ConvertedRows::readRow(uint8_t* row) {
    Status status = m_raw->readRow(m_buffer.data());
    if (!status.ok()) return status;
    status = m_converter.convert(m_buffer.data(), row);
    // Counted before the message is built, so the first row is reported as row 1.
    ++m_row;
    if (!status.ok())
        return Status::inputError(m_name + " " + status.message() + " (row " + std::to_string(m_row) +
                                  "); it cannot be carried into the PDF as it is");
    return Status::success();
}

void ConvertedRows::close() {
    m_raw->close();
    m_buffer.clear();
    // clear alone would keep the memory. open has to run again before the next readRow, as it
    // makes the buffer anew.
    m_buffer.shrink_to_fit();
}

}  // namespace zampdf
