// TIFF inputs: which pages pass through byte for byte, and that every other page decodes to the
// same pixels after it has been encoded again.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "ToolTestSupport.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/inputs/Tiff.h"

namespace zampdf {
namespace {

using testing::TiffPagePlan;

std::vector<uint8_t> RawStrip(const std::string& path, tdir_t directory) {
    std::vector<uint8_t> bytes;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return bytes;
    if (TIFFSetDirectory(tiff, directory)) {
        bytes.resize(static_cast<size_t>(TIFFGetStrileByteCount(tiff, 0)));
        if (TIFFReadRawStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0) bytes.clear();
    }
    TIFFClose(tiff);
    return bytes;
}

// Pixels of the given row size: a pattern that differs from row to row.
std::vector<uint8_t> Pattern(size_t rowBytes, uint32_t height, uint32_t salt = 0) {
    std::vector<uint8_t> pixels(rowBytes * height);
    for (uint32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x) pixels[rowBytes * y + x] = static_cast<uint8_t>(x * 3 + y * 11 + salt + (x * y) / 7);
    return pixels;
}

TiffPagePlan Bilevel(uint32_t width, uint32_t height, uint16_t compression, uint16_t photometric) {
    TiffPagePlan plan;
    plan.width = width;
    plan.height = height;
    plan.bitsPerSample = 1;
    plan.compression = compression;
    plan.photometric = photometric;
    plan.resolution = 200;
    plan.pixels = Pattern((width + 7) / 8, height);
    return plan;
}

class TiffInput : public ::testing::Test {
protected:
    // Writes the pages and probes the file.
    Status probe(const std::vector<TiffPagePlan>& plans, PageList* pages) {
        m_path = m_dir.file("in.tif");
        if (!testing::WriteTiff(m_path, plans)) return Status::inputError("libtiff refused the test file");
        std::vector<std::string> warnings;
        return ProbeTiff(m_path, pages, &warnings);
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

TEST_F(TiffInput, PassThroughIsTheStripByteForByte) {
    struct Case {
        const char* name;
        TiffPagePlan plan;
        int32_t compression;
    };
    TiffPagePlan g3 = Bilevel(300, 80, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE);
    g3.group3Options = GROUP3OPT_FILLBITS;
    TiffPagePlan rgbLzw;
    rgbLzw.width = 50;
    rgbLzw.height = 30;
    rgbLzw.samplesPerPixel = 3;
    rgbLzw.photometric = PHOTOMETRIC_RGB;
    rgbLzw.compression = COMPRESSION_LZW;
    rgbLzw.pixels = Pattern(150, 30);
    TiffPagePlan grayDeflate;
    grayDeflate.width = 64;
    grayDeflate.height = 40;
    grayDeflate.compression = COMPRESSION_ADOBE_DEFLATE;
    grayDeflate.pixels = Pattern(64, 40);
    TiffPagePlan gray1Lzw = Bilevel(70, 20, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK);
    TiffPagePlan palette4 = grayDeflate;
    palette4.bitsPerSample = 4;
    palette4.photometric = PHOTOMETRIC_PALETTE;
    palette4.compression = COMPRESSION_LZW;
    palette4.pixels = Pattern(32, 40);
    for (int i = 0; i < 16; ++i) palette4.colourMap.push_back(static_cast<uint16_t>(i * 0x1111));
    for (int i = 0; i < 16; ++i) palette4.colourMap.push_back(static_cast<uint16_t>(0xFFFF - i * 0x1111));
    for (int i = 0; i < 16; ++i) palette4.colourMap.push_back(0x8000);
    const Case cases[] = {
        {"g4", Bilevel(2550, 33, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE), kCompressionG4},
        {"g3 one-dimensional", g3, kCompressionG3},
        {"rgb lzw", rgbLzw, kCompressionLzw},
        {"gray deflate", grayDeflate, kCompressionFlate},
        {"1-bit min-is-black lzw", gray1Lzw, kCompressionLzw},
        {"4-bit palette lzw", palette4, kCompressionLzw},
    };
    for (const Case& c : cases) {
        PageList pages;
        ASSERT_TRUE(probe({c.plan}, &pages).ok()) << c.name;
        ASSERT_EQ(pages.size(), 1u);
        const PageTags& tags = pages[0]->tags();
        EXPECT_EQ(tags.compression, c.compression) << c.name << ": " << pages[0]->how();
        EXPECT_EQ(tags.width, static_cast<int32_t>(c.plan.width)) << c.name;
        EXPECT_EQ(tags.height, static_cast<int32_t>(c.plan.height)) << c.name;
        EXPECT_EQ(tags.bitsPerSample, c.plan.bitsPerSample) << c.name;
        EXPECT_EQ(tags.samplesPerPixel, c.plan.samplesPerPixel) << c.name;
        EXPECT_EQ(tags.photometric, c.plan.photometric) << c.name;
        Status status;
        std::vector<uint8_t> stream = testing::StreamOf(*pages[0], &status);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(stream, RawStrip(m_path, 0)) << c.name;
        EXPECT_FALSE(stream.empty());
        if (c.plan.photometric == PHOTOMETRIC_PALETTE) {
            ASSERT_EQ(tags.palette.size(), 48u);
            EXPECT_EQ(tags.palette[3 * 5], 0x55);
            EXPECT_EQ(tags.palette[3 * 5 + 1], 0xAA);
            EXPECT_EQ(tags.palette[3 * 5 + 2], 0x80);
        }
    }
}

TEST_F(TiffInput, PagesTheFilterCannotReadAreReencodedToTheSamePixels) {
    struct Case {
        const char* name;
        TiffPagePlan plan;
        int32_t compression;
    };
    TiffPagePlan predictor;
    predictor.width = 40;
    predictor.height = 25;
    predictor.samplesPerPixel = 3;
    predictor.photometric = PHOTOMETRIC_RGB;
    predictor.compression = COMPRESSION_LZW;
    predictor.predictor = 2;
    predictor.rowsPerStrip = 8;  // one strip would pass through with its predictor
    predictor.pixels = Pattern(120, 25);
    TiffPagePlan strips = Bilevel(640, 90, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    strips.rowsPerStrip = 16;
    TiffPagePlan g3TwoD = Bilevel(333, 40, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE);
    g3TwoD.group3Options = GROUP3OPT_2DENCODING;
    TiffPagePlan reversed = Bilevel(200, 30, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    reversed.fillOrder = FILLORDER_LSB2MSB;
    TiffPagePlan tiled = predictor;
    tiled.predictor = 1;
    tiled.rowsPerStrip = 0;
    tiled.compression = COMPRESSION_ADOBE_DEFLATE;
    tiled.width = 70;
    tiled.height = 35;
    tiled.tileSize = 32;
    tiled.pixels = Pattern(210, 35);
    TiffPagePlan planes = tiled;
    planes.tileSize = 0;
    planes.rowsPerStrip = 8;
    planes.planarConfig = PLANARCONFIG_SEPARATE;
    TiffPagePlan packbits;
    packbits.width = 33;
    packbits.height = 9;
    packbits.compression = COMPRESSION_PACKBITS;
    packbits.pixels = Pattern(33, 9);
    const Case cases[] = {
        {"lzw with a predictor in several strips", predictor, kCompressionFlate},
        {"g4 in several strips", strips, kCompressionG4},
        {"two-dimensional g3", g3TwoD, kCompressionG4},
        {"g4 in reverse fill order", reversed, kCompressionG4},
        {"tiled rgb", tiled, kCompressionFlate},
        {"rgb planes stored apart", planes, kCompressionFlate},
        {"packbits gray", packbits, kCompressionFlate},
    };
    for (const Case& c : cases) {
        PageList pages;
        ASSERT_TRUE(probe({c.plan}, &pages).ok()) << c.name;
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->tags().compression, c.compression) << c.name;
        std::vector<uint8_t> rows = decode(*pages[0]);
        // Bilevel TIFFs here are min-is-white; the decoded rows use 1 for white.
        std::vector<uint8_t> expected = c.plan.pixels;
        if (c.plan.bitsPerSample == 1) {
            for (uint8_t& byte : expected) byte = static_cast<uint8_t>(~byte);
            testing::ClearPadding(&expected, c.plan.width);
            testing::ClearPadding(&rows, c.plan.width);
        }
        EXPECT_EQ(rows, expected) << c.name;
    }
}

TEST_F(TiffInput, MinIsBlackG4IsReencodedWithItsColoursKept) {
    TiffPagePlan plan = Bilevel(123, 45, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK);
    PageList pages;
    ASSERT_TRUE(probe({plan}, &pages).ok());
    ASSERT_EQ(pages[0]->tags().compression, kCompressionG4);
    EXPECT_EQ(pages[0]->tags().photometric, kPhotometricMinIsWhite);
    std::vector<uint8_t> rows = decode(*pages[0]);
    ASSERT_EQ(rows.size(), plan.pixels.size());
    // Min-is-black: a 1 is white, as in the Bilevel layout. Compare the image bits only.
    for (uint32_t y = 0; y < 45; ++y)
        for (uint32_t x = 0; x < 123; ++x) {
            size_t at = 16 * y + x / 8;
            uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
            ASSERT_EQ(rows[at] & bit, plan.pixels[at] & bit) << x << "," << y;
        }
}

TEST_F(TiffInput, EveryPageOfAMultiPageFileWithItsResolutionAndOrientation) {
    TiffPagePlan first = Bilevel(100, 50, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    first.orientation = 6;
    first.resolution = 118.11f;
    first.resolutionUnit = RESUNIT_CENTIMETER;
    TiffPagePlan second;
    second.width = 20;
    second.height = 10;
    second.compression = COMPRESSION_NONE;
    second.pixels = Pattern(20, 10);
    TiffPagePlan third = Bilevel(64, 64, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE);
    third.resolution = 72;
    PageList pages;
    ASSERT_TRUE(probe({first, second, third}, &pages).ok());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->tags().orientation, 6);
    EXPECT_EQ(pages[0]->tags().resolution, 300);
    EXPECT_EQ(pages[1]->tags().resolution, 0) << "no resolution: the command's --dpi applies";
    EXPECT_EQ(pages[2]->tags().resolution, 72);
    EXPECT_NE(pages[1]->name().find("page 2"), std::string::npos);
    // Read out of order and twice: each page still decodes to its own pixels.
    EXPECT_EQ(decode(*pages[1]), second.pixels);
    std::vector<uint8_t> inverted = third.pixels;
    for (uint8_t& byte : inverted) byte = static_cast<uint8_t>(~byte);
    EXPECT_EQ(decode(*pages[2]), inverted);
    EXPECT_EQ(decode(*pages[1]), second.pixels);
}

TEST_F(TiffInput, ConversionsThatOnlyTheSamplesCanProve) {
    TiffPagePlan exact;
    exact.width = 4;
    exact.height = 2;
    exact.bitsPerSample = 16;
    const uint16_t values[8] = {0, 257, 514, 65535, 257 * 100, 257 * 200, 257 * 7, 257 * 9};
    exact.pixels.assign(reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + 16);
    PageList pages;
    ASSERT_TRUE(probe({exact}, &pages).ok());
    EXPECT_TRUE(pages[0]->check().ok());
    EXPECT_EQ(decode(*pages[0]), (std::vector<uint8_t>{0, 1, 2, 255, 100, 200, 7, 9}));

    TiffPagePlan inexact = exact;
    const uint16_t close[8] = {0, 257, 514, 65535, 257 * 100, 257 * 200 + 1, 0, 0};
    inexact.pixels.assign(reinterpret_cast<const uint8_t*>(close), reinterpret_cast<const uint8_t*>(close) + 16);
    pages.clear();
    ASSERT_TRUE(probe({inexact}, &pages).ok());
    Status status = pages[0]->check();
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("in.tif"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("16-bit"), std::string::npos) << status.message();

    TiffPagePlan rgba;
    rgba.width = 2;
    rgba.height = 1;
    rgba.samplesPerPixel = 4;
    rgba.extraSamples = 1;
    rgba.photometric = PHOTOMETRIC_RGB;
    rgba.pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    pages.clear();
    ASSERT_TRUE(probe({rgba}, &pages).ok());
    EXPECT_TRUE(pages[0]->check().ok());
    EXPECT_EQ(decode(*pages[0]), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    rgba.pixels[7] = 0;
    pages.clear();
    ASSERT_TRUE(probe({rgba}, &pages).ok());
    EXPECT_FALSE(pages[0]->check().ok());
}

TEST_F(TiffInput, WhatCannotBeCarriedIsRefusedAtProbe) {
    TiffPagePlan cmyk;
    cmyk.width = 4;
    cmyk.height = 4;
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.pixels = Pattern(16, 4);
    PageList pages;
    Status status = probe({cmyk}, &pages);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("CMYK"), std::string::npos);
    EXPECT_NE(status.message().find("in.tif"), std::string::npos);

    TiffPagePlan twelve;
    twelve.width = 4;
    twelve.height = 4;
    twelve.bitsPerSample = 12;
    twelve.pixels = Pattern(6, 4);
    pages.clear();
    EXPECT_FALSE(probe({twelve}, &pages).ok());
    EXPECT_TRUE(pages.empty());
}

TEST(TiffPassThrough, LzwAndDeflateStripsMustStartAsPdfFiltersRead) {
    TiffDirectory d;
    d.width = 10;
    d.height = 10;
    d.bitsPerSample = 8;
    d.photometric = PHOTOMETRIC_MINISBLACK;
    d.strips = 1;
    d.stripOffset = 8;
    d.stripByteCount = 100;
    d.stripStartKnown = true;
    std::string why;
    d.compression = COMPRESSION_LZW;
    d.stripStart[0] = 0x80;
    EXPECT_EQ(TiffPassThroughCompression(d, 1000, &why), kCompressionLzw);
    d.stripStart[0] = 0x00;
    d.stripStart[1] = 0x01;
    EXPECT_EQ(TiffPassThroughCompression(d, 1000, &why), 0);
    EXPECT_EQ(why, "old-style LZW");
    d.compression = COMPRESSION_ADOBE_DEFLATE;
    d.stripStart[0] = 0x78;
    d.stripStart[1] = 0x9C;
    EXPECT_EQ(TiffPassThroughCompression(d, 1000, &why), kCompressionFlate);
    d.stripStart[1] = 0x9D;
    EXPECT_EQ(TiffPassThroughCompression(d, 1000, &why), 0);
    d.stripStart[1] = 0x9C;
    EXPECT_EQ(TiffPassThroughCompression(d, 107, &why), 0) << "a strip running past the end of the file";
    d.bitsPerSample = 2;
    EXPECT_EQ(TiffPassThroughCompression(d, 1000, &why), 0) << "no 2-bit template";
}

TEST(TiffInputFile, DamagedFilesFailWithTheirName) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("bad.tif"), {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    PageList pages;
    std::vector<std::string> warnings;
    Status status = ProbeTiff(dir.file("bad.tif"), &pages, &warnings);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("bad.tif"), std::string::npos);
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// The reads of probing, checking and streaming every page of a file of `count` decoded pages.
uint64_t ReadsForPages(int count, const testing::TempDir& dir) {
    std::vector<TiffPagePlan> plans(count);
    for (TiffPagePlan& plan : plans) {
        plan.width = 16;
        plan.height = 8;
        plan.rowsPerStrip = 2;  // several strips: decoded, not passed through
        plan.compression = COMPRESSION_LZW;
        plan.pixels = Pattern(16, 8);
    }
    const std::string path = dir.file("pages" + std::to_string(count) + ".tif");
    EXPECT_TRUE(testing::WriteTiff(path, plans));
    const uint64_t before = testing::ReadCalls();
    PageList pages;
    std::vector<std::string> warnings;
    Status status = ProbeTiff(path, &pages, &warnings);
    EXPECT_TRUE(status.ok()) << status.message();
    for (auto& page : pages) {
        EXPECT_TRUE(page->check().ok());
        MemorySink sink;
        status = page->stream(sink);
        EXPECT_TRUE(status.ok()) << status.message();
    }
    EXPECT_EQ(pages.size(), static_cast<size_t>(count));
    return testing::ReadCalls() - before;
}

TEST(TiffInputFile, DirectoriesAreReadInOrderNotFromTheFirstForEveryPage) {
    // A lookup from the first directory for every page makes the reads grow with the square of
    // the page count; read in order, three times the pages take about three times the reads.
    testing::TempDir dir;
    const uint64_t few = ReadsForPages(40, dir);
    const uint64_t many = ReadsForPages(120, dir);
    ASSERT_GT(few, 40u);
    EXPECT_LT(many, few * 4) << few << " reads for 40 pages, " << many << " for 120";
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// Overwrites 200 bytes in the middle of the first strip with seeded noise.
void Damage(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0), count = TIFFGetStrileByteCount(tiff, 0);
    TIFFClose(tiff);
    ASSERT_GT(count, 400u);
    std::vector<uint8_t> bytes = testing::ReadFile(path);
    sampledata::SeededSequence noise(2024);
    for (size_t i = 0; i < 200; ++i) bytes[offset + count / 2 + i] = static_cast<uint8_t>(noise.next() >> 16);
    testing::WriteFile(path, bytes);
}

TEST(TiffPassThrough, DamagedStripsAreRefusedBeforeAnythingIsWritten) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        uint16_t compression;
        bool bilevel;
        const char* message;
    };
    const Case cases[] = {
        {"g4", COMPRESSION_CCITTFAX4, true, "its CCITT G4 strip is damaged at row "},
        {"g3", COMPRESSION_CCITTFAX3, true, "its CCITT G3 strip is damaged at row "},
        {"lzw", COMPRESSION_LZW, false, "its LZW strip is damaged at row "},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, false, "its Deflate strip is damaged"},
    };
    for (const Case& c : cases) {
        TiffPagePlan plan;
        plan.compression = c.compression;
        if (c.bilevel) {
            plan = Bilevel(800, 600, c.compression, PHOTOMETRIC_MINISWHITE);
            // Noise-like rows, so that the strip is long and every part of it matters.
            for (size_t i = 0; i < plan.pixels.size(); ++i) plan.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        } else {
            plan.width = 200;
            plan.height = 100;
            plan.compression = c.compression;
            plan.pixels.resize(200 * 100);
            for (size_t i = 0; i < plan.pixels.size(); ++i) plan.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
        }
        const std::string path = dir.file(std::string(c.name) + ".tif");
        ASSERT_TRUE(testing::WriteTiff(path, {plan})) << c.name;
        PageList pages;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok()) << c.name;
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_NE(pages[0]->how().find("passed through"), std::string::npos) << c.name << ": " << pages[0]->how();
        EXPECT_TRUE(pages[0]->verify().ok()) << c.name << ": " << pages[0]->verify().message();
        Damage(path);
        pages.clear();
        ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok()) << c.name;
        Status status = pages[0]->verify();
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_EQ(status.message().find(path + ": " + c.message), 0u) << status.message();
        EXPECT_NE(status.message().find("--no-verify"), std::string::npos) << status.message();
    }
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

TEST(TiffInputFile, ReducedResolutionCopiesAreSkipped) {
    testing::TempDir dir;
    TiffPagePlan page = Bilevel(64, 32, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    TiffPagePlan thumbnail = Bilevel(16, 8, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    thumbnail.subfileType = FILETYPE_REDUCEDIMAGE;
    TiffPagePlan second = Bilevel(48, 24, COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE);
    const std::string path = dir.file("thumbs.tif");
    ASSERT_TRUE(testing::WriteTiff(path, {thumbnail, page, thumbnail, second}));
    PageList pages;
    std::vector<std::string> warnings, notes;
    ASSERT_TRUE(ProbeTiff(path, &pages, &warnings, &notes).ok());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->tags().width, 64);
    EXPECT_EQ(pages[1]->tags().width, 48);
    EXPECT_EQ(pages[1]->name(), path + " page 4");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         path + " page 1 is a reduced-resolution copy of another page (NewSubfileType 1): skipped",
                         path + " page 3 is a reduced-resolution copy of another page (NewSubfileType 1): skipped"}));
    for (auto& p : pages) EXPECT_TRUE(p->verify().ok() && p->check().ok());
    // A file of thumbnails only has no page.
    ASSERT_TRUE(testing::WriteTiff(path, {thumbnail}));
    pages.clear();
    EXPECT_FALSE(ProbeTiff(path, &pages, &warnings, &notes).ok());
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

