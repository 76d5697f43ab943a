// The two numberings of a page's eight placements: TIFF's and EXIF's orientation, and the
// driver's value of its orientation tag. The driver counts its placements its own way: 1 upright,
// 2 turned a quarter anticlockwise, 3 a half turn, 4 a quarter clockwise, 5 to 8 the same turns
// of the mirrored image (its page /Rotate table turns 1 into 4 for /Rotate 90). TIFF 6, row 0 on
// the right, is the driver's 4.
#pragma once

#include <cstdint>

namespace zampdf {

// The driver's orientation value for a TIFF or EXIF orientation; 1 for a value out of range.
int32_t DriverOrientation(int tiffOrientation);

// The TIFF orientation for the driver's value: the inverse of DriverOrientation.
int TiffOrientation(int32_t driverOrientation);

}  // namespace zampdf
