// The readers' bound on working memory: a file whose declared size would need more than
// kMaxWorkingMemory is refused when it is probed, before any buffer of that size exists; images
// within the bound are read as before. Also the PNG chunks whose declared length libpng would
// allocate whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>

#include "ToolTestSupport.h"
#include "tools/zampdf/inputs/Inputs.h"

namespace zampdf {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) { out->insert(out->end(), more.begin(), more.end()); }

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// A PNG chunk with its CRC; the length field may claim more than the data given.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data, uint32_t claimed = UINT32_MAX) {
    std::vector<uint8_t> out;
    Put32(&out, claimed == UINT32_MAX ? static_cast<uint32_t>(data.size()) : claimed);
    std::vector<uint8_t> body(type, type + 4);
    Append(&body, data);
    Append(&out, body);
    Put32(&out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType, uint8_t interlace) {
    std::vector<uint8_t> data;
    Put32(&data, width);
    Put32(&data, height);
    Append(&data, {depth, colourType, 0, 0, interlace});
    return Chunk("IHDR", data);
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// A PNG: the signature, IHDR, the chunks given, IDAT of the rows given (filter bytes included)
// and IEND.
std::vector<uint8_t> Png(const std::vector<uint8_t>& ihdr, const std::vector<uint8_t>& before,
                         const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Append(&out, ihdr);
    Append(&out, before);
    Append(&out, Chunk("IDAT", Compressed(rows)));
    Append(&out, Chunk("IEND", {}));
    return out;
}

// A little-endian TIFF with one directory of SHORT and LONG entries; arrays that do not fit the
// entry are stored after it. Strips and tiles all point at the same 16 bytes of zeros.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

std::vector<uint8_t> Tiff(std::vector<TiffEntry> entries) {
    auto le16 = [](std::vector<uint8_t>* out, uint32_t v) {
        out->push_back(static_cast<uint8_t>(v));
        out->push_back(static_cast<uint8_t>(v >> 8));
    };
    auto le32 = [&](std::vector<uint8_t>* out, uint32_t v) {
        le16(out, v & 0xFFFF);
        le16(out, v >> 16);
    };
    const uint32_t ifd = 8;
    const uint32_t afterIfd = ifd + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    const uint32_t dataAt = afterIfd;  // the 16 bytes of strip data
    std::vector<uint8_t> extra;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    le32(&out, ifd);
    le16(&out, static_cast<uint32_t>(entries.size()));
    for (TiffEntry& e : entries) {
        if (e.tag == 273 || e.tag == 324)
            for (uint32_t& v : e.values) v = dataAt;
        if (e.tag == 279 || e.tag == 325)
            for (uint32_t& v : e.values) v = 16;
        le16(&out, e.tag);
        le16(&out, e.type);
        le32(&out, static_cast<uint32_t>(e.values.size()));
        const size_t size = (e.type == 3 ? 2 : 4) * e.values.size();
        std::vector<uint8_t> field;
        for (uint32_t v : e.values) e.type == 3 ? le16(&field, v) : le32(&field, v);
        if (size <= 4) {
            field.resize(4, 0);
            Append(&out, field);
        } else {
            le32(&out, afterIfd + 16 + static_cast<uint32_t>(extra.size()));
            Append(&extra, field);
        }
    }
    le32(&out, 0);
    out.resize(out.size() + 16, 0);
    Append(&out, extra);
    return out;
}

class WorkingMemory : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir.file(name);
        testing::WriteFile(path, bytes);
        return path;
    }
    testing::TempDir m_dir;
};

TEST(WorkingMemorySizes, MessagesRoundUpSoThatOverTheBoundNeverReadsAsTheBound) {
    EXPECT_EQ(MemorySize(kMaxWorkingMemory), "256 MiB");
    EXPECT_EQ(MemorySize(kMaxWorkingMemory + 1), "256.1 MiB");
    EXPECT_EQ(MemorySize(uint64_t(1) << 30), "1 GiB");
    EXPECT_EQ(MemorySize(uint64_t(4800000000)), "4.5 GiB");
    EXPECT_EQ(MemorySize(UINT64_MAX), "17179869184 GiB");
    EXPECT_EQ(SaturatingProduct(uint64_t(1) << 40, uint64_t(1) << 30), UINT64_MAX);
    EXPECT_EQ(SaturatingProduct(40000, 120000), uint64_t(4800000000));
    EXPECT_TRUE(CheckWorkingMemory("x", 1, 1, kMaxWorkingMemory).ok());
    Status over = CheckWorkingMemory("x.png", 3, 4, kMaxWorkingMemory + 1, "why");
    EXPECT_EQ(over.message(),
              "x.png is 3 x 4 pixels; reading it would need 256.1 MiB of memory (why), more than the 256 MiB a page "
              "may use");
}

