// The demo's sample pages, made in memory: a bilevel page in CCITT G4, a gray and an RGB JPEG,
// an 8-bit palette page in Flate, and a gray page stored sideways with orientation 6.
#pragma once

#include <string>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// Pixels one byte per sample: gray (1 channel) or RGB (3).
struct Canvas {
    Canvas(uint32_t width, uint32_t height, int channels, uint8_t fill);
    uint8_t* at(uint32_t x, uint32_t y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * channels; }
    void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint8_t* value);
    // Text in a 5 x 7 capital font, each font pixel scale x scale; unknown characters are blank.
    void text(uint32_t x, uint32_t y, uint32_t scale, const std::string& text, const uint8_t* value);

    uint32_t width;
    uint32_t height;
    int channels;
    std::vector<uint8_t> pixels;
};

// One page per sample, in the order above.
Status MakeDemoPages(PageList* pages);

}  // namespace zampdf
