// `zampdf extract` writes containers that decode: 16-bit samples in a TIFF whose header states
// their byte order, both resolutions of a fax, stacked rows joined into one image, stacks whose
// codec data would not join refused in words, and the standalone JBIG2 file around a page's
// segments, each read back by libtiff's tools, ImageMagick and jbig2dec.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/output/Jbig2File.h"
#include "tools/zampdf/pages/Encoders.h"
#include "tools/zampdf/pages/Image.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::Quote;
using testing::RunTool;
using testing::TempDir;

// A shell command's standard output and status.
struct Shell {
    int status = -1;
    std::string out;
};
Shell Shelled(const std::string& command) {
    Shell shell;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return shell;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) shell.out.append(piece, got);
    shell.status = pclose(pipe);
    return shell;
}

const char kGray[] = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray ";

// A file of one page per content, each page's resources naming images 20, 21 ... as /Im0, /Im1 ...
std::string WritePdf(const TempDir& dir, const std::string& name, const std::vector<std::string>& contents,
                     const std::vector<std::pair<std::string, std::string>>& images) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids, names;
    for (size_t k = 0; k < contents.size(); ++k) kids += std::to_string(3 + k) + " 0 R ";
    for (size_t i = 0; i < images.size(); ++i) names += "/Im" + std::to_string(i) + " " + std::to_string(20 + i) + " 0 R ";
    file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                       " /MediaBox [0 0 612 792] >>");
    for (size_t k = 0; k < contents.size(); ++k) {
        file.object(static_cast<int>(3 + k), "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(100 + k) +
                                                 " 0 R /Resources << /XObject << " + names + ">> >> >>");
        file.stream(static_cast<int>(100 + k), "", contents[k]);
    }
    for (size_t i = 0; i < images.size(); ++i) file.stream(static_cast<int>(20 + i), images[i].first, images[i].second);
    file.section("/Root 1 0 R");
    const std::string bytes = file.bytes();
    const std::string pdf = dir.file(name);
    testing::WriteFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return pdf;
}

// The samples ImageMagick decodes from a file, as 8- or 16-bit gray, most significant byte
// first.
std::string GraySamples(const std::string& path, int depth) {
    return Shelled("convert " + Quote(path) + " -depth " + std::to_string(depth) + " -endian MSB gray:-").out;
}

TEST(ExtractContainers, SixteenBitSamplesAreReadInTheOrderTheHeaderStates) {
    TempDir dir;
    // Samples the wrong byte order changes: 8000 read as 16415 (0x401F) when swapped.
    std::string samples;
    for (int i = 0; i < 64; ++i) {
        const int value = i == 0 ? 8000 : (i * 1031) & 0xFFFF;
        samples += static_cast<char>(value >> 8);
        samples += static_cast<char>(value & 0xFF);
    }
    const std::string pdf = WritePdf(dir, "deep.pdf", {"q 72 0 0 72 0 0 cm /Im0 Do Q"},
                                     {{std::string(kGray) + "/BitsPerComponent 16 /Width 8 /Height 8", samples}});
    Outcome extract = RunTool("extract -q " + Quote(pdf) + " " + Quote(dir.file("deep")), dir);
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string tif = dir.file("deep-001.tif");
    EXPECT_EQ(testing::ReadText(tif).substr(0, 4), std::string("MM\0*", 4));
    EXPECT_EQ(GraySamples(tif, 16), samples);
    // libtiff itself converts them too: its 8-bit view is each sample's high byte.
    ASSERT_EQ(Shelled("tiffcp -c none " + Quote(tif) + " " + Quote(dir.file("copy.tif"))).status, 0);
    EXPECT_EQ(GraySamples(dir.file("copy.tif"), 16), samples);
}

