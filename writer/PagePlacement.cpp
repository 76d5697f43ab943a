#include "writer/PagePlacement.h"

#include <cstdint>

namespace {

constexpr int64_t kPointsPerInch = 72;

}  // namespace

PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t orientation) {
    return PlacePage(width, height, resolution, resolution, orientation);
}

bool PlacementFits(const PagePlacement& placement) {
    auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(placement.boxWidth) || !fits(placement.boxHeight)) return false;
    for (int64_t v : placement.matrix)
        if (!fits(v)) return false;
    return true;
}

PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution,
                        int32_t orientation) {
    const int64_t r = resolution;
    // Without a horizontal resolution the page is measured in pixels both ways; without a
    // vertical one the horizontal serves both.
    const int64_t ry = r == 0 || verticalResolution <= 0 ? r : verticalResolution;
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
    // The image's own width and height on the page, rounded up, each at its own resolution.
    int64_t imageWidth = width, imageHeight = height;
    if (r != 0) {
        imageWidth = narrowWidth ? kPointsPerInch : (int64_t{width} * kPointsPerInch + r - 1) / r;
        imageHeight = narrowHeight ? kPointsPerInch : (int64_t{height} * kPointsPerInch + ry - 1) / ry;
    }

    PagePlacement placement{};
    placement.boxWidth = quarterTurn ? imageHeight : imageWidth;
    placement.boxHeight = quarterTurn ? imageWidth : imageHeight;

    int64_t w = r ? int64_t{width} * kPointsPerInch / r : width;
    int64_t h = r ? int64_t{height} * kPointsPerInch / ry : height;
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
