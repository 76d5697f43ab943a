// `zampdf extract`, `info` and the edit commands used wrongly: inputs that are missing, folders
// or standard input are named with the system's reason; page lists are those of the edit
// commands; a file-size limit reached mid-file is a reported failure that leaves no cut file;
// a palette image's TIFF carries a colour map TIFF readers take.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::RunTool;
using testing::TempDir;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Two pages: a small gray one and 300 x 300 of noise, which does not compress (about 90 KB).
class ExtractCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Five rows: at the default 300 dpi a little over a point high, the least a page draws.
        std::vector<uint8_t> small = Bytes("P5\n8 5\n255\n");
        for (int i = 0; i < 40; ++i) small.push_back(static_cast<uint8_t>(i * 6));
        testing::WriteFile(m_dir.file("small.pgm"), small);
        std::vector<uint8_t> noisy = Bytes("P5\n300 300\n255\n");
        const std::vector<uint8_t> noise = sampledata::SeededBytes(300 * 300, 2024);
        noisy.insert(noisy.end(), noise.begin(), noise.end());
        testing::WriteFile(m_dir.file("noise.pgm"), noisy);
        Outcome made = RunTool("create -q " + pdf() + " " + m_dir.file("small.pgm") + " " + m_dir.file("noise.pgm"), m_dir);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_EQ(mkdir(out().c_str(), 0755), 0);
    }
    std::string pdf() const { return m_dir.file("two.pdf"); }
    std::string out() const { return m_dir.file("out"); }

    TempDir m_dir;
};

TEST_F(ExtractCommand, InputsThatCannotBeReadAreNamedWithTheReason) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const std::string missing = m_dir.file("missing.pdf");
    // A name the driver cannot hold (512 bytes or more), through folders of 200 bytes.
    std::string deep = m_dir.path();
    for (int level = 0; level < 3; ++level) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string longName = deep + "/two.pdf";
    ASSERT_EQ(std::rename(pdf().c_str(), longName.c_str()), 0);
    ASSERT_EQ(link(longName.c_str(), pdf().c_str()), 0);
    const Case cases[] = {
        {"extract " + missing, "cannot open " + missing + ": No such file or directory"},
        {"extract " + m_dir.path(), "cannot open " + m_dir.path() + ": a folder, not a file"},
        {"extract - " + out() + "/x", "standard input is not read here"},
        {"extract " + pdf() + " -", "not to standard output"},
        {"info " + missing, "cannot read " + missing + ": No such file or directory"},
        {"info " + m_dir.path(), "a folder, not a file"},
        {"info -", "standard input is not read here"},
        {"info /dev/null", "cannot read /dev/null: not a regular file"},
        {"info " + longName, "the driver takes names of at most 511"},
        {"extract " + longName + " " + out() + "/x", "the driver takes names of at most 511"},
        {"delete " + longName + " 1", "the driver takes names of at most 511"},
        {"delete " + missing + " 1", "cannot edit " + missing + ": No such file or directory"},
        {"move " + m_dir.path() + " 1 --to 2", "cannot edit " + m_dir.path() + ": a folder, not a file"},
        // A folder the files cannot go into is told once, before any page is read.
        {"extract " + pdf() + " " + out() + "/none/x", "cannot create files in the folder " + out() + "/none: No such file or directory"},
        {"extract " + pdf() + " " + pdf() + "/x", "cannot create files in the folder " + pdf() + ": not a folder"},
    };
    for (const Case& c : cases) {
        Outcome run = RunTool(c.arguments, m_dir);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(run.err.find(c.message), run.err.rfind(c.message)) << "told once: " << run.err;
    }
    EXPECT_TRUE(testing::FolderNames(out()).empty());
}