TEST(ExtractContainers, AFaxKeepsBothResolutions) {
    TempDir dir;
    // 204 samples and 98 rows drawn an inch each way.
    const std::string rows = sampledata::SeededString(26 * 98, 5);
    const std::string pdf =
        WritePdf(dir, "fax.pdf", {"q 72 0 0 72 0 0 cm /Im0 Do Q"},
                 {{"/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 1 /Width 204 /Height 98", rows}});
    Outcome extract = RunTool("extract -q " + Quote(pdf) + " " + Quote(dir.file("fax")), dir);
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string info = Shelled("tiffinfo " + Quote(dir.file("fax-001.tif"))).out;
    EXPECT_NE(info.find("Resolution: 204, 98 pixels/inch"), std::string::npos) << info;
}

// Stacked images without compression are rows one after the other: one image. Codec data of
// several images cannot be joined into one stream that decodes, and images of different kinds
// cannot be stacked at all: both are told, and no file is left.
TEST(ExtractContainers, StacksJoinRowsAndTellWhatTheyCannotJoin) {
    TempDir dir;
    const std::string top = sampledata::SeededString(16 * 8, 6), bottom = sampledata::SeededString(16 * 8, 7);
    std::string flate;
    {
        MemorySink sink;
        FlateEncoder encoder(sink);
        ASSERT_TRUE(encoder.write(reinterpret_cast<const uint8_t*>(top.data()), top.size()).ok());
        ASSERT_TRUE(encoder.finish().ok());
        flate.assign(sink.bytes.begin(), sink.bytes.end());
    }
    const std::string image = std::string(kGray) + "/BitsPerComponent 8 /Width 16 /Height 8";
    const std::string both = "q 72 0 0 36 0 36 cm /Im0 Do Q q 72 0 0 36 0 0 cm /Im1 Do Q";
    const std::string flates = "q 72 0 0 36 0 36 cm /Im2 Do Q q 72 0 0 36 0 0 cm /Im3 Do Q";
    const std::string mixed = "q 72 0 0 36 0 36 cm /Im0 Do Q q 72 0 0 36 0 0 cm /Im2 Do Q";
    const std::string pdf = WritePdf(dir, "stacks.pdf", {both, flates, mixed},
                                     {{image, top}, {image, bottom}, {image + " /Filter /FlateDecode", flate},
                                      {image + " /Filter /FlateDecode", flate}});
    Outcome extract = RunTool("extract --mode stack " + Quote(pdf) + " " + Quote(dir.file("s")), dir);
    EXPECT_NE(extract.exitCode, 0);
    EXPECT_NE(extract.err.find("page 2 stacks 2 images of flate data, whose joined bytes would not decode; use --mode image"),
              std::string::npos)
        << extract.err;
    EXPECT_NE(extract.err.find("page 3 draws images of different kinds; use --mode image"), std::string::npos)
        << extract.err;
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"s-001.tif", "stacks.pdf"}));
    const std::string tif = dir.file("s-001.tif");
    EXPECT_NE(Shelled("tiffinfo " + Quote(tif)).out.find("Image Width: 16 Image Length: 16"), std::string::npos);
    EXPECT_EQ(GraySamples(tif, 8), top + bottom);
    ASSERT_EQ(Shelled("tiff2rgba " + Quote(tif) + " " + Quote(dir.file("rgba.tif"))).status, 0);
    EXPECT_EQ(GraySamples(dir.file("rgba.tif"), 8), top + bottom);
}

