// PNG and PNM inputs: the kind each becomes, its tags, and the pixels after re-encoding.
#include <gtest/gtest.h>

#include <cstring>
#include <png.h>

#include "ToolTestSupport.h"
#include "tools/zampdf/inputs/Inputs.h"
#include "tools/zampdf/inputs/Png.h"
#include "tools/zampdf/inputs/Pnm.h"

namespace zampdf {
namespace {

using testing::PngPlan;

class PngInput : public ::testing::Test {
protected:
    Status probe(const PngPlan& plan, PageList* pages) {
        m_path = m_dir.file("in.png");
        if (!testing::WritePng(m_path, plan)) return Status::inputError("libpng refused the test file");
        return ProbePng(m_path, pages);
    }
    std::vector<uint8_t> decode(PageSource& page) {
        Status status;
        std::vector<uint8_t> rows = testing::DecodedRows(page, m_dir.file("decoded.tif"), &status);
        EXPECT_TRUE(status.ok()) << status.message();
        return rows;
    }
    testing::TempDir m_dir;
    std::string m_path;
};

PngPlan Plan(uint32_t width, uint32_t height, int colourType, int bitDepth, std::vector<uint8_t> pixels) {
    PngPlan plan;
    plan.width = width;
    plan.height = height;
    plan.colourType = colourType;
    plan.bitDepth = bitDepth;
    plan.pixels = std::move(pixels);
    return plan;
}

TEST_F(PngInput, KindsTagsAndPixels) {
    struct Case {
        const char* name;
        PngPlan plan;
        int32_t compression;
        int32_t bits;
        int32_t samples;
        int32_t photometric;
        std::vector<uint8_t> expected;
    };
    PngPlan palette = Plan(5, 2, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x23, 0x40, 0x43, 0x21, 0x00});
    palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    PngPlan palette2 = Plan(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x6C});
    palette2.palette = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    PngPlan interlaced = Plan(9, 7, PNG_COLOR_TYPE_RGB, 8, {});
    for (int i = 0; i < 9 * 7 * 3; ++i) interlaced.pixels.push_back(static_cast<uint8_t>(i * 5));
    interlaced.interlaced = true;
    const Case cases[] = {
        {"1-bit gray is bilevel G4", Plan(12, 2, PNG_COLOR_TYPE_GRAY, 1, {0xF0, 0x30, 0x0F, 0xC0}), kCompressionG4, 1,
         1, kPhotometricMinIsWhite, {0xF0, 0x30, 0x0F, 0xC0}},
        {"2-bit gray to 4 bits", Plan(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), kCompressionFlate, 4, 1,
         kPhotometricMinIsBlack, {0x05, 0xAF}},
        {"8-bit gray", Plan(3, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 128, 255}), kCompressionFlate, 8, 1,
         kPhotometricMinIsBlack, {0, 128, 255}},
        {"4-bit palette", palette, kCompressionFlate, 4, 1, kPhotometricPalette, {0x01, 0x23, 0x40, 0x43, 0x21, 0x00}},
        {"2-bit palette to 4 bits", palette2, kCompressionFlate, 4, 1, kPhotometricPalette, {0x12, 0x30}},
        {"16-bit rgb of 8-bit values", Plan(1, 1, PNG_COLOR_TYPE_RGB, 16, {9, 9, 8, 8, 7, 7}), kCompressionFlate, 8,
         3, kPhotometricRgb, {9, 8, 7}},
        {"opaque rgba", Plan(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 255, 4, 5, 6, 255}), kCompressionFlate, 8, 3,
         kPhotometricRgb, {1, 2, 3, 4, 5, 6}},
        {"interlaced rgb", interlaced, kCompressionFlate, 8, 3, kPhotometricRgb, interlaced.pixels},
    };
    for (const Case& c : cases) {
        PageList pages;
        ASSERT_TRUE(probe(c.plan, &pages).ok()) << c.name;
        ASSERT_EQ(pages.size(), 1u);
        const PageTags& tags = pages[0]->tags();
        EXPECT_EQ(tags.compression, c.compression) << c.name;
        EXPECT_EQ(tags.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(tags.samplesPerPixel, c.samples) << c.name;
        EXPECT_EQ(tags.photometric, c.photometric) << c.name;
        EXPECT_TRUE(pages[0]->check().ok()) << c.name;
        std::vector<uint8_t> rows = decode(*pages[0]);
        if (c.compression == kCompressionG4) {
            ASSERT_EQ(rows.size(), c.expected.size());
            for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i] & (i % 2 ? 0xF0 : 0xFF), c.expected[i]) << i;
        } else {
            EXPECT_EQ(rows, c.expected) << c.name;
        }
        if (c.photometric == kPhotometricPalette) {
            ASSERT_EQ(tags.palette.size(), 48u) << c.name;
            EXPECT_EQ(std::vector<uint8_t>(tags.palette.begin(), tags.palette.begin() + static_cast<long>(c.plan.palette.size())),
                      c.plan.palette);
        }
    }
}

