// The two numberings of a page's placements: TIFF's, and the driver's orientation tag.
#include <gtest/gtest.h>

#include <cstdint>

#include "tools/zampdf/driver/Orientation.h"

namespace zampdf {
namespace {

TEST(DriverOrientation, TiffNumberingComesBackFromTheDriversPlacements) {
    // What create gives the driver, extract writes back: every TIFF placement survives the trip,
    // and a driver value out of range is upright.
    for (int tiff = 1; tiff <= 8; ++tiff) EXPECT_EQ(TiffOrientation(DriverOrientation(tiff)), tiff) << tiff;
    for (int32_t driver : {0, 9, -1}) EXPECT_EQ(TiffOrientation(driver), 1) << driver;
}

}  // namespace
}  // namespace zampdf