TEST_F(ExtractCommand, PageListsAreThoseOfTheEditCommands) {
    struct Case {
        const char* pages;
        int exitCode;
        std::vector<std::string> files;
        const char* message;
    };
    const Case cases[] = {
        {"z", 0, {"x-002.tif"}, ""},
        {"r2", 0, {"x-001.tif"}, ""},
        {"2-1", 0, {"x-001.tif", "x-002.tif"}, ""},
        {"1-z", 0, {"x-001.tif", "x-002.tif"}, ""},
        {"1,1", 1, {}, "page 1 is named twice"},
        {"3", 1, {}, "\"3\" is not a page from 1 to 2"},
        {"0", 1, {}, "\"0\" is not a page from 1 to 2"},
        {"", 1, {}, "the page list is empty"},
    };
    for (const Case& c : cases) {
        Outcome run = RunTool("extract --force " + pdf() + " " + out() + "/x --pages '" + c.pages + "'", m_dir);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.pages << ": " << run.err;
        EXPECT_EQ(testing::FolderNames(out()), c.files) << c.pages;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.pages << ": " << run.err;
        for (const std::string& name : testing::FolderNames(out())) std::remove((out() + "/" + name).c_str());
    }
}

TEST_F(ExtractCommand, AFileSizeLimitIsAReportedFailureThatLeavesNoCutFile) {
    // 64 KiB: page 1's file fits, page 2's (about 90 KB) does not.
    Outcome run = RunTool("extract " + pdf() + " " + out() + "/x", m_dir, "ulimit -f 64");
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(out() + "/x-002.tif: File too large"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("extracted 1 image"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 page failed"), std::string::npos) << run.err;
    EXPECT_EQ(testing::FolderNames(out()), (std::vector<std::string>{"x-001.tif"}));
}


TEST(ExtractPalettes, EveryBitDepthGetsTheColourMapSizeTiffReadersTake) {
    // The driver gives a palette image of 1, 2 or 8 bits a map of 256 colours, of 4 bits one of
    // 16; a TIFF colour map holds 2^bits colours, or readers pass it over as damaged.
    struct Case {
        int bits;
        std::string colours;  // the /Indexed lookup, RGB bytes in hex
    };
    const Case cases[] = {{1, "FF0000 0000FF"}, {2, "FF0000 00FF00 0000FF 808080"}, {4, "102030 405060"},
                          {8, "FFFFFF 000000 7F7F7F"}};
    TempDir dir;
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    for (int i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
    file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " /MediaBox [0 0 8 2] >>");
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        file.object(3 + i, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im0 " + std::to_string(20 + i) +
                               " 0 R >> >> /Contents " + std::to_string(40 + i) + " 0 R >>");
        const int hival = static_cast<int>((c.colours.size() + 1) / 7) - 1;
        file.stream(20 + i,
                    "/Type /XObject /Subtype /Image /Width 8 /Height 2 /BitsPerComponent " + std::to_string(c.bits) +
                        " /ColorSpace [/Indexed /DeviceRGB " + std::to_string(hival) + " <" + c.colours + ">]",
                    std::string(static_cast<size_t>(c.bits) * 2, '\x01'));
        file.stream(40 + i, "", "q 8 0 0 2 0 0 cm /Im0 Do Q");
    }
    file.section("/Root 1 0 R");
    const std::string pdf = dir.file("palettes.pdf");
    testing::WriteFile(pdf, std::vector<uint8_t>(file.bytes().begin(), file.bytes().end()));
    Outcome run = RunTool("extract -q " + testing::Quote(pdf) + " " + testing::Quote(dir.file("x")), dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.bits);
        char name[16];
        std::snprintf(name, sizeof name, "x-%03d.tif", i + 1);
        TIFF* tiff = TIFFOpen(dir.file(name).c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        ASSERT_EQ(TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue), 1) << "no colour map a reader takes";
        // Each colour of the lookup, then the last one repeated to the end of the map.
        const size_t size = size_t(1) << c.bits;
        const uint16_t* planes[3] = {red, green, blue};
        for (size_t entry = 0; entry < size; ++entry) {
            const size_t colour = std::min<size_t>(entry, (c.colours.size() + 1) / 7 - 1);
            for (size_t plane = 0; plane < 3; ++plane) {
                const unsigned byte = std::stoul(c.colours.substr(colour * 7 + plane * 2, 2), nullptr, 16);
                EXPECT_EQ(planes[plane][entry], byte * 257) << "entry " << entry << ", plane " << plane;
            }
        }
        TIFFClose(tiff);
    }
}

}  // namespace
}  // namespace zampdf