// CMYK samples become a separated TIFF; a palette of CMYK colours and samples whose /Decode
// inverts inks, which a TIFF reader would show wrongly, are refused in words.
TEST(ExtractContainers, CmykIsSeparatedOrRefusedWhereTiffCannotCarryIt) {
    TempDir dir;
    const std::string inks = sampledata::SeededString(4 * 8 * 8, 8);
    const std::string cmyk = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 8 /Height 8 /ColorSpace /DeviceCMYK";
    const std::string pdf = WritePdf(
        dir, "cmyk.pdf", {"q 72 0 0 72 0 0 cm /Im0 Do Q", "q 72 0 0 72 0 0 cm /Im1 Do Q", "q 72 0 0 72 0 0 cm /Im2 Do Q"},
        {{cmyk, inks},
         {"/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 8 /Height 8 "
          "/ColorSpace [/Indexed /DeviceCMYK 1 <00000000ff00ff00>]",
          std::string(64, '\1')},
         {cmyk + " /Decode [1 0 1 0 1 0 1 0]", inks}});
    Outcome extract = RunTool("extract " + Quote(pdf) + " " + Quote(dir.file("c")), dir);
    EXPECT_NE(extract.exitCode, 0);
    EXPECT_NE(extract.err.find("page 2: a palette of CMYK colours, which a TIFF file cannot hold"), std::string::npos)
        << extract.err;
    EXPECT_NE(extract.err.find("page 3: CMYK samples inverted by the image's /Decode, which TIFF readers would not undo"),
              std::string::npos)
        << extract.err;
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"c-001.tif", "cmyk.pdf"}));
    const std::string tags = Shelled("tiffinfo " + Quote(dir.file("c-001.tif"))).out;
    EXPECT_NE(tags.find("Photometric Interpretation: separated"), std::string::npos) << tags;
    EXPECT_NE(tags.find("InkSet: 1"), std::string::npos) << tags;
    EXPECT_EQ(Shelled("convert " + Quote(dir.file("c-001.tif")) + " -depth 8 cmyk:-").out, inks);
}

// A JBIG2 segment: its header (number, type, no referred-to segments, page association) and
// data.
std::string Segment(uint32_t number, uint8_t type, uint8_t page, const std::string& data) {
    std::string segment;
    for (int shift = 24; shift >= 0; shift -= 8) segment += static_cast<char>(number >> shift);
    segment += static_cast<char>(type);
    segment += '\0';
    segment += static_cast<char>(page);
    for (int shift = 24; shift >= 0; shift -= 8) segment += static_cast<char>(data.size() >> shift);
    return segment + data;
}

std::string Long(uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
    return bytes;
}

// The file header before a page's segments as a PDF embeds them (a page information segment
// and an immediate generic region coded with MMR, no end of page): jbig2dec decodes the page.
TEST(ExtractContainers, TheJbig2FileHeaderMakesEmbeddedSegmentsAFileJbig2decDecodes) {
    TempDir dir;
    const uint32_t width = 37, height = 23;
    const size_t rowBytes = (width + 7) / 8;
    // Rows with 1 for black, as JBIG2 and PBM have them.
    std::vector<uint8_t> black(sampledata::SeededBytes(rowBytes * height, 9));
    testing::ClearPadding(&black, width);
    MemorySink sink;
    {
        // The Group 4 encoder takes 1 for white.
        G4Encoder encoder(sink, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row(black.begin() + y * rowBytes, black.begin() + (y + 1) * rowBytes);
            for (uint8_t& byte : row) byte = static_cast<uint8_t>(~byte);
            ASSERT_TRUE(encoder.writeRow(row.data()).ok());
        }
        ASSERT_TRUE(encoder.finish().ok());
    }
    const std::string mmr(sink.bytes.begin(), sink.bytes.end());
    const std::string pageInformation = Long(width) + Long(height) + Long(0) + Long(0) + std::string(3, '\0');
    const std::string region = Long(width) + Long(height) + Long(0) + Long(0) + std::string(1, '\0') + "\x01" + mmr;
    const std::string segments = Segment(0, 48, 1, pageInformation) + Segment(1, 38, 1, region);
    std::string file(reinterpret_cast<const char*>(kJbig2FileHeader), sizeof kJbig2FileHeader);
    file += segments;
    testing::WriteFile(dir.file("page.jb2"), std::vector<uint8_t>(file.begin(), file.end()));
    const Shell decoded = Shelled("jbig2dec -t pbm -o - " + Quote(dir.file("page.jb2")));
    const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    ASSERT_EQ(decoded.out.compare(0, head.size(), head), 0) << decoded.out.substr(0, 40);
    EXPECT_EQ(decoded.out.substr(head.size()), std::string(black.begin(), black.end()));
}

}  // namespace
}  // namespace zampdf
