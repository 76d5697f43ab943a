// Where a written page's image goes: the media box in 1/72 inch and the matrix of the content
// stream's cm operation, from the image size, its resolution and its orientation (1 to 8).
#pragma once

#include <cstdint>

struct PagePlacement {
    int64_t boxWidth;
    int64_t boxHeight;
    int64_t matrix[6];  // a b c d e f
};

PagePlacement PlacePage(int32_t width, int32_t height, int32_t resolution, int32_t orientation);