TEST_F(PngInput, ResolutionFromPhys) {
    PngPlan plan = Plan(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
    plan.pixelsPerMetre = 11811;
    PageList pages;
    ASSERT_TRUE(probe(plan, &pages).ok());
    EXPECT_EQ(pages[0]->tags().resolution, 300);
}

TEST_F(PngInput, TransparencyInUseIsRefusedNamingTheFile) {
    struct Case {
        const char* name;
        PngPlan plan;
        bool carried;
    };
    PngPlan unusedIndex = Plan(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 2});
    unusedIndex.palette = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    unusedIndex.paletteAlpha = {255, 0};
    PngPlan usedIndex = unusedIndex;
    usedIndex.pixels = {1, 2};
    PngPlan grayKey = Plan(2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 11});
    grayKey.transparent = {12};
    PngPlan grayKeyUsed = grayKey;
    grayKeyUsed.pixels = {12, 11};
    const Case cases[] = {
        {"transparent palette entry unused", unusedIndex, true},
        {"transparent palette entry used", usedIndex, false},
        {"transparent gray unused", grayKey, true},
        {"transparent gray used", grayKeyUsed, false},
        {"half-transparent gray", Plan(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 128}), false},
        {"16-bit gray beyond 8 bits", Plan(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0x12, 0x34}), false},
    };
    for (const Case& c : cases) {
        PageList pages;
        ASSERT_TRUE(probe(c.plan, &pages).ok()) << c.name;
        Status status = pages[0]->check();
        EXPECT_EQ(status.ok(), c.carried) << c.name << ": " << status.message();
        if (!c.carried) {
            EXPECT_NE(status.message().find("in.png"), std::string::npos) << status.message();
        }
    }
}

TEST_F(PngInput, DamagedDataFailsWithTheFileName) {
    PngPlan plan = Plan(64, 64, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(64 * 64, 7));
    PageList pages;
    ASSERT_TRUE(probe(plan, &pages).ok());
    std::vector<uint8_t> bytes = testing::ReadFile(m_path);
    pages.clear();
    // Cut inside the image data: the header probes, the rows do not arrive.
    bytes.resize(bytes.size() - 30);
    testing::WriteFile(m_path, bytes);
    ASSERT_TRUE(ProbePng(m_path, &pages).ok());
    Status status;
    testing::StreamOf(*pages[0], &status);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("in.png"), std::string::npos);
    // Cut inside the header.
    bytes.resize(20);
    testing::WriteFile(m_path, bytes);
    pages.clear();
    EXPECT_FALSE(ProbePng(m_path, &pages).ok());
}

// ---- PNM ------------------------------------------------------------------------------------

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(PnmHeader, ParsesWhiteSpaceAndComments) {
    PnmHeader header;
    std::vector<uint8_t> bytes = Text("P6 # a comment\n 3\t2 #another\n255\nXYZ");
    ASSERT_TRUE(ParsePnmHeader(bytes.data(), bytes.size(), &header).ok());
    EXPECT_EQ(header.format, 6);
    EXPECT_EQ(header.width, 3u);
    EXPECT_EQ(header.height, 2u);
    EXPECT_EQ(header.maxValue, 255u);
    EXPECT_EQ(bytes[header.dataOffset], 'X');
    bytes = Text("P4\n8 1\n\x55");
    ASSERT_TRUE(ParsePnmHeader(bytes.data(), bytes.size(), &header).ok());
    EXPECT_EQ(header.dataOffset, 7u);
}