// Tiny files claiming images whose rows, bands or whole image (interlaced PNG) would need more
// than the bound: the probe refuses them, naming the file, the size and the bound.
TEST_F(WorkingMemory, HugeDeclaredSizesAreRefusedWhenProbed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* size;
        const char* why;
    };
    const Case cases[] = {
        // 40000 x 40000 RGB, interlaced: 4.8 GB whole, in a 68-byte file.
        {"interlaced.png", Png(Ihdr(40000, 40000, 8, 2, 1), {}, std::vector<uint8_t>(10, 0)), "40000 x 40000",
         "interlaced"},
        // The same, 16-bit gray: 3.2 GB.
        {"interlaced16.png", Png(Ihdr(40000, 40000, 16, 0, 1), {}, std::vector<uint8_t>(10, 0)), "40000 x 40000",
         "interlaced"},
        // Rows alone: 1,000,000 columns of 16-bit RGBA are 8 MB a row, well within; a plain
        // PPM's 134,217,727 columns at maxval 65535 are 805 MB a row.
        {"wide.ppm", Bytes("P3\n134217727 1\n65535\n1 2 3\n"), "134217727 x 1", nullptr},
        {"wide.pgm", Bytes("P2 100000000 2 255 0 0 0"), "100000000 x 2", nullptr},
        {"wide.pbm", Bytes("P1 134217727 1 0 1 0 1"), nullptr, nullptr},
        // TIFF bands: separate planes in one strip each (a plane is 400 MB), one 1 GiB tile,
        // and a fax decoder's runs for 40 million columns.
        {"planes.tif",
         Tiff({{256, 4, {20000}},
               {257, 4, {20000}},
               {258, 3, {8, 8, 8}},
               {259, 3, {1}},
               {262, 3, {2}},
               {273, 4, {0, 0, 0}},
               {277, 3, {3}},
               {278, 4, {20000}},
               {279, 4, {0, 0, 0}},
               {284, 3, {2}}}),
         "20000 x 20000", nullptr},
        {"tile.tif",
         Tiff({{256, 4, {32768}},
               {257, 4, {32768}},
               {258, 3, {8}},
               {259, 3, {1}},
               {262, 3, {1}},
               {277, 3, {1}},
               {322, 4, {32768}},
               {323, 4, {32768}},
               {324, 4, {0}},
               {325, 4, {0}}}),
         "32768 x 32768", nullptr},
        {"fax.tif",
         Tiff({{256, 4, {40000000}},
               {257, 4, {1}},
               {258, 3, {1}},
               {259, 3, {4}},
               {262, 3, {1}},  // min-is-black: decoded, not passed through
               {273, 4, {0}},
               {277, 3, {1}},
               {278, 4, {1}},
               {279, 4, {0}}}),
         "40000000 x 1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        PageList pages;
        std::vector<std::string> warnings;
        Status status = ProbeInput(path, &pages, &warnings);
        if (c.size == nullptr) {
            // A bitmap's rows are an eighth of the columns: within the bound.
            EXPECT_TRUE(status.ok()) << status.message();
            continue;
        }
        EXPECT_FALSE(status.ok());
        EXPECT_TRUE(pages.empty());
        const std::string& m = status.message();
        EXPECT_EQ(m.rfind(path + " is " + c.size + " pixels; reading it would need ", 0), 0u) << m;
        EXPECT_NE(m.find("more than the 256 MiB a page may use"), std::string::npos) << m;
        if (c.why) {
            EXPECT_NE(m.find(c.why), std::string::npos) << m;
        }
    }
}

// A fax strip passed through is decoded once to nowhere to check it: that too stays within the
// bound (the page is taken, its check refused); --no-verify would write it without decoding.
TEST_F(WorkingMemory, CheckingAPassedThroughStripStaysWithinTheBound) {
    const std::string path = write("fax.tif", Tiff({{256, 4, {40000000}},
                                                    {257, 4, {1}},
                                                    {258, 3, {1}},
                                                    {259, 3, {4}},
                                                    {262, 3, {0}},
                                                    {273, 4, {0}},
                                                    {277, 3, {1}},
                                                    {278, 4, {1}},
                                                    {279, 4, {0}}}));
    PageList pages;
    std::vector<std::string> warnings;
    Status status = ProbeInput(path, &pages, &warnings);
    ASSERT_TRUE(status.ok()) << status.message();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->tags().compression, kCompressionG4);
    status = pages[0]->verify();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message().rfind(path + " is 40000000 x 1 pixels; reading it would need ", 0), 0u) << status.message();
    EXPECT_NE(status.message().find("(to check its CCITT G4 strip)"), std::string::npos) << status.message();
    EXPECT_NE(status.message().find("--no-verify"), std::string::npos) << status.message();
}

