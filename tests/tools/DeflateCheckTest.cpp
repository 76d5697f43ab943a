// The checks of zlib data passed through (a PNG's image data, a TIFF's Deflate strip): zlib's
// verdict, rows too few or of an unknown filter type refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "testkit/ZlibData.h"
#include "ToolTestSupport.h"
#include "tools/zampdf/checks/DeflateCheck.h"
#include "tools/zampdf/inputs/InputFile.h"
#include "tools/zampdf/inputs/Png.h"

namespace zampdf {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(Bytes* out, const char* type, const Bytes& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(out->size() - start))));
}

// An 8-bit gray PNG whose image data is `stream`, in IDAT chunks of at most `piece` bytes.
Bytes PngFile(uint32_t width, uint32_t height, const Bytes& stream, size_t piece) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(&header, width);
    Put32(&header, height);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    Chunk(&file, "IHDR", header);
    for (size_t at = 0; at < stream.size(); at += piece)
        Chunk(&file, "IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + piece)));
    if (stream.empty()) Chunk(&file, "IDAT", {});
    Chunk(&file, "IEND", {});
    return file;
}

// Rows led by filter types 0 to 4, of seeded bytes that compress somewhat (a few values).
Bytes Rows(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(static_cast<uint8_t>(random() % 5));
        for (uint32_t x = 0; x < width; ++x) rows.push_back(static_cast<uint8_t>((random() % 6) * 40));
    }
    return rows;
}

// zlib's deflate at a level and strategy (Z_FIXED: fixed-code blocks only; level 0: stored).
Bytes Deflate(const Bytes& data, int level, int strategy) { return zlibdata::ZlibBytes(data, level, strategy); }

// zlib's framing around raw deflate blocks: the header of a 32 KiB window, the blocks, and the
// Adler-32 of what they make.
Bytes ZlibFramed(const Bytes& blocks, const Bytes& made) {
    Bytes stream = {0x78, 0x01};
    stream.insert(stream.end(), blocks.begin(), blocks.end());
    Put32(&stream, static_cast<uint32_t>(adler32(1, made.data(), static_cast<uInt>(made.size()))));
    return stream;
}

// A fixed-code block of a zero byte, the length symbol 286 at distance 1, and the block's end.
// RFC 1951 leaves symbol 286 undefined and zlib refuses it; a decoder that took it for a length
// of 258 would make 259 zero bytes.
Bytes UndefinedLengthSymbol() {
    uint32_t bits = 0;
    int count = 0;
    Bytes out;
    auto put = [&](uint32_t value, int width) {   // Huffman codes go in from their first bit
        for (int i = width - 1; i >= 0; --i) {
            bits |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(static_cast<uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(1, 1);            // BFINAL
    put(0b10, 2);         // BTYPE 01 (fixed codes), least significant bit first
    put(0x30, 8);         // literal 0
    put(0xC0 + 6, 8);     // symbol 286
    put(0, 5);            // distance code 0: distance 1
    put(0, 7);            // end of block
    if (count) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

// Streams zlib refuses are refused, whatever another inflater would make of them: what the checks
// let through must inflate in the readers of the PDF.
TEST(DeflateChecks, StreamsZlibRefusesAreRefused) {
    const Bytes made(259, 0);
    const Bytes stream = ZlibFramed(UndefinedLengthSymbol(), made);
    Bytes out(made.size() + 16);
    uLongf outSize = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(out.data(), &outSize, stream.data(), static_cast<uLong>(stream.size())), Z_DATA_ERROR);

    testing::TempDir dir;
    // As the image data of a 36 x 7 gray PNG: 7 rows of a filter byte and 36 samples.
    const std::string png = dir.file("undefined.png");
    testing::WriteFile(png, PngFile(36, 7, stream, 1000));
    PageList pages;
    ASSERT_TRUE(ProbePng(png, &pages).ok());
    const Status pngVerdict = pages[0]->verify();
    EXPECT_FALSE(pngVerdict.ok());

    // As a TIFF strip between other bytes of the file, wanted for the 259 bytes.
    const std::string strip = dir.file("strip.bin");
    Bytes file(13, 0xEE);
    file.insert(file.end(), stream.begin(), stream.end());
    file.insert(file.end(), 29, 0x11);
    testing::WriteFile(strip, file);
    InputFile input(strip);
    const Status stripVerdict = VerifyDeflateData(input, 13, stream.size(), made.size());
    EXPECT_FALSE(stripVerdict.ok());
    EXPECT_NE(stripVerdict.message().find("invalid literal/length code"), std::string::npos) << stripVerdict.message();
}

// Streams that end before the rows or run past them, a row of an unknown filter type: refused or
// accepted as the PNG check has it.
TEST(DeflateChecks, PngDataOfTooFewOrTooManyRowsOrAnUnknownFilterIsToldAsSuch) {
    testing::TempDir dir;
    const std::string path = dir.file("rows.png");
    const uint32_t width = 50, height = 30;
    struct Case {
        const char* name;
        uint32_t rowsMade;
        int badFilterRow;  // -1: none
        bool accepted;
    };
    const Case cases[] = {
        {"exactly the rows", height, -1, true},
        {"a row more than the image has", height + 1, -1, true},
        {"a row fewer", height - 1, -1, false},
        {"an unknown filter type in the first row", height, 0, false},
        {"an unknown filter type in the last row", height, static_cast<int>(height - 1), false},
    };
    for (const Case& c : cases) {
        Bytes rows = Rows(width, c.rowsMade, 7);
        if (c.badFilterRow >= 0) rows[static_cast<size_t>(c.badFilterRow) * (width + 1)] = 5;
        testing::WriteFile(path, PngFile(width, height, Deflate(rows, 6, Z_DEFAULT_STRATEGY), 100));
        PageList pages;
        ASSERT_TRUE(ProbePng(path, &pages).ok()) << c.name;
        const Status verdict = pages[0]->verify();
        EXPECT_EQ(verdict.ok(), c.accepted) << c.name << ": " << verdict.message();
    }
}

}  // namespace
}  // namespace zampdf