TEST(PnmHeader, DamagedHeadersAreRefused) {
    for (const char* text : {"P7\n1 1\n255\n", "P5\n1\n", "P5\n0 1\n255\n", "P5\n1 1\n0\n", "P5\n1 1\n70000\n",
                             "P5 1 1 255", "P5\n-1 1 255\n", "P5\n99999999999 1 255\n", "P"}) {
        PnmHeader header;
        std::vector<uint8_t> bytes = Text(text);
        EXPECT_FALSE(ParsePnmHeader(bytes.data(), bytes.size(), &header).ok()) << text;
    }
}

// Each limit of the header from both sides: maxval 1 to 65535, sides 1 to 2^27 - 1.
TEST(PnmHeader, LimitsFromBothSides) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"P5\n1 1\n65535\n", true},          {"P5\n1 1\n65536\n", false},
        {"P5\n1 1\n1\n", true},              {"P5\n1 1\n0\n", false},
        {"P5\n134217727 1\n255\n", true},    {"P5\n134217728 1\n255\n", false},
        {"P4\n1 134217727\n", true},          {"P4\n1 134217728\n", false},
        {"P5\n1 0\n255\n", false},
    };
    for (const auto& c : cases) {
        PnmHeader header;
        std::vector<uint8_t> bytes = Text(c.text);
        EXPECT_EQ(ParsePnmHeader(bytes.data(), bytes.size(), &header).ok(), c.ok) << c.text;
    }
}

TEST(PnmInput, PlainAndRawFilesDecode) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        int32_t compression;
        int32_t bits;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"plain bitmap", "P1\n10 1\n1 0 1 1 0 0 0 0 1 1\n", kCompressionG4, 1, {0x4F, 0x00}},
        {"raw bitmap", std::string("P4\n8 2\n") + '\x0F' + '\xF0', kCompressionG4, 1, {0xF0, 0x0F}},
        {"plain gray maxval 15", "P2\n3 1\n15\n0 7 15\n", kCompressionFlate, 4, {0x07, 0xF0}},
        {"raw gray", std::string("P5\n2 1\n255\n") + '\x10' + '\xF0', kCompressionFlate, 8, {0x10, 0xF0}},
        {"plain rgb maxval 100", "P3\n2 1\n100\n0 50 100 100 0 1\n", kCompressionFlate, 8, {0, 128, 255, 255, 0, 3}},
        {"raw rgb 16-bit of 8-bit values", std::string("P6\n1 1\n65535\n") + std::string("\x01\x01\x02\x02\x03\x03", 6),
         kCompressionFlate, 8, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("in.pnm");
        testing::WriteFile(path, Text(c.file));
        PageList pages;
        ASSERT_TRUE(ProbePnm(path, &pages).ok()) << c.name;
        EXPECT_EQ(pages[0]->tags().compression, c.compression) << c.name;
        EXPECT_EQ(pages[0]->tags().bitsPerSample, c.bits) << c.name;
        ASSERT_TRUE(pages[0]->check().ok()) << c.name;
        Status status;
        std::vector<uint8_t> rows = testing::DecodedRows(*pages[0], dir.file("g4.tif"), &status);
        ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
        if (c.compression == kCompressionG4 && !rows.empty()) {
            // Only the image's bits count in the last byte of a bilevel row.
            size_t rowBytes = rows.size() / (c.name == std::string("raw bitmap") ? 2 : 1);
            uint32_t width = c.name == std::string("raw bitmap") ? 8 : 10;
            if (width % 8)
                for (size_t r = 0; r < rows.size() / rowBytes; ++r)
                    rows[r * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        }
        EXPECT_EQ(rows, c.expected) << c.name;
    }
}

TEST(PnmInput, TruncatedAndOutOfRangeDataAreRefused) {
    testing::TempDir dir;
    std::string path = dir.file("in.pgm");
    testing::WriteFile(path, Text("P5\n4 4\n255\nabc"));
    PageList pages;
    Status status = ProbePnm(path, &pages);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("truncated"), std::string::npos);
    testing::WriteFile(path, Text("P2\n2 1\n10\n3 11\n"));
    pages.clear();
    ASSERT_TRUE(ProbePnm(path, &pages).ok());
    EXPECT_FALSE(pages[0]->check().ok()) << "a sample above maxval";
    testing::WriteFile(path, Text("P2\n2 2\n10\n3 4 5\n"));
    pages.clear();
    ASSERT_TRUE(ProbePnm(path, &pages).ok());
    EXPECT_FALSE(pages[0]->check().ok()) << "a plain raster that ends early";
}

