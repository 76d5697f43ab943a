// Orientation from the first cm operation and /Rotate; resolution from the media box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/Orientation.h"

namespace {

int32_t FromText(const std::string& text) {
    return OrientationFromMatrix(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

TEST(Orientation, SignsOfTheFirstCm) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"q 612 0 0 792 0 0 cm /Im1 Do Q", 1},
        {"1 0 0 1 0 0 cm", 1},
        {"0 1 -1 0 612 0 cm", 2},
        {"-612 0 0 -792 612 792 cm", 3},
        {"0 -792 612 0 0 792 cm", 4},
        {"-612 0 0 792 612 0 cm", 5},
        {"0 -612 -792 0 792 612 cm", 6},
        {"612 0 0 -792 0 792 cm", 7},
        {"0 612 792 0 0 0 cm", 8},
        {"0.5 0 0 0.5 0 0 cm", 1},                 // 0.5 counts as 0: no row matches
        {".5 0 0 .5 0 0 cm", 1},                   // .5 counts as positive: row 1
        {"-.5 0 0 -.5 0 0 cm", 3},
        {"q /Im1 Do Q", 1},                        // no cm
        {"0 1 -1 0 0 0 cm 1 0 0 1 0 0 cm", 2},     // only the first counts
        {"0 1 -1 0 0 0   cm", 2},                  // spaces before cm
        {"0 1\n-1 0\r\n0 0 cm", 2},                // line ends between operands
        {"-1 0 0 -1 cm", 1},                       // four operands: the start is read again, no row
        {" cm", 1},
        {"cm", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(FromText(c.first), c.second) << c.first;
    EXPECT_EQ(OrientationFromMatrix(nullptr, 0), 1);
}

TEST(Orientation, PageRotate) {
    const int32_t expected[8][3] = {{4, 3, 2}, {1, 4, 3}, {2, 1, 4}, {3, 2, 1},
                                    {8, 7, 6}, {5, 8, 7}, {6, 5, 8}, {7, 6, 5}};
    for (int32_t value = 1; value <= 8; ++value) {
        EXPECT_EQ(ApplyPageRotate(value, 90), expected[value - 1][0]) << value;
        EXPECT_EQ(ApplyPageRotate(value, 180), expected[value - 1][1]) << value;
        EXPECT_EQ(ApplyPageRotate(value, 270), expected[value - 1][2]) << value;
        EXPECT_EQ(ApplyPageRotate(value, 0), value);
    }
    EXPECT_EQ(ApplyPageRotate(6, 90), 5);
    EXPECT_EQ(ApplyPageRotate(6, 45), 6);
    EXPECT_EQ(ApplyPageRotate(6, -90), 6);
    EXPECT_EQ(ApplyPageRotate(9, 90), 9);
}

TEST(Orientation, Resolution) {
    EXPECT_EQ(ComputeResolution(612, 792, 1, 2550, 3300), 300);
    EXPECT_EQ(ComputeResolution(612, 792, 6, 3300, 2550), 300) << "even: the height lies along the width";
    EXPECT_EQ(ComputeResolution(72, 72, 1, 5000, 5000), 72);
    EXPECT_EQ(ComputeResolution(0, 0, 1, 2550, 3300), 300);
    EXPECT_EQ(ComputeResolution(612, 792, 1, 100, 100), 12) << "rounded up";
    EXPECT_EQ(ComputeResolution(1, 1, 1, INT32_MAX, 1), 300) << "beyond 32 bits";
    EXPECT_EQ(ComputeResolution(-612, 792, 1, 2550, 3300), 300);
}

}  // namespace
