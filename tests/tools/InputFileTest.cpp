// TIFF inputs read through a descriptor shared by a file's pages and through libtiff over our own
// read procedures: a multi-page file is opened once for probing, checking and copying, a run over
// many files holds only a few descriptors however far the checks run ahead, a directory costs a
// read or two, and libtiff sees through those procedures what it sees reading the file itself.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/inputs/InputFile.h"
#include "tools/zampdf/inputs/Inputs.h"
#include "tools/zampdf/inputs/Tiff.h"
#include "tools/zampdf/inputs/TiffSupport.h"

namespace zampdf {
namespace {

using testing::TiffPagePlan;

// A one-strip Group 4 page with a pattern of its own.
TiffPagePlan FaxPage(uint32_t width, uint32_t height, uint32_t salt) {
    TiffPagePlan plan;
    plan.width = width;
    plan.height = height;
    plan.bitsPerSample = 1;
    plan.photometric = PHOTOMETRIC_MINISWHITE;
    plan.compression = COMPRESSION_CCITTFAX4;
    plan.resolution = 200;
    const size_t rowBytes = (width + 7) / 8;
    plan.pixels.assign(rowBytes * height, 0);
    for (size_t i = 0; i < plan.pixels.size(); ++i)
        plan.pixels[i] = static_cast<uint8_t>((i * 7 + salt * 5 + i / rowBytes) % 11 == 0 ? 0x3C : 0x00);
    return plan;
}

// The first strip of each directory, as libtiff reads it from the file itself.
std::vector<std::vector<uint8_t>> RawStrips(const std::string& path) {
    std::vector<std::vector<uint8_t>> strips;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return strips;
    do {
        std::vector<uint8_t> bytes(static_cast<size_t>(TIFFGetStrileByteCount(tiff, 0)));
        if (TIFFReadRawStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0) bytes.clear();
        strips.push_back(bytes);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return strips;
}

TEST(InputFiles, AMultiPageTiffIsReadThroughOneDescriptor) {
    testing::TempDir dir;
    std::vector<TiffPagePlan> plans;
    for (uint32_t p = 0; p < 30; ++p) plans.push_back(FaxPage(120 + p, 40, p));
    const std::string path = dir.file("fax.tif");
    ASSERT_TRUE(testing::WriteTiff(path, plans));
    const std::vector<std::vector<uint8_t>> strips = RawStrips(path);
    ASSERT_EQ(strips.size(), plans.size());

    const size_t before = InputFile::openDescriptors();
    PageList pages;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok());
    ASSERT_EQ(pages.size(), plans.size());
    // Kept open for the pages to come, and only the one.
    EXPECT_EQ(InputFile::openDescriptors(), before + 1);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i]->verifiesOnAnyThread());
        EXPECT_TRUE(pages[i]->verify().ok()) << i;
        Status status;
        EXPECT_EQ(testing::StreamOf(*pages[i], &status), strips[i]) << i;
        EXPECT_TRUE(status.ok()) << status.message();
        // Closed once the last page is copied.
        EXPECT_EQ(InputFile::openDescriptors(), before + (i + 1 < pages.size() ? 1 : 0)) << i;
    }
    // A page read again after that opens the file again.
    Status status;
    EXPECT_EQ(testing::StreamOf(*pages[3], &status), strips[3]);
    EXPECT_TRUE(pages[3]->verify().ok());
    EXPECT_EQ(InputFile::openDescriptors(), before);
}

TEST(InputFiles, ManyInputsHoldOnlyAFewDescriptors) {
    testing::TempDir dir;
    const size_t files = 3 * InputFile::kIdleDescriptors + 5;
    std::vector<std::string> paths;
    for (size_t f = 0; f < files; ++f) {
        paths.push_back(dir.file("in" + std::to_string(f) + ".tif"));
        // Every third file has two pages.
        std::vector<TiffPagePlan> plans = {FaxPage(64, 16, static_cast<uint32_t>(f))};
        if (f % 3 == 0) plans.push_back(FaxPage(80, 20, static_cast<uint32_t>(f) + 1));
        ASSERT_TRUE(testing::WriteTiff(paths.back(), plans));
    }
    const size_t before = InputFile::openDescriptors();
    PageList pages;
    std::vector<std::string> warnings;
    std::vector<std::vector<uint8_t>> strips;
    for (const std::string& path : paths) {
        ASSERT_TRUE(ProbeInput(path, [&pages](std::unique_ptr<PageSource> page) { pages.push_back(std::move(page)); },
                               &warnings)
                        .ok());
        for (auto& strip : RawStrips(path)) strips.push_back(strip);
        EXPECT_LE(InputFile::openDescriptors(), before + InputFile::kIdleDescriptors);
    }
    ASSERT_EQ(pages.size(), strips.size());
    // Checked far ahead of the copying, as the workers may.
    for (auto& page : pages) {
        EXPECT_TRUE(page->verify().ok()) << page->name();
        EXPECT_LE(InputFile::openDescriptors(), before + InputFile::kIdleDescriptors);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        Status status;
        EXPECT_EQ(testing::StreamOf(*pages[i], &status), strips[i]) << pages[i]->name();
        EXPECT_LE(InputFile::openDescriptors(), before + InputFile::kIdleDescriptors);
    }
    EXPECT_EQ(InputFile::openDescriptors(), before);
}