TEST(InputDetection, ByFirstBytesNotByName) {
    testing::TempDir dir;
    std::string path = dir.file("picture.jpg");
    testing::WriteFile(path, Text("P5\n1 1\n255\nA"));
    PageList pages;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ProbeInput(path, &pages, &warnings).ok());
    EXPECT_EQ(pages[0]->tags().compression, kCompressionFlate);
    testing::WriteFile(path, Text("GIF89a......"));
    pages.clear();
    Status status = ProbeInput(path, &pages, &warnings);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("picture.jpg"), std::string::npos);
    pages.clear();
    EXPECT_FALSE(ProbeInput(dir.file("missing.png"), &pages, &warnings).ok());
    EXPECT_FALSE(ProbeInput(dir.path(), &pages, &warnings).ok()) << "a folder";
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

TEST(PngFile, AnIccProfileIsToldNotCarried) {
    testing::TempDir dir;
    for (bool rgb : {true, false}) {
        testing::PngPlan plan;
        plan.width = 4;
        plan.height = 2;
        plan.colourType = rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
        plan.pixels.assign(rgb ? 24 : 8, 90);
        plan.iccProfile = testing::IccProfile(rgb);
        ASSERT_FALSE(plan.iccProfile.empty()) << "Ghostscript's ICC profiles are missing";
        const std::string path = dir.file(rgb ? "rgb.png" : "gray.png");
        ASSERT_TRUE(testing::WritePng(path, plan));
        PageList pages;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ProbePng(path, &pages, &warnings).ok());
        ASSERT_EQ(warnings.size(), 1u) << path;
        EXPECT_EQ(warnings[0], path + " has an ICC colour profile, which is not carried: its colours are taken as device " +
                                   (rgb ? "RGB" : "gray"));
        plan.iccProfile.clear();
        ASSERT_TRUE(testing::WritePng(path, plan));
        warnings.clear();
        pages.clear();
        ASSERT_TRUE(ProbePng(path, &pages, &warnings).ok());
        EXPECT_TRUE(warnings.empty());
    }
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

std::vector<uint8_t> Chars(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(PnmInput, EveryImageOfAFileIsAPage) {
    testing::TempDir dir;
    const std::string path = dir.file("many.pnm");
    // Raw gray, raw RGB, plain gray with a comment and P1 digits without spaces: one after the
    // other, as Netpbm writes them, then white space at the end.
    testing::WriteFile(path, Chars(std::string("P5\n2 1\n255\n") + '\x10' + '\xF0' + "P6 1 1 255\n" + "abc" +
                                   "\nP2\n3 1\n# comment\n15\n0 7 15\n" + "P1\n4 1\n0110\n\n"));
    PageList pages;
    ASSERT_TRUE(ProbePnm(path, &pages).ok());
    ASSERT_EQ(pages.size(), 4u);
    const std::vector<std::vector<uint8_t>> expected = {{0x10, 0xF0}, {'a', 'b', 'c'}, {0x07, 0xF0}, {0x90}};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->name(), path + " page " + std::to_string(i + 1));
        ASSERT_TRUE(pages[i]->check().ok()) << i;
        Status status;
        std::vector<uint8_t> rows = testing::DecodedRows(*pages[i], dir.file("g4.tif"), &status);
        ASSERT_TRUE(status.ok()) << i << ": " << status.message();
        if (i == 3) rows[0] &= 0xF0;  // the pad bits of the bilevel row
        EXPECT_EQ(rows, expected[i]) << i;
    }
    // Bytes after the last image that are no image are not read as one.
    testing::WriteFile(path, Chars(std::string("P5\n1 1\n255\nA") + "trailing bytes"));
    pages.clear();
    ASSERT_TRUE(ProbePnm(path, &pages).ok());
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->name(), path);
    // A second image cut short is refused by its number.
    testing::WriteFile(path, Chars(std::string("P5\n1 1\n255\nA") + "P5\n4 4\n255\nabc"));
    pages.clear();
    Status status = ProbePnm(path, &pages);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), path + " page 2 is truncated");
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