// Images within the bound are taken: an interlaced image of 64 MiB (held whole), rows of 8 MB.
TEST_F(WorkingMemory, SizesWithinTheBoundAreTaken) {
    const std::vector<uint8_t> none(10, 0);
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"interlaced.png", Png(Ihdr(8192, 8192, 8, 0, 1), {}, none)},
             {"rows.png", Png(Ihdr(1000000, 1000000, 16, 6, 0), {}, none)},
             {"rows.pgm", Bytes("P2 20000000 1000000 255 0")}}) {
        SCOPED_TRACE(name);
        PageList pages;
        std::vector<std::string> warnings;
        Status status = ProbeInput(write(name, bytes), &pages, &warnings);
        EXPECT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(pages.size(), 1u);
    }
}

// libpng measures a chunk against its limit only as a warning and then allocates the declared
// length: a chunk header claiming more than the file holds is refused before libpng sees it,
// and a real ancillary chunk longer than libpng's limit is skipped unread.
TEST_F(WorkingMemory, PngChunksAreNotAllocatedByTheirDeclaredLength) {
    const std::vector<uint8_t> rows = {0, 10, 20, 30, 0, 40, 50, 60};  // 3 x 2 gray, filter 0
    std::vector<uint8_t> text = Bytes("Comment");
    text.push_back(0);
    // The chunk the fuzz target found: 1,409,865,509 bytes of tEXt claimed in a few bytes.
    std::vector<uint8_t> claimed = Chunk("tEXt", text, 1409865509);
    claimed.resize(claimed.size() - 4);  // no CRC either: the file ends
    std::vector<uint8_t> damaged = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Append(&damaged, Ihdr(3, 2, 8, 0, 0));
    Append(&damaged, claimed);
    PageList pages;
    std::vector<std::string> warnings;
    Status status = ProbeInput(write("claimed.png", damaged), &pages, &warnings);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.message().find("a chunk of 1409865509 bytes runs past the end of the file"), std::string::npos)
        << status.message();

    std::vector<uint8_t> long_text = text;
    long_text.resize(9000000, 'x');
    for (const auto& [name, before] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"plain.png", {}}, {"long-text.png", Chunk("tEXt", long_text)}, {"long-private.png", Chunk("prVt", long_text)}}) {
        SCOPED_TRACE(name);
        PageList read;
        std::vector<std::string> warnings;
        status = ProbeInput(write(name, Png(Ihdr(3, 2, 8, 0, 0), before, rows)), &read, &warnings);
        ASSERT_TRUE(status.ok()) << status.message();
        ASSERT_EQ(read.size(), 1u);
        std::vector<uint8_t> decoded = testing::DecodedRows(*read[0], m_dir.file("decoded.tif"), &status);
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(decoded, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    }
}

// The command: a refused size is an input error (exit 1) and nothing is written.
TEST_F(WorkingMemory, TheCommandRefusesWithExitOneAndWritesNothing) {
    const std::string output = m_dir.file("out.pdf");
    const std::string good = write("good.pgm", Bytes("P2 1 1 255 7"));
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"interlaced.png", Png(Ihdr(40000, 40000, 8, 2, 1), {}, std::vector<uint8_t>(10, 0))},
             {"wide.ppm", Bytes("P3\n134217727 1\n65535\n1 2 3\n")}}) {
        SCOPED_TRACE(name);
        const std::string input = write(name, bytes);
        const std::string err = m_dir.file("stderr.txt");
        const std::string command = std::string(ZAMPDF_BIN_DIR) + "/zampdf create " + output + " " + good + " " +
                                    input + " >/dev/null 2>" + err;
        const int result = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(result));
        EXPECT_EQ(WEXITSTATUS(result), 1);
        std::vector<uint8_t> message = testing::ReadFile(err);
        const std::string text(message.begin(), message.end());
        EXPECT_NE(text.find(input + " is "), std::string::npos) << text;
        EXPECT_NE(text.find("256 MiB"), std::string::npos) << text;
        EXPECT_FALSE(std::ifstream(output).good());
    }
}

}  // namespace
}  // namespace zampdf
