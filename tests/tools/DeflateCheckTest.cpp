// The checks of zlib data passed through (a PNG's image data, a TIFF's Deflate strip) inflate a
// stream whole with libdeflate when the shared memory allows and in pieces with zlib otherwise:
// over seeded damaged streams (bytes overwritten, bits flipped, cuts, bytes put in, bytes after
// the end) both ways give the same verdict and the same message, and the sound streams among
// them and the broken ones are both there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
Bytes Deflate(const Bytes& data, int level, int strategy) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<uint8_t*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Every byte of the memory whole-stream checks share, held while it lives: checks then inflate
// in pieces.
class SharedMemoryTaken {
public:
    SharedMemoryTaken() {
        const uint64_t half = WholeInflate::kWholeInflateLimit / 2;
        for (uint64_t held = 0; held < WholeInflate::kWholeInflateMemory; held += 2 * half) {
            m_held.push_back(std::make_unique<WholeInflate>(half, half));
            EXPECT_TRUE(m_held.back()->ok());
        }
        EXPECT_FALSE(WholeInflate(1, 1).ok());
    }

private:
    std::vector<std::unique_ptr<WholeInflate>> m_held;
};

// The check run with the shared memory free (whole) and taken (in pieces): the same verdict and
// message both ways. The verdict of the whole way is returned.
Status CheckedBothWays(const std::function<Status()>& check, const std::string& label) {
    const Status whole = check();
    Status inPieces;
    {
        SharedMemoryTaken taken;
        inPieces = check();
    }
    EXPECT_EQ(whole.ok(), inPieces.ok()) << label << ": " << inPieces.message();
    EXPECT_EQ(whole.message(), inPieces.message()) << label;
    return whole;
}

Bytes Damaged(const Bytes& stream, std::mt19937& random, int kind) {
    Bytes damaged = stream;
    const size_t size = damaged.size();
    switch (kind) {
    case 0:  // bytes overwritten
        for (int i = 0; i < 1 + static_cast<int>(random() % 3); ++i) damaged[random() % size] = static_cast<uint8_t>(random());
        break;
    case 1:  // one bit flipped
        damaged[random() % size] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
    case 2:  // cut short
        damaged.resize(random() % size);
        break;
    case 3:  // bytes put in
        damaged.insert(damaged.begin() + static_cast<long>(random() % size), 1 + random() % 4, static_cast<uint8_t>(random()));
        break;
    case 4:  // bytes after the stream's end
        for (int i = 0; i < 1 + static_cast<int>(random() % 40); ++i) damaged.push_back(static_cast<uint8_t>(random()));
        break;
    default:  // the header's bytes, where the window size, the method and a preset dictionary are told
        damaged[random() % 2] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
    }
    return damaged;
}

struct Source {
    const char* name;
    int level;
    int strategy;
    uint32_t width;
    uint32_t height;
};

const Source kSources[] = {
    {"dynamic", 6, Z_DEFAULT_STRATEGY, 97, 61},
    {"fast", 1, Z_DEFAULT_STRATEGY, 300, 40},
    {"fixed codes", 6, Z_FIXED, 64, 50},
    {"runs", 9, Z_RLE, 128, 33},
    {"stored", 0, Z_DEFAULT_STRATEGY, 80, 20},
};

// Each source's stream and seeded damaged variants of it (the first the stream itself), checked
// by `check` both ways; sound and broken variants both among them.
void ForDamagedVariants(uint32_t seed, const std::function<Status(const Source&, const Bytes&, int)>& check) {
    std::mt19937 random(seed);
    std::map<std::string, int> tally;
    for (const Source& source : kSources) {
        const Bytes stream = Deflate(Rows(source.width, source.height, source.width), source.level, source.strategy);
        for (int variant = 0; variant < 120; ++variant) {
            const Bytes damaged = variant == 0 ? stream : Damaged(stream, random, variant % 6);
            const std::string label = std::string(source.name) + " variant " + std::to_string(variant);
            const Status whole = CheckedBothWays([&] { return check(source, damaged, variant); }, label);
            if (variant == 0) {
                EXPECT_TRUE(whole.ok()) << label << ": " << whole.message();
            }
            ++tally[whole.ok() ? "accepted" : "refused"];
        }
    }
    EXPECT_GT(tally["accepted"], 20);
    EXPECT_GT(tally["refused"], 200);
}

TEST(DeflateChecks, WholeStreamsAndStreamsInPiecesGiveTheSameVerdictOnDamagedPngData) {
    testing::TempDir dir;
    const std::string path = dir.file("damaged.png");
    ForDamagedVariants(20270102, [&](const Source& source, const Bytes& damaged, int variant) {
        testing::WriteFile(path, PngFile(source.width, source.height, damaged, 1 + (variant * 37) % 700));
        PageList pages;
        Status probed = ProbePng(path, &pages);
        EXPECT_TRUE(probed.ok()) << probed.message();
        return probed.ok() ? pages[0]->verify() : probed;
    });
}

// The stream as a TIFF strip between other bytes of the file, wanted mostly for exactly the bytes
// it makes; now and then for more (refused) or fewer (what follows them is not looked at).
TEST(DeflateChecks, WholeStreamsAndStreamsInPiecesGiveTheSameVerdictOnDamagedTiffStrips) {
    testing::TempDir dir;
    const std::string path = dir.file("strip.bin");
    ForDamagedVariants(1723, [&](const Source& source, const Bytes& damaged, int variant) {
        Bytes file(13, 0xEE);
        file.insert(file.end(), damaged.begin(), damaged.end());
        file.insert(file.end(), 29, 0x11);
        testing::WriteFile(path, file);
        InputFile input(path);
        const uint64_t made = uint64_t{source.width + 1} * source.height;
        const uint64_t wanted = variant % 7 == 3 ? made + source.width : variant % 7 == 5 ? made - source.width : made;
        return VerifyDeflateData(input, 13, damaged.size(), wanted);
    });
}

// Streams that end before the rows or run past them, a row of an unknown filter type: told the
// same both ways, and refused or accepted as zlib's inflating in pieces has it.
TEST(DeflateChecks, PngDataOfTooFewOrTooManyRowsOrAnUnknownFilterIsToldTheSameBothWays) {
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
        const Status whole = CheckedBothWays([&] { return pages[0]->verify(); }, c.name);
        EXPECT_EQ(whole.ok(), c.accepted) << c.name << ": " << whole.message();
    }
}

// The shared memory: a stream too large for it, or one more when it is taken, is inflated in
// pieces; what a whole-stream inflate held is free again when it ends.
TEST(DeflateChecks, WholeStreamInflatesTakeNoMoreThanTheSharedMemory) {
    EXPECT_FALSE(WholeInflate(WholeInflate::kWholeInflateLimit, 1).ok());
    EXPECT_FALSE(WholeInflate(WholeInflate::kWholeInflateLimit + 1, 0).ok());
    EXPECT_FALSE(WholeInflate(0, 100).ok());
    EXPECT_TRUE(WholeInflate(WholeInflate::kWholeInflateLimit / 2, WholeInflate::kWholeInflateLimit / 2).ok());
    {
        SharedMemoryTaken taken;
        EXPECT_FALSE(WholeInflate(1, 1).ok());
    }
    EXPECT_TRUE(WholeInflate(1, 1).ok());
}

}  // namespace
}  // namespace zampdf