TEST(PngFile, DifferentResolutionsOfTheAxesAreBothKept) {
    testing::TempDir dir;
    struct Case {
        uint32_t x, y;  // pixels per metre
        int32_t resolution, resolutionY;
    };
    const Case cases[] = {
        {8031, 3858, 204, 98},  // a fax page: 204 x 98 dpi
        {8031, 7717, 204, 196},
        {11811, 11811, 300, 0},  // equal: one resolution
    };
    for (const Case& c : cases) {
        testing::PngPlan plan;
        plan.width = 4;
        plan.height = 2;
        plan.colourType = PNG_COLOR_TYPE_GRAY;
        plan.pixels.assign(8, 1);
        plan.pixelsPerMetre = c.x;
        plan.pixelsPerMetreY = c.y;
        const std::string path = dir.file("fax.png");
        ASSERT_TRUE(testing::WritePng(path, plan));
        PageList pages;
        ASSERT_TRUE(ProbePng(path, &pages).ok());
        EXPECT_EQ(pages[0]->tags().resolution, c.resolution) << c.x << " x " << c.y;
        EXPECT_EQ(pages[0]->tags().resolutionY, c.resolutionY) << c.x << " x " << c.y;
    }
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// The bytes of every IDAT chunk of a PNG file, in order.
std::vector<uint8_t> IdatBytes(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length = (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) | (uint32_t(file[at + 2]) << 8) | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) data.insert(data.end(), &file[at + 8], &file[at + 8] + length);
        at += 12 + length;
    }
    return data;
}

TEST(PngFile, ImageDataPassesThroughWithPngPredictors) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        int colourType, bitDepth;
        bool interlaced;
        bool passed;
    };
    const Case cases[] = {
        {"8-bit gray", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"4-bit gray", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"8-bit palette", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"interlaced rgb", PNG_COLOR_TYPE_RGB, 8, true, false},
        {"1-bit gray (Group 4 is better)", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"2-bit gray", PNG_COLOR_TYPE_GRAY, 2, false, false},
    };
    for (const Case& c : cases) {
        testing::PngPlan plan;
        plan.width = 37;
        plan.height = 23;
        plan.colourType = c.colourType;
        plan.bitDepth = c.bitDepth;
        plan.interlaced = c.interlaced;
        const int channels = c.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
        const size_t rowBytes = (37 * channels * c.bitDepth + 7) / 8;
        for (size_t i = 0; i < rowBytes * 23; ++i) plan.pixels.push_back(static_cast<uint8_t>(i * 7 + i / rowBytes));
        if (c.colourType == PNG_COLOR_TYPE_PALETTE)
            for (int i = 0; i < 256; ++i) plan.palette.insert(plan.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        const std::string path = dir.file("p.png");
        ASSERT_TRUE(testing::WritePng(path, plan)) << c.name;
        PageList pages;
        ASSERT_TRUE(ProbePng(path, &pages).ok()) << c.name;
        const bool passed = pages[0]->how().find("passed through") != std::string::npos;
        EXPECT_EQ(passed, c.passed) << c.name << ": " << pages[0]->how();
        EXPECT_EQ(pages[0]->tags().predictor, c.passed ? kPredictorPng : kPredictorNone) << c.name;
        Status status;
        if (c.passed) {
            EXPECT_EQ(testing::StreamOf(*pages[0], &status), IdatBytes(testing::ReadFile(path))) << c.name;
            EXPECT_TRUE(pages[0]->verify().ok()) << c.name;
            std::vector<uint8_t> rows = testing::DecodedRows(*pages[0], dir.file("x.tif"), &status);
            EXPECT_TRUE(status.ok()) << status.message();
            EXPECT_EQ(rows, plan.pixels) << c.name;
            // Damage in the image data is found before anything is written.
            std::vector<uint8_t> file = testing::ReadFile(path);
            const size_t idat = std::string(file.begin(), file.end()).find("IDAT");
            for (size_t i = 0; i < 20; ++i) file[idat + 10 + i] ^= 0x5A;
            testing::WriteFile(path, file);
            pages.clear();
            ASSERT_TRUE(ProbePng(path, &pages).ok()) << c.name;
            status = pages[0]->verify();
            EXPECT_FALSE(status.ok()) << c.name;
            EXPECT_NE(status.message().find("its image data"), std::string::npos) << status.message();
        }
    }
}

}  // namespace
}  // namespace zampdf
