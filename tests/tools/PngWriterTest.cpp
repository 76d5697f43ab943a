// PNG chunks as extract writes them: the check value after each chunk is the CRC-32 of its type
// and data (zlib's crc32 is the reference), for data of every length class a carry-less-multiply
// implementation treats apart (below, at and around its 16- and 64-byte blocks, long runs) and at
// every alignment; a file of such chunks reads back through libpng, which checks every value.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/zampdf/output/BufferedFile.h"
#include "tools/zampdf/output/PngWriter.h"

namespace zampdf {
namespace {

uint32_t Big32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 | at[3];
}

std::vector<uint8_t> Seeded(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

uint32_t ZlibCrc(const char* type, const uint8_t* data, size_t size) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // (zlib's crc32 of a null pointer is its starting value, whatever came before.)
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
}

const size_t kLengths[] = {0, 1, 3, 15, 16, 17, 31, 32, 63, 64, 65, 127, 128, 255, 1000, 4096, 65537, 300001};
const size_t kAlignments[] = {0, 1, 3, 7, 8, 13, 31};

TEST(PngChunks, FramedChunksCarryTheCrcOfTheirTypeAndData) {
    for (size_t length : kLengths) {
        for (size_t alignment : kAlignments) {
            SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(alignment));
            const std::vector<uint8_t> data = Seeded(length, static_cast<uint32_t>(length * 31 + alignment));
            std::vector<uint8_t> buffer(alignment + kPngChunkFrame + length, 0xA5);
            uint8_t* chunk = buffer.data() + alignment;
            if (length) std::memcpy(chunk + kPngChunkHead, data.data(), length);
            FramePngChunk(chunk, "IDAT", static_cast<uint32_t>(length));
            EXPECT_EQ(Big32(chunk), length);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk + 4), 4), "IDAT");
            EXPECT_EQ(Big32(chunk + kPngChunkHead + length), ZlibCrc("IDAT", data.data(), length));
            // The data and the bytes before the chunk are left as they were.
            EXPECT_EQ(std::vector<uint8_t>(chunk + kPngChunkHead, chunk + kPngChunkHead + length), data);
            for (size_t i = 0; i < alignment; ++i) EXPECT_EQ(buffer[i], 0xA5);
        }
    }
}

// A PNG of gray rows of seeded bytes, the IDAT chunks framed in place and written whole, then the
// file decoded by libpng.
TEST(PngChunks, FilesOfWrittenAndFramedChunksDecodeWithLibpngToTheirRows) {
    testing::TempDir dir;
    const uint32_t width = 301, height = 97;
    std::vector<uint8_t> raw;  // each row led by filter type 0
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::vector<uint8_t> row = Seeded(width, 1000 + y);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packedSize);

    for (size_t piece : {size_t{1}, size_t{17}, size_t{64}, size_t{4099}, packed.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        const std::string path = dir.file("rows-" + std::to_string(piece) + ".png");
        FileBuffer buffer(1 << 20);
        {
            BufferedFile file(buffer);
            ASSERT_TRUE(file.create(path, true).ok());
            PngImage image;
            image.width = width;
            image.height = height;
            ASSERT_TRUE(WritePngHead(file, image).ok());
            // Every other piece through WritePngChunk, the rest framed where it lies.
            size_t k = 0;
            for (size_t at = 0; at < packed.size(); at += piece, ++k) {
                const size_t size = std::min(piece, packed.size() - at);
                if (k % 2 == 0) {
                    ASSERT_TRUE(WritePngChunk(file, "IDAT", packed.data() + at, static_cast<uint32_t>(size)).ok());
                    continue;
                }
                uint8_t* room = nullptr;
                size_t roomSize = 0;
                ASSERT_TRUE(file.room(size + kPngChunkFrame, &room, &roomSize).ok());
                std::memcpy(room + kPngChunkHead, packed.data() + at, size);
                FramePngChunk(room, "IDAT", static_cast<uint32_t>(size));
                file.commit(size + kPngChunkFrame);
            }
            ASSERT_TRUE(WritePngEnd(file).ok());
            ASSERT_TRUE(file.close().ok());
        }
        png_image decoded;
        std::memset(&decoded, 0, sizeof decoded);
        decoded.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&decoded, path.c_str())) << decoded.message;
        decoded.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
        ASSERT_TRUE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) << decoded.message;
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        for (uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(pixels.data() + size_t{width} * y, raw.data() + size_t{width + 1} * y + 1, width), 0)
                << "row " << y;
    }
}

}  // namespace
}  // namespace zampdf
