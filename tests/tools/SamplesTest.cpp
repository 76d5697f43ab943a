// Row conversion: every layout the inputs give, turned into the driver's layouts exactly, or
// refused when the samples cannot be carried.
#include <gtest/gtest.h>

#include "tools/zampdf/inputs/Samples.h"

namespace zampdf {
namespace {

SampleLayout Layout(int bits, int colours, int extra = 0, bool minIsWhite = false, bool bigEndian = true,
                    uint32_t maxValue = 0) {
    SampleLayout layout;
    layout.bits = bits;
    layout.colourSamples = colours;
    layout.extraSamples = extra;
    layout.minIsWhite = minIsWhite;
    layout.bigEndian16 = bigEndian;
    layout.maxValue = maxValue;
    return layout;
}

struct ConversionCase {
    const char* name;
    SampleLayout in;
    PixelKind out;
    uint32_t width;
    std::vector<uint8_t> input;
    std::vector<uint8_t> expected;  // empty: refused
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesTheDriverLayoutOrRefuses) {
    const ConversionCase& c = GetParam();
    ASSERT_TRUE(RowConverter::supports(c.in, c.out));
    RowConverter converter(c.in, c.out, c.width);
    ASSERT_EQ(converter.inputRowBytes(), c.input.size());
    std::vector<uint8_t> out(converter.outputRowBytes(), 0xEE);
    Status status = converter.convert(c.input.data(), out.data());
    if (c.expected.empty()) {
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(converter.mayRefuse()) << "a layout that can refuse must ask for the checking pass";
    } else {
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(out, c.expected);
    }
}

const uint16_t kWord = 0x1234;
const bool kLittleEndian = reinterpret_cast<const uint8_t*>(&kWord)[0] == 0x34;

std::vector<uint8_t> Native16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes;
    for (uint16_t v : values) {
        uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        if (kLittleEndian) {
            bytes.push_back(lo);
            bytes.push_back(hi);
        } else {
            bytes.push_back(hi);
            bytes.push_back(lo);
        }
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Conversion,
    ::testing::Values(
        ConversionCase{"bilevel_as_is", Layout(1, 1), PixelKind::kBilevel, 10, {0xA5, 0xC0}, {0xA5, 0xC0}},
        ConversionCase{"bilevel_min_is_white", Layout(1, 1, 0, true), PixelKind::kBilevel, 8, {0xF0}, {0x0F}},
        ConversionCase{"gray2_spread_to_4_bits", Layout(2, 1), PixelKind::kGray4, 4, {0x1B}, {0x05, 0xAF}},
        ConversionCase{"gray4_min_is_white", Layout(4, 1, 0, true), PixelKind::kGray4, 2, {0x0F}, {0xF0}},
        ConversionCase{"gray8_min_is_white", Layout(8, 1, 0, true), PixelKind::kGray8, 2, {0, 200}, {255, 55}},
        ConversionCase{"gray16_exact", Layout(16, 1), PixelKind::kGray8, 2, {0xFF, 0xFF, 0x80, 0x80}, {255, 128}},
        ConversionCase{"gray16_inexact", Layout(16, 1), PixelKind::kGray8, 2, {0xFF, 0xFF, 0x80, 0x81}, {}},
        ConversionCase{"gray16_machine_order", Layout(16, 1, 0, false, false), PixelKind::kGray8, 2,
                       Native16({0x0101, 0xFEFE}), {1, 254}},
        ConversionCase{"gray_alpha_opaque", Layout(8, 1, 1), PixelKind::kGray8, 2, {10, 255, 20, 255}, {10, 20}},
        ConversionCase{"gray_alpha_transparent", Layout(8, 1, 1), PixelKind::kGray8, 2, {10, 255, 20, 254}, {}},
        ConversionCase{"rgba_opaque", Layout(8, 3, 1), PixelKind::kRgb8, 1, {1, 2, 3, 255}, {1, 2, 3}},
        ConversionCase{"rgba16_opaque_exact", Layout(16, 3, 1), PixelKind::kRgb8, 1,
                       {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFF, 0xFF}, {1, 2, 3}},
        ConversionCase{"rgba16_half_transparent", Layout(16, 3, 1), PixelKind::kRgb8, 1,
                       {0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x80, 0x00}, {}},
        ConversionCase{"palette2_to_4", Layout(2, 1), PixelKind::kPalette4, 3, {0x6C}, {0x12, 0x30}},
        ConversionCase{"palette1_to_4", Layout(1, 1), PixelKind::kPalette4, 3, {0xA0}, {0x10, 0x10}},
        ConversionCase{"palette8", Layout(8, 1), PixelKind::kPalette8, 3, {7, 200, 0}, {7, 200, 0}},
        ConversionCase{"pnm_maxval_100", Layout(8, 1, 0, false, true, 100), PixelKind::kGray8, 3, {0, 50, 100},
                       {0, 128, 255}},
        ConversionCase{"pnm_sample_above_maxval", Layout(8, 1, 0, false, true, 100), PixelKind::kGray8, 1, {101}, {}},
        ConversionCase{"pnm_maxval_15_is_4_bits", Layout(8, 1, 0, false, true, 15), PixelKind::kGray4, 2, {15, 3},
                       {0xF3}},
        ConversionCase{"pnm_maxval_1000_exact", Layout(16, 3, 0, false, true, 1000), PixelKind::kRgb8, 1,
                       {0x00, 0x00, 0x03, 0xE8, 0x00, 0xC8}, {0, 255, 51}},
        ConversionCase{"pnm_maxval_1000_inexact", Layout(16, 1, 0, false, true, 1000), PixelKind::kGray8, 1,
                       {0x00, 0x01}, {}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(Conversion, PaletteAlphaRefusesOnlyTheIndexesInUse) {
    RowConverter converter(Layout(8, 1), PixelKind::kPalette8, 3);
    converter.setPaletteAlpha({255, 0, 255});
    EXPECT_TRUE(converter.mayRefuse());
    uint8_t out[3];
    const uint8_t opaque[3] = {0, 2, 7};  // index 7 lies beyond the tRNS entries: opaque
    EXPECT_TRUE(converter.convert(opaque, out).ok());
    const uint8_t transparent[3] = {0, 1, 2};
    EXPECT_FALSE(converter.convert(transparent, out).ok());
}

TEST(Conversion, TransparentColourRefusesOnlyThatColour) {
    RowConverter converter(Layout(8, 3), PixelKind::kRgb8, 2);
    converter.setTransparentColour({1, 2, 3});
    uint8_t out[6];
    const uint8_t near[6] = {1, 2, 4, 0, 2, 3};
    EXPECT_TRUE(converter.convert(near, out).ok());
    const uint8_t hit[6] = {9, 9, 9, 1, 2, 3};
    EXPECT_FALSE(converter.convert(hit, out).ok());
}

TEST(Conversion, LayoutsWithoutAnExactPathAreNotSupported) {
    EXPECT_FALSE(RowConverter::supports(Layout(8, 1), PixelKind::kBilevel));
    EXPECT_FALSE(RowConverter::supports(Layout(8, 1), PixelKind::kPalette4));
    EXPECT_FALSE(RowConverter::supports(Layout(8, 1, 0, true), PixelKind::kPalette8));
    EXPECT_FALSE(RowConverter::supports(Layout(8, 1), PixelKind::kRgb8));
    EXPECT_FALSE(RowConverter::supports(Layout(12, 1), PixelKind::kGray8));
    EXPECT_FALSE(RowConverter::supports(Layout(8, 1, 0, false, true, 300), PixelKind::kGray8));
}

TEST(Conversion, EachLayoutIsCarriedAsTheSmallestKindKeepingItsLevels) {
    EXPECT_EQ(KindForLayout(Layout(1, 1), false), PixelKind::kBilevel);
    EXPECT_EQ(KindForLayout(Layout(1, 1, 1), false), PixelKind::kGray4);
    EXPECT_EQ(KindForLayout(Layout(2, 1), false), PixelKind::kGray4);
    EXPECT_EQ(KindForLayout(Layout(8, 1), false), PixelKind::kGray8);
    EXPECT_EQ(KindForLayout(Layout(8, 1, 0, false, true, 7), false), PixelKind::kGray4);
    EXPECT_EQ(KindForLayout(Layout(16, 3, 1), false), PixelKind::kRgb8);
    EXPECT_EQ(KindForLayout(Layout(1, 1), true), PixelKind::kPalette4);
    EXPECT_EQ(KindForLayout(Layout(4, 1), true), PixelKind::kPalette4);
    EXPECT_EQ(KindForLayout(Layout(8, 1), true), PixelKind::kPalette8);
}

}  // namespace
}  // namespace zampdf
