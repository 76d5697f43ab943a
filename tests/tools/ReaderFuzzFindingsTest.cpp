// Inputs the fuzz targets of the tool's readers found faults with, kept as they were found.
// Their faults are undefined behaviour that the sanitizer build of these tests reports.
#include <gtest/gtest.h>

#include "tools/zampdf/Jpeg.h"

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
    EXPECT_TRUE(empty.Read(nullptr, 0));
    EXPECT_FALSE(empty.Read(nullptr, 1));
}

}  // namespace
}  // namespace zampdf
