// Inputs the fuzz targets of the tool's readers found faults with, kept as they were found.
// Some of their faults are undefined behaviour that only the sanitizer build of these tests reports.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/zampdf/inputs/Jpeg.h"
#include "tools/zampdf/inputs/Png.h"

namespace zampdf {
namespace {

TEST(ReaderFuzzFindings, JpegEmptySegmentBeforeTheFrame) {
    // APP0 segments whose length field is 2 (no body) around the frame header: the empty body
    // was copied into an empty buffer, whose data pointer is null.
    const std::vector<uint8_t> bytes = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x03, 0x00, 0x05,
        0x01, 0x01, 0x11, 0x00, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    MemoryReader reader(bytes.data(), bytes.size());
    JpegInfo info;
    Status status = ParseJpegHeader(reader, &info);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 3u);
    EXPECT_EQ(info.components, 1);
    EXPECT_FALSE(info.jfif);
    // An empty read succeeds anywhere, even at the end and over no bytes at all.
    MemoryReader empty(nullptr, 0);
    EXPECT_TRUE(empty.read(nullptr, 0));
    EXPECT_FALSE(empty.read(nullptr, 1));
}

void PutBigEndian32(std::vector<uint8_t>* bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>* bytes, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian32(bytes, static_cast<uint32_t>(data.size()));
    const size_t start = bytes->size();
    bytes->insert(bytes->end(), type, type + 4);
    bytes->insert(bytes->end(), data.begin(), data.end());
    PutBigEndian32(bytes, static_cast<uint32_t>(crc32(0, bytes->data() + start, static_cast<uInt>(bytes->size() - start))));
}

// A PNG file whose one IDAT chunk is empty: the header alone, no image data.
std::vector<uint8_t> PngWithAnEmptyIdat(uint32_t width, uint32_t height, uint8_t colourType) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(&header, width);
    PutBigEndian32(&header, height);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    PutChunk(&bytes, "IHDR", header);
    PutChunk(&bytes, "IDAT", {});
    PutChunk(&bytes, "IEND", {});
    return bytes;
}

TEST(ReaderFuzzFindings, PngWhoseImageDataChunksAreEmpty) {
    // Found as 40000 x 40000 RGB (too large for the fuzz target to verify): the image data passed
    // through was a stream of no bytes, and the driver leaves a page without data out of the
    // file, so `create --no-verify` wrote a file without the page and succeeded.
    testing::TempDir dir;
    const struct {
        uint32_t width, height;
        uint8_t colourType;
    } cases[] = {{16, 16, PNG_COLOR_TYPE_GRAY}, {40000, 40000, PNG_COLOR_TYPE_RGB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.file("empty.png");
        testing::WriteFile(path, PngWithAnEmptyIdat(c.width, c.height, c.colourType));
        PageList pages;
        ASSERT_TRUE(ProbePng(path, &pages).ok());
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_NE(pages[0]->how().find("passed through"), std::string::npos);
        Status status;
        EXPECT_TRUE(testing::StreamOf(*pages[0], &status).empty());
        EXPECT_FALSE(status.ok());
        EXPECT_NE(status.message().find("has no image data"), std::string::npos) << status.message();
        status = pages[0]->verify();
        EXPECT_NE(status.message().find("has no image data"), std::string::npos) << status.message();
    }

    // The command refuses the file and writes nothing, also when it verifies nothing.
    testing::WriteFile(dir.file("empty.png"), PngWithAnEmptyIdat(16, 16, PNG_COLOR_TYPE_GRAY));
    testing::PngPlan plan;
    plan.width = 16;
    plan.height = 16;
    plan.colourType = PNG_COLOR_TYPE_GRAY;
    plan.pixels.assign(16 * 16, 0x80);
    ASSERT_TRUE(testing::WritePng(dir.file("good.png"), plan));
    const std::string out = dir.file("out.pdf");
    testing::Outcome run = testing::RunTool("create --no-verify " + testing::Quote(out) + " " +
                                                testing::Quote(dir.file("good.png")) + " " +
                                                testing::Quote(dir.file("empty.png")) + " " +
                                                testing::Quote(dir.file("good.png")),
                                            dir);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("empty.png has no image data"), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(out).good());
}

}  // namespace
}  // namespace zampdf
