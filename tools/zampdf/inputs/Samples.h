// Rows of decoded samples, as the input formats give them, turned into the layouts the driver
// writes (PixelKind). Every conversion is exact or refused: alpha must be opaque, 16-bit samples
// must be 8-bit values in disguise (v = w * 257), and no pixel may have the transparent colour.
// Samples of fewer levels than the output are spread over its range (a 2-bit gray 1 becomes 5 of
// 15, a PNM maxval of 100 becomes a scale to 255), which keeps every level distinct.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

struct SampleLayout {
    int bits = 8;             // 1, 2, 4, 8 or 16
    int colourSamples = 1;    // 1 (gray or palette index) or 3 (RGB)
    int extraSamples = 0;     // samples after the colour ones (alpha): each must hold its largest value
    bool minIsWhite = false;  // gray values run from white at 0
    bool bigEndian16 = true;  // 16-bit samples high byte first (PNG, PNM); else the machine's order
    uint32_t maxValue = 0;    // largest colour value (PNM maxval); 0 means (1 << bits) - 1
};

class RowConverter {
public:
    // False when no conversion from the layout to the kind exists.
    static bool supports(const SampleLayout& in, PixelKind out);

    RowConverter(const SampleLayout& in, PixelKind out, uint32_t width);

    // Palette images: the alpha of each index (PNG tRNS); an index below 255 must not be used.
    void setPaletteAlpha(std::vector<uint8_t> alpha);
    // Gray and RGB images: the colour (input values) that marks a pixel as transparent.
    void setTransparentColour(std::vector<uint32_t> colour);

    // True when Convert can refuse a row: the samples themselves decide.
    bool mayRefuse() const;
    size_t inputRowBytes() const { return m_inputRowBytes; }
    size_t outputRowBytes() const { return m_outputRowBytes; }

    // One row; an input error naming the reason when the row cannot be carried exactly.
    Status convert(const uint8_t* in, uint8_t* out) const;

private:
    uint32_t sample(const uint8_t* row, size_t index) const;

    SampleLayout m_in;
    PixelKind m_out;
    uint32_t m_width;
    uint32_t m_inMax;
    uint32_t m_outMax;
    int m_outBits;
    size_t m_inputRowBytes;
    size_t m_outputRowBytes;
    bool m_identity;
    bool m_invertOnly;
    std::vector<uint8_t> m_paletteAlpha;
    std::vector<uint32_t> m_transparent;
};

// The kind a layout is best carried as: gray 1 bit bilevel, 2 and 4 bits Gray4, more Gray8; RGB
// Rgb8; palette indexes of up to 4 bits Palette4, 8 bits Palette8.
PixelKind KindForLayout(const SampleLayout& in, bool palette);

// A source of raw rows in some layout, turned into converted rows.
class ConvertedRows : public RowSource {
public:
    // Raw rows as the input gives them, RowConverter::inputRowBytes() long.
    class Raw {
    public:
        virtual ~Raw() = default;
        virtual Status open() = 0;
        virtual Status readRow(uint8_t* row) = 0;
        virtual void close() {}
    };

    ConvertedRows(std::unique_ptr<Raw> raw, RowConverter converter, std::string name);
    Status open() override;
    Status readRow(uint8_t* row) override;
    void close() override;

private:
    std::unique_ptr<Raw> m_raw;
    RowConverter m_converter;
    std::string m_name;
    std::vector<uint8_t> m_buffer;
    uint32_t m_row = 0;
};

}  // namespace zampdf
