#include "writer/PagePlacement.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr int64_t kPointsPerInch = 72;

// samples at resolution, in 1 / kPointFraction point rounded up; the samples themselves as
// points without a resolution.
int64_t LengthOf(int64_t samples, int64_t resolution) {
    if (resolution == 0) return samples * kPointFraction;
    return (samples * kPointsPerInch * kPointFraction + resolution - 1) / resolution;
}

// Without a horizontal resolution the page is measured in pixels both ways; without a vertical
// one the horizontal serves both.
int64_t VerticalResolutionOf(int64_t resolution, int32_t verticalResolution) {
    return resolution == 0 || verticalResolution <= 0 ? resolution : verticalResolution;
}

}  // namespace

bool WidthUnderAPoint(int32_t width, int32_t resolution) {
    return resolution > 0 && int64_t{width} * kPointsPerInch < resolution;
}

bool DrawnUnderAPoint(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution) {
    if (resolution <= 0) return false;
    return WidthUnderAPoint(width, resolution) ||
           int64_t{height} * kPointsPerInch < VerticalResolutionOf(resolution, verticalResolution);
}

PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t orientation) {
    return PlacePage(width, height, resolution, resolution, orientation);
}

bool PlacementFits(const PagePlacement& placement) {
    auto fits = [](int64_t v) { return v / kPointFraction >= INT32_MIN && v / kPointFraction <= INT32_MAX; };
    if (!fits(placement.boxWidth) || !fits(placement.boxHeight)) return false;
    for (int64_t v : placement.matrix)
        if (!fits(v)) return false;
    return true;
}

PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution,
                        int32_t orientation) {
    const int64_t r = resolution;
    const int64_t ry = VerticalResolutionOf(r, verticalResolution);
    // An image less than an inch across in one direction gets an inch of page that way, the image
    // sitting in its lower left corner.
    bool narrowWidth = false, narrowHeight = false;
    if (r != 0) {
        narrowWidth = int64_t{width} * kPointsPerInch / r < kPointsPerInch;
        narrowHeight = int64_t{height} * kPointsPerInch / ry < kPointsPerInch;
    }
    // Orientations 2, 4, 6 and 8 turn the image a quarter: its width runs up the page and its
    // height across, and the inch of a narrow side follows the side onto its page axis. Any
    // value outside 1 to 8 is drawn upright by the matrix below, so its box is upright too.
    bool quarterTurn = orientation >= 1 && orientation <= 8 && orientation % 2 == 0;
    // The image's own width and height on the page, each at its own resolution. The image is
    // drawn at that size; the box is that size too, but an inch on a narrow side.
    const int64_t w = LengthOf(width, r);
    const int64_t h = LengthOf(height, ry);
    const int64_t imageWidth = narrowWidth ? kPointsPerInch * kPointFraction : w;
    const int64_t imageHeight = narrowHeight ? kPointsPerInch * kPointFraction : h;

    PagePlacement placement{};
    placement.boxWidth = quarterTurn ? imageHeight : imageWidth;
    placement.boxHeight = quarterTurn ? imageWidth : imageHeight;

    int64_t a, b, c, d;
    switch (orientation) {
    case 2: a = 0; b = w; c = -h; d = 0; break;
    case 3: a = -w; b = 0; c = 0; d = -h; break;
    case 4: a = 0; b = -w; c = h; d = 0; break;
    case 5: a = -w; b = 0; c = 0; d = h; break;
    case 6: a = 0; b = -w; c = -h; d = 0; break;
    case 7: a = w; b = 0; c = 0; d = -h; break;
    case 8: a = 0; b = w; c = h; d = 0; break;
    default: a = w; b = 0; c = 0; d = h; break;
    }
    placement.matrix[0] = a;
    placement.matrix[1] = b;
    placement.matrix[2] = c;
    placement.matrix[3] = d;
    placement.matrix[4] = a + c < 0 ? -(a + c) : 0;
    placement.matrix[5] = b + d < 0 ? -(b + d) : 0;
    return placement;
}

int FormatPoints(int64_t length, char* text, size_t size) {
    const bool negative = length < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(length) : static_cast<uint64_t>(length);
    uint64_t fraction = magnitude % kPointFraction;
    int digits = 4;
    while (fraction != 0 && fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    const unsigned long long whole = magnitude / kPointFraction;
    if (fraction == 0) return std::snprintf(text, size, "%s%llu", negative ? "-" : "", whole);
    return std::snprintf(text, size, "%s%llu.%0*llu", negative ? "-" : "", whole, digits,
                         static_cast<unsigned long long>(fraction));
}
