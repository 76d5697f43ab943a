// Where a written page's image goes: the media box in 1/72 inch and the matrix of the content
// stream's cm operation, from the image size, its resolution and its orientation (1 to 8).
#pragma once

#include <cstdint>

struct PagePlacement {
    int64_t boxWidth;
    int64_t boxHeight;
    int64_t matrix[6];  // a b c d e f
};

// `resolution` is the horizontal resolution of the image (tag 282), `verticalResolution` its
// vertical one (tag 283): a fax page of 204 x 98 dpi is twice as high as its rows at 204 dpi
// would make it. Equal resolutions place the page as one resolution for both axes does.
PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t orientation);
PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t verticalResolution,
                        int32_t orientation);

// Whether every number of the placement fits the 32-bit integers the page object and the content
// stream are written with.
bool PlacementFits(const PagePlacement& placement);
