// Where a written page's image goes: the media box and the matrix of the content stream's cm
// operation, from the image size, its resolution and its orientation (1 to 8).
#pragma once

#include <cstddef>
#include <cstdint>

// Lengths on the page are counted in ten-thousandths of a point: the image's own size is seldom
// a whole number of points (480 samples at 300 dpi are 115.2), and a box and a matrix of that
// size, rounded up to the unit, let the image fill its page and read back at its resolution.
constexpr int64_t kPointFraction = 10000;

struct PagePlacement {
    int64_t boxWidth;   // in 1 / kPointFraction point, as every length here
    int64_t boxHeight;
    int64_t matrix[6];  // a b c d e f
};

// `resolution` is the horizontal resolution of the image (ZAMPDF_TAG_X_RESOLUTION),
// `verticalResolution` its vertical one (ZAMPDF_TAG_Y_RESOLUTION): a fax page of 204 x 98 dpi is
// twice as high as its rows at 204 dpi would make it. Equal resolutions place the page as one
// resolution for both axes does.
PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t orientation);
PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution,
                        int32_t orientation);

// Whether the whole points of every number of the placement fit the 32-bit integers a reader
// takes them for.
bool PlacementFits(const PagePlacement& placement);

// A length as the PDF number it is written as: whole points as an integer ("612", "-792"),
// others with the decimals they need, at most four ("115.2", "-0.0088"). The text and its NUL
// need at most 26 bytes; returns the length written.
int FormatPoints(int64_t length, char* text, size_t size);

// Whether the image is drawn less than a point wide, or wide or high, at its resolutions. Such an
// image is a speck in the corner of its inch of page, the mark of a resolution given wrong (8
// pixels at 65535 dpi), and is refused rather than written as a page that shows nothing.
// Without a horizontal resolution an image is measured in pixels and never is.
bool WidthUnderAPoint(int32_t width, int32_t resolution);
bool DrawnUnderAPoint(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution);
