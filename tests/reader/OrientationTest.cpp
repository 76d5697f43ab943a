// Orientation from the cm operations before the first Do (and, in the older form, from the first cm
// alone) and /Rotate; resolution from the media box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/Orientation.h"

namespace {

int32_t FromText(const std::string& text) {
    return OrientationFromMatrix(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// The orientation of the transformation in force at the first Do of the streams given in turn.
int32_t AtFirstDo(const std::vector<std::string>& streams) {
    ContentTransform transform;
    for (const std::string& text : streams) {
        ScanContentTransform(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), transform);
    }
    return OrientationFromValues(transform.matrix[0], transform.matrix[1], transform.matrix[2], transform.matrix[3]);
}

TEST(Orientation, TheTransformationInForceAtTheFirstDo) {
    const std::vector<std::pair<std::vector<std::string>, int32_t>> cases = {
        {{"q 612 0 0 792 0 0 cm /Im1 Do Q"}, 1},
        {{"q 0 -792 612 0 0 792 cm /Im1 Do Q"}, 4},
        {{"q 0 612 792 0 0 0 cm /Im1 Do Q"}, 8},
        // mutool and cairo flip the y axis first; the image's own cm flips it back.
        {{"1 0 0 -1 -0 112.5 cm\nq\n150 0 0 -112.5 0 112.5 cm\n/I0 Do\nQ"}, 1},
        {{"1 0 0 -1 0 216 cm q 0 216 288 0 0 0 cm /I0 Do Q"}, 4},
        // Ghostscript scales by 0.1 first: its sign alone said nothing.
        {{"q 0.1 0 0 0.1 0 0 cm\nq 0 2160 -2880 0 2880 0 cm\n/Im1 Do\nQ\nQ"}, 2},
        {{"q 0.1 0 0 0.1 0 0 cm q -2880 0 0 2160 2880 0 cm /Im1 Do Q Q"}, 5},
        // Q restores what q saved; a Q without q restores nothing.
        {{"q -1 0 0 1 0 0 cm Q q 612 0 0 792 0 0 cm /Im1 Do Q"}, 1},
        {{"Q Q q 612 0 0 -792 0 792 cm /Im1 Do Q"}, 7},
        // What follows the first Do does not count.
        {{"q 612 0 0 792 0 0 cm /Im1 Do Q -1 0 0 -1 0 0 cm /Im2 Do"}, 1},
        // One stream sets the transformation, the next draws.
        {{"q -612 0 0 -792 612 792 cm", "/Im1 Do Q"}, 3},
        {{"q -612 0 0 -792 612 792 cm /Im1 Do Q", "-1 0 0 1 0 0 cm"}, 3},
        // Strings, names, comments, arrays and inline images hold no operators.
        {{"(a (-1 0 0 -1 0 0 cm) \\) cm) 612 0 0 792 0 0 cm /Im1 Do"}, 1},
        {{"<2d31> 0 0 0 0 cm /cm 612 0 0 792 0 0 cm /Im1 Do"}, 1},
        {{"% -1 0 0 -1 0 0 cm\n612 0 0 792 0 0 cm /Im1 Do"}, 1},
        {{"BI /W 1 ID\n-1 0 0 -1 0 0 cm\nEI 612 0 0 792 0 0 cm /Im1 Do"}, 1},
        {{"[-1 0 0 -1 0 0] 0 d -612 0 0 792 612 0 cm /Im1 Do"}, 5},
        // Numbers of any length: pypdf writes a turn's trace of cos 90 degrees with 32 digits;
        // an integer part of 40 digits is still a number of its sign.
        {{"0.00000000000000003061616997868383 0.75 -0.5 0.00000000000000004592425496802574 200 10 cm\n"
          "q\n150 0 0 75 0.0 0.0 cm\n/Im0 Do\nQ"},
         2},
        {{"-1000000000000000000000000000000000000000 0 0 -1000000000000000000000000000000000000000 0 0 cm "
          "q 612 0 0 792 0 0 cm /Im1 Do Q"},
         3},
        {{"-1 0 0 1 0 0 cm 0.0000000000000000000000000000000x 0 0 1 0 0 cm /Im1 Do"}, 5},
        // Too few operands, or one that is not a number: no transformation.
        {{"-1 0 0 -1 cm /Im1 Do"}, 1},
        {{"-1 0 0 -1 0 x cm /Im1 Do"}, 1},
        {{"1 2 -1 0 0 -1 0 0 cm /Im1 Do"}, 3},  // the last six numbers
        {{}, 1},
        {{""}, 1},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& text : c.first) joined += text + " | ";
        EXPECT_EQ(AtFirstDo(c.first), c.second) << joined;
    }
    // Deeper than the levels saved: the transformation at depth 32 is not restored by its Q, but
    // every q is counted, so the Q of an outer level still restores that level.
    std::string deep = "q -1 0 0 1 0 0 cm ";
    for (int i = 0; i < 40; ++i) deep += "q ";
    for (int i = 0; i < 40; ++i) deep += "Q ";
    EXPECT_EQ(AtFirstDo({deep + "/Im1 Do"}), 5);
    EXPECT_EQ(AtFirstDo({deep + "Q /Im1 Do"}), 1);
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
    // Multiples of 90 beyond 0..270 turn as their remainder modulo 360 (pdfinfo: -90 is 270).
    for (int32_t value = 1; value <= 8; ++value) {
        EXPECT_EQ(ApplyPageRotate(value, -90), expected[value - 1][2]) << value;
        EXPECT_EQ(ApplyPageRotate(value, -270), expected[value - 1][0]) << value;
        EXPECT_EQ(ApplyPageRotate(value, 450), expected[value - 1][0]) << value;
        EXPECT_EQ(ApplyPageRotate(value, -180), expected[value - 1][1]) << value;
        EXPECT_EQ(ApplyPageRotate(value, 720), value) << value;
        EXPECT_EQ(ApplyPageRotate(value, -360), value) << value;
    }
    EXPECT_EQ(ApplyPageRotate(6, -45), 6);
    EXPECT_EQ(ApplyPageRotate(6, INT32_MIN), 6);
    EXPECT_EQ(ApplyPageRotate(9, 90), 9);
}

// From boxes as written, fractions kept: whole widths as above, fractional ones rounded up.
TEST(Orientation, ResolutionFromFractionalBoxes) {
    struct Case {
        double width, height;
        int32_t orientation, imageWidth, imageHeight, resolution;
    };
    const Case cases[] = {
        {595.2, 841.92, 1, 2480, 3508, 300},       // img2pdf's and tiff2pdf's A4 at 300 dpi (301 from 595)
        {595.276, 841.89, 1, 2480, 3508, 300},     // A4 to three places: 299.99 rounds up
        {152.25, 72.75, 1, 203, 97, 96},           // img2pdf at 96 dpi (97 from 152)
        {8.5, 11, 1, 1700, 2200, 14400},           // 1700 samples over 8.5 points (15300 from 8)
        {841.92, 595.2, 2, 2480, 3508, 300},       // turned: the height lies along the width
        {612, 792, 1, 2550, 3300, 300},            // whole widths: as the integer form
        {612, 792, 1, 100, 100, 12},
        {72, 72, 1, 5000, 5000, 72},
        {72, 72.5, 1, 5000, 5000, 5000},
        {0, 0, 1, 2550, 3300, 300},
        {0.5, 1, 1, 1, 1, 144},
        {1e-300, 1, 1, 2550, 1, 300},              // beyond 32 bits
        {3e9, 1, 1, 2550, 1, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeResolution(c.width, c.height, c.orientation, c.imageWidth, c.imageHeight), c.resolution)
            << c.width << " x " << c.height;
    }
    for (int32_t width : {612, 595, 100, 1, 72}) {
        for (int32_t samples : {2550, 2480, 1, 77777}) {
            EXPECT_EQ(ComputeResolution(static_cast<double>(width), 792.0, 1, samples, 1),
                      ComputeResolution(width, 792, 1, samples, 1));
        }
    }
}

TEST(Orientation, ResolutionIsTheSamplesAlongTheBoxWidthPerInchRoundedUp) {
    EXPECT_EQ(ComputeResolution(612, 792, 1, 2550, 3300), 300);
    EXPECT_EQ(ComputeResolution(612, 792, 6, 3300, 2550), 300) << "even: the height lies along the width";
    EXPECT_EQ(ComputeResolution(72, 72, 1, 5000, 5000), 72);
    EXPECT_EQ(ComputeResolution(0, 0, 1, 2550, 3300), 300);
    EXPECT_EQ(ComputeResolution(612, 792, 1, 100, 100), 12) << "rounded up";
    EXPECT_EQ(ComputeResolution(1, 1, 1, INT32_MAX, 1), 300) << "beyond 32 bits";
    EXPECT_EQ(ComputeResolution(-612, 792, 1, 2550, 3300), 300);
}

}  // namespace