TEST(InputFiles, ADirectoryCostsAReadOrTwo) {
    testing::TempDir dir;
    // Pages of seeded noise, whose strips of some 8 KB keep the directories apart.
    std::vector<TiffPagePlan> plans;
    for (uint32_t p = 0; p < 60; ++p) {
        plans.push_back(FaxPage(1000, 60, p));
        plans.back().pixels = sampledata::SeededBytes(plans.back().pixels.size(), 77 + p);
    }
    const std::string path = dir.file("fax.tif");
    ASSERT_TRUE(testing::WriteTiff(path, plans));
    const uint64_t start = testing::ReadCalls();
    PageList pages;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ProbeTiff(path, &pages, &warnings).ok());
    const uint64_t probing = testing::ReadCalls() - start;
    ASSERT_EQ(pages.size(), plans.size());
    // libtiff counts the directories, then reads each: two reads a directory, a few to start.
    EXPECT_LE(probing, 2 * plans.size() + 8) << probing << " reads for " << plans.size() << " directories";
    EXPECT_GE(probing, plans.size());
}

// libtiff reads through our procedures what it reads from the file itself: the tags and strips
// of every directory, for layouts whose directories and strips lie in one block or across
// several, and for a file cut short.
TEST(InputFiles, LibtiffReadsTheSameThroughTheSharedDescriptor) {
    testing::TempDir dir;
    std::vector<TiffPagePlan> plans;
    plans.push_back(FaxPage(1728, 300, 1));
    TiffPagePlan gray;
    gray.width = 300;
    gray.height = 70;
    gray.compression = COMPRESSION_LZW;
    gray.rowsPerStrip = 3;  // a StripOffsets array of its own
    gray.pixels.resize(300 * 70);
    for (size_t i = 0; i < gray.pixels.size(); ++i) gray.pixels[i] = static_cast<uint8_t>(i * 13 + i / 300);
    plans.push_back(gray);
    TiffPagePlan raw = gray;
    raw.compression = COMPRESSION_NONE;
    raw.rowsPerStrip = 0;  // one strip of 21,000 bytes, read past the block
    plans.push_back(raw);
    TiffPagePlan tiled = gray;
    tiled.width = 64;
    tiled.height = 64;
    tiled.tileSize = 16;
    tiled.pixels.resize(64 * 64);
    plans.push_back(tiled);
    for (uint32_t p = 0; p < 5; ++p) plans.push_back(FaxPage(40 + p, 8, p));
    const std::string path = dir.file("mixed.tif");
    ASSERT_TRUE(testing::WriteTiff(path, plans));
    const std::vector<uint8_t> whole = testing::ReadFile(path);

    auto describe = [](TIFF* tiff) {
        std::vector<std::string> directories;
        do {
            uint32_t width = 0, height = 0;
            uint16_t compression = 0;
            TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
            TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
            std::string text = std::to_string(width) + "x" + std::to_string(height) + " c" + std::to_string(compression);
            const uint32_t chunks = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
            for (uint32_t c = 0; c < chunks; ++c) {
                std::vector<uint8_t> bytes(static_cast<size_t>(TIFFGetStrileByteCount(tiff, c)));
                const tmsize_t got = TIFFIsTiled(tiff)
                                         ? TIFFReadRawTile(tiff, c, bytes.data(), static_cast<tmsize_t>(bytes.size()))
                                         : TIFFReadRawStrip(tiff, c, bytes.data(), static_cast<tmsize_t>(bytes.size()));
                uint32_t sum = 0;
                for (size_t i = 0; i < bytes.size() && got > 0; ++i) sum = sum * 31 + bytes[i];
                text += " " + std::to_string(got) + ":" + std::to_string(sum);
            }
            directories.push_back(text);
        } while (TIFFReadDirectory(tiff));
        return directories;
    };
    // The whole file, then cut inside the strip of the first page, inside the third page's
    // strip and inside a later directory.
    for (size_t length : {whole.size(), size_t(600), whole.size() / 2, whole.size() - 40}) {
        const std::string cut = dir.file("cut.tif");
        testing::WriteFile(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
        InstallTiffHandlers();
        std::vector<std::string> theirs, ours;
        TIFF* own = TIFFOpen(cut.c_str(), "rm");
        if (own) {
            theirs = describe(own);
            TIFFClose(own);
        }
        TiffReading reading;
        const bool opened = reading.open(std::make_shared<InputFile>(cut));
        EXPECT_EQ(opened, own != nullptr) << length;
        if (opened) ours = describe(reading.tiff());
        EXPECT_EQ(ours, theirs) << length;
        if (length == whole.size()) {
            EXPECT_EQ(ours.size(), plans.size());
        }
        TakeTiffError("");
    }
}

}  // namespace
}  // namespace zampdf