TEST(TiffPassThrough, HorizontallyPredictedStripsPassThroughWithTheirPredictor) {
    testing::TempDir dir;
    struct Case {
        const char* name;
        uint16_t compression;
        uint16_t samples;
        uint16_t bits;
        int32_t expectedCompression;  // 0: decoded and encoded again
    };
    const Case cases[] = {
        {"rgb lzw", COMPRESSION_LZW, 3, 8, kCompressionLzw},
        {"gray deflate", COMPRESSION_ADOBE_DEFLATE, 1, 8, kCompressionFlate},
        {"rgb deflate", COMPRESSION_ADOBE_DEFLATE, 3, 8, kCompressionFlate},
    };
    for (const Case& c : cases) {
        TiffPagePlan plan;
        plan.width = 50;
        plan.height = 20;
        plan.samplesPerPixel = c.samples;
        plan.bitsPerSample = c.bits;
        plan.photometric = c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        plan.compression = c.compression;
        plan.predictor = PREDICTOR_HORIZONTAL;
        plan.pixels = Pattern(50 * c.samples, 20);
        const std::string path = dir.file("p.tif");
        ASSERT_TRUE(testing::WriteTiff(path, {plan}));
        PageList pages;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok()) << c.name;
        const PageTags& tags = pages[0]->tags();
        EXPECT_EQ(tags.compression, c.expectedCompression) << c.name;
        EXPECT_EQ(tags.predictor, kPredictorHorizontal) << c.name;
        EXPECT_TRUE(pages[0]->verify().ok()) << c.name;
        Status status;
        EXPECT_EQ(testing::StreamOf(*pages[0], &status), RawStrip(path, 0)) << c.name;
        if (c.expectedCompression == kCompressionFlate) {
            EXPECT_EQ(testing::DecodedRows(*pages[0], dir.file("x.tif"), &status), plan.pixels) << c.name;
            EXPECT_TRUE(status.ok()) << status.message();
        }
    }
}

}  // namespace
}  // namespace zampdf
