// `zampdf extract` writes containers that decode: 16-bit samples in a TIFF whose header states
// their byte order, both resolutions of a fax, stacked rows joined into one image, stacks whose
// codec data would not join refused in words, and the standalone JBIG2 file around a page's
// segments, each read back by libtiff's tools, ImageMagick and jbig2dec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/LzwEncoder.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "tools/zampdf/inputs/Jpeg.h"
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
// several images is a strip each, and images of different kinds cannot be stacked at all: told,
// and no file is left.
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
    EXPECT_NE(extract.err.find("page 3 draws images of different kinds; use --mode image"), std::string::npos)
        << extract.err;
    EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"s-001.tif", "s-002.tif", "stacks.pdf"}));
    EXPECT_EQ(GraySamples(dir.file("s-002.tif"), 8), top + top) << "two Flate strips";
    const std::string tif = dir.file("s-001.tif");
    EXPECT_NE(Shelled("tiffinfo " + Quote(tif)).out.find("Image Width: 16 Image Length: 16"), std::string::npos);
    EXPECT_EQ(GraySamples(tif, 8), top + bottom);
    ASSERT_EQ(Shelled("tiff2rgba " + Quote(tif) + " " + Quote(dir.file("rgba.tif"))).status, 0);
    EXPECT_EQ(GraySamples(dir.file("rgba.tif"), 8), top + bottom);
}

// Group 4 of packed rows whose 1 bits are white, as /CCITTFaxDecode with /K -1 reads it.
std::string GroupFour(const std::string& rows, uint32_t width, uint32_t height) {
    MemorySink sink;
    G4Encoder encoder(sink, width, height);
    for (uint32_t y = 0; y < height; ++y)
        EXPECT_TRUE(encoder.writeRow(reinterpret_cast<const uint8_t*>(rows.data()) + y * (width / 8)).ok());
    EXPECT_TRUE(encoder.finish().ok());
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

std::string Deflated(const std::string& data) {
    MemorySink sink;
    FlateEncoder encoder(sink);
    EXPECT_TRUE(encoder.write(reinterpret_cast<const uint8_t*>(data.data()), data.size()).ok());
    EXPECT_TRUE(encoder.finish().ok());
    return std::string(sink.bytes.begin(), sink.bytes.end());
}

// Samples that a JPEG keeps close: a seeded pattern over smooth ramps.
std::string JpegSamples(uint32_t width, uint32_t height, int components, uint32_t seed) {
    std::string pixels = sampledata::SeededString(width * height * static_cast<uint32_t>(components), seed);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>((i * 3 + (pixels[i] & 15)) & 0xFF);
    return pixels;
}

std::string JpegOf(uint32_t width, uint32_t height, int components, uint32_t seed) {
    const std::string pixels = JpegSamples(width, height, components, seed);
    const std::vector<uint8_t> jpeg =
        EncodeJpeg(reinterpret_cast<const uint8_t*>(pixels.data()), width, height, components, 90, 0);
    return std::string(jpeg.begin(), jpeg.end());
}

// A JPEG of libjpeg's cjpeg, quality 90, of JpegSamples, coded as its options say
// (-rgb: the components as they are, with Adobe's transform 0; -sample 2x1: YCbCr whose chroma
// has half the columns).
std::string CjpegOf(const TempDir& dir, uint32_t width, uint32_t height, uint32_t seed, const std::string& options) {
    const std::string pixels = JpegSamples(width, height, 3, seed);
    const std::string ppm = dir.file("cjpeg.ppm"), jpg = dir.file("cjpeg.jpg");
    const std::string pnm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels;
    testing::WriteFile(ppm, std::vector<uint8_t>(pnm.begin(), pnm.end()));
    EXPECT_EQ(Shelled("cjpeg -quality 90 " + options + " -outfile " + Quote(jpg) + " " + Quote(ppm)).status, 0);
    return testing::ReadText(jpg);
}

// The pixels of every image pdfimages -png writes for a file, in its order, as ImageMagick
// decodes them (gray or rgb, 8 bits).
std::string PdfimagesPixels(const TempDir& dir, const std::string& pdf, const std::string& form, bool reversed) {
    const std::string root = dir.file("peer");
    Shelled("rm -f " + Quote(root) + "-*.png");
    EXPECT_EQ(Shelled("pdfimages -png " + Quote(pdf) + " " + Quote(root)).status, 0);
    std::vector<std::string> parts;
    for (int k = 0;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", k);
        if (access((root + name).c_str(), F_OK) != 0) break;
        parts.push_back(Shelled("convert " + Quote(root + name) + " -depth 8 " + form + ":-").out);
    }
    if (reversed) std::reverse(parts.begin(), parts.end());
    std::string joined;
    for (const std::string& part : parts) joined += part;
    return joined;
}

// A stack becomes a TIFF of one strip per image, cut where the driver's counts say each image
// ends (uncompressed rows whose counts it cannot tell by their rows): Group 4, LZW, Flate,
// uncompressed rows and JPEG (TIFF's JPEG strips: gray, YCbCr, cjpeg's RGB and 4:2:2 YCbCr), an
// upside-down page's images last first. libtiff reads every strip (tiffinfo -D, tiffcp) and
// ImageMagick's pixels are those pdfimages gives of the images stacked.
TEST(ExtractContainers, StacksBecomeOneStripPerImage) {
    TempDir dir;
    const uint32_t width = 32;
    struct Case {
        const char* name;
        std::string entries;
        int components;
        std::function<std::string(const std::string& samples, uint32_t height, uint32_t seed)> encode;
        const char* compression;  // as tiffinfo names it
        bool upsideDown;  // drawn turned: delivered last image first, the shortest last
    };
    const std::string gray8 = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    const std::vector<Case> cases = {
        {"g4", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 32 >>",
         0, [&](const std::string& s, uint32_t h, uint32_t) { return GroupFour(s, width, h); }, "CCITT Group 4", false},
        {"g4-upside-down",
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 32 >>", 0,
         [&](const std::string& s, uint32_t h, uint32_t) { return GroupFour(s, width, h); }, "CCITT Group 4", true},
        {"lzw", gray8 + " /Filter /LZWDecode", 1,
         [](const std::string& s, uint32_t, uint32_t) {
             const lzwtest::Bytes coded = lzwtest::Encode(lzwtest::Bytes(s.begin(), s.end()));
             return std::string(coded.begin(), coded.end());
         },
         "LZW", false},
        {"flate", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", 3,
         [](const std::string& s, uint32_t, uint32_t) { return Deflated(s); }, "AdobeDeflate", false},
        {"none", gray8, 1, [](const std::string& s, uint32_t, uint32_t) { return s; }, "None", false},
        // Rows behind ASCIIHex, whose delivered sizes the driver cannot tell: cut by their rows.
        {"none-hex", gray8 + " /Filter /AHx", 1,
         [](const std::string& s, uint32_t, uint32_t) { return streamdata::Hex(s) + ">"; }, "None", false},
        {"jpeg-gray", gray8 + " /Filter /DCTDecode", 1,
         [&](const std::string&, uint32_t h, uint32_t seed) { return JpegOf(width, h, 1, seed); }, "JPEG", false},
        {"jpeg-ycbcr", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", 3,
         [&](const std::string&, uint32_t h, uint32_t seed) { return JpegOf(width, h, 3, seed); }, "JPEG", false},
        // cjpeg's RGB coding (Adobe's transform 0): strips of photometric RGB.
        {"jpeg-rgb", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", 3,
         [&](const std::string&, uint32_t h, uint32_t seed) { return CjpegOf(dir, width, h, seed, "-rgb"); }, "JPEG",
         false},
        // cjpeg's 4:2:2 chroma: YCbCrSubsampling 2, 1.
        {"jpeg-422", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", 3,
         [&](const std::string&, uint32_t h, uint32_t seed) { return CjpegOf(dir, width, h, seed, "-sample 2x1"); },
         "JPEG", false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> images;
        std::string content;
        double y = 792;
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t h = c.upsideDown ? (i == 0 ? 8 : 16) : (i == 2 ? 8 : 16);
            const size_t rowBytes = c.components == 0 ? width / 8 : width * static_cast<size_t>(c.components);
            const uint32_t seed = static_cast<uint32_t>(100 * k + i);
            const std::string samples = sampledata::SeededString(rowBytes * h, seed);
            images.push_back({"/Type /XObject /Subtype /Image /Width 32 /Height " + std::to_string(h) + " " + c.entries,
                              c.encode(samples, h, seed)});
            y -= h * 10;
            const std::string at = std::to_string(static_cast<int>(y));
            content += c.upsideDown ? "q -320 0 0 -" + std::to_string(h * 10) + " 320 " + std::to_string(static_cast<int>(y) + static_cast<int>(h) * 10) +
                                          " cm /Im" + std::to_string(i) + " Do Q "
                                    : "q 320 0 0 " + std::to_string(h * 10) + " 0 " + at + " cm /Im" + std::to_string(i) + " Do Q ";
        }
        const std::string pdf = WritePdf(dir, std::string(c.name) + ".pdf", {content}, images);
        const std::string root = dir.file(c.name);
        Outcome extract = RunTool("extract -q --mode stack " + Quote(pdf) + " " + Quote(root), dir);
        ASSERT_EQ(extract.exitCode, 0) << extract.err;
        const std::string tif = root + "-001.tif";
        const Shell info = Shelled("tiffinfo -s " + Quote(tif));
        EXPECT_NE(info.out.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Image Width: 32 Image Length: 40"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Rows/Strip: 16"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("3 Strips:"), std::string::npos) << info.out;
        const Shell read = Shelled("tiffinfo -D " + Quote(tif) + " 2>&1 >/dev/null");
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.out, "") << "libtiff reads every strip without a word";
        EXPECT_EQ(Shelled("tiffcp -c none " + Quote(tif) + " " + Quote(dir.file("copy.tif"))).status, 0);
        const std::string form = c.components == 3 ? "rgb" : "gray";
        const std::string ours = Shelled("convert " + Quote(tif) + " -depth 8 " + form + ":-").out;
        EXPECT_EQ(ours.size(), 32u * 40u * (c.components == 3 ? 3 : 1));
        EXPECT_TRUE(ours == PdfimagesPixels(dir, pdf, form, c.upsideDown)) << "pixels differ";
        EXPECT_TRUE(Shelled("convert " + Quote(dir.file("copy.tif")) + " -depth 8 " + form + ":-").out == ours);
    }
}

// Stacks whose images a TIFF's strips cannot hold are refused in words and leave no file: heights
// other than one for all but a shorter last, codec data whose sizes only decoding can tell, JPEG
// strips of a height that is no whole number of MCU rows, of CMYK or progressive coding or coded
// unlike the first, JPEG 2000, and Flate data with PNG row filters. Uncompressed rows of any
// heights still join into one strip.
TEST(ExtractContainers, StacksTiffStripsCannotHoldAreRefusedInWords) {
    TempDir dir;
    const std::string gray = "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 /Width 32 ";
    auto progressive = [](uint32_t height) {
        // The frame marker made a progressive one's: the markers before the scan are all that is read.
        std::string jpeg = JpegOf(32, height, 1, 9);
        const size_t sof = jpeg.find(std::string("\xFF\xC0", 2));
        if (sof != std::string::npos) jpeg[sof + 1] = static_cast<char>(0xC2);
        return jpeg;
    };
    auto subsampled = [](uint32_t height) {
        // One component whose frame names 2 x 2 sampling factors, which JPEG allows and changes nothing.
        std::string jpeg = JpegOf(32, height, 1, 10);
        const size_t sof = jpeg.find(std::string("\xFF\xC0", 2));
        if (sof != std::string::npos) jpeg[sof + 11] = 0x22;
        return jpeg;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> images;  // entries after /Height, data
        std::vector<uint32_t> heights;
        const char* told;
    };
    const std::string a = sampledata::SeededString(32 * 16, 61);
    const std::vector<Case> cases = {
        {"heights", {{"/Filter /FlateDecode", Deflated(a.substr(0, 256))}, {"/Filter /FlateDecode", Deflated(a)},
                     {"/Filter /FlateDecode", Deflated(a)}},
         {8, 16, 16},
         "page 1 stacks 3 images of 8, 16 and 16 rows, which the strips of a TIFF (all of one height but the last) "
         "cannot hold; use --mode image"},
        {"wrapped", {{"/Filter [/AHx /FlateDecode]", streamdata::Hex(Deflated(a)) + ">"}, {"/Filter [/AHx /FlateDecode]", streamdata::Hex(Deflated(a)) + ">"}},
         {16, 16},
         "page 1 stacks 2 images of flate data behind filters the driver removes, whose sizes only decoding can tell; "
         "use --mode image"},
        {"mcu", {{"/Filter /DCTDecode", JpegOf(32, 12, 1, 1)}, {"/Filter /DCTDecode", JpegOf(32, 12, 1, 2)}},
         {12, 12},
         "page 1 stacks 2 images of JPEG data of 12 rows each, not a whole number of 8-row MCU rows; a TIFF's JPEG "
         "strips cannot hold them; use --mode image"},
        {"progressive", {{"/Filter /DCTDecode", progressive(16)}, {"/Filter /DCTDecode", progressive(16)}},
         {16, 16},
         "page 1 stacks 2 images of JPEG data: image 1 is not 8-bit sequential Huffman-coded JPEG; a TIFF's JPEG "
         "strips cannot hold them; use --mode image"},
        {"unlike", {{"/Filter /DCTDecode", JpegOf(32, 16, 1, 3)}, {"/Filter /DCTDecode", subsampled(16)}},
         {16, 16},
         "page 1 stacks 2 images of JPEG data: image 2 is coded unlike image 1; a TIFF's JPEG strips cannot hold "
         "them; use --mode image"},
        {"png", {{"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 32 >>", Deflated(a)},
                 {"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 32 >>", Deflated(a)}},
         {16, 16},
         "page 1 stacks 2 images of flate data with PNG row filters, which TIFF cannot tell and a PNG file holds "
         "only as one stream; use --mode image"},
        {"jpx", {{"/Filter /JPXDecode", a}, {"/Filter /JPXDecode", a}},
         {16, 16},
         "page 1 stacks 2 images of jpx data, which no one file holds; use --mode image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> images;
        std::string content;
        for (size_t i = 0; i < c.images.size(); ++i) {
            images.push_back({gray + "/Height " + std::to_string(c.heights[i]) + " " + c.images[i].first, c.images[i].second});
            content += "q 320 0 0 " + std::to_string(c.heights[i] * 10) + " 0 " + std::to_string(700 - 200 * i) +
                       " cm /Im" + std::to_string(i) + " Do Q ";
        }
        const std::string pdf = WritePdf(dir, std::string(c.name) + ".pdf", {content}, images);
        Outcome extract = RunTool("extract --mode stack " + Quote(pdf) + " " + Quote(dir.file(c.name)), dir);
        EXPECT_EQ(extract.exitCode, 1);
        EXPECT_NE(extract.err.find(c.told), std::string::npos) << extract.err;
        EXPECT_FALSE(access((dir.file(c.name) + "-001.tif").c_str(), F_OK) == 0) << "no file is left";
    }
    // Uncompressed rows that give exactly their rows' bytes join into one strip whatever their heights.
    const std::string pdf = WritePdf(dir, "rows.pdf", {"q 320 0 0 80 0 700 cm /Im0 Do Q q 320 0 0 160 0 500 cm /Im1 Do Q"},
                                     {{gray + "/Height 8", a.substr(0, 256)}, {gray + "/Height 16", a}});
    Outcome extract = RunTool("extract -q --mode stack " + Quote(pdf) + " " + Quote(dir.file("rows")), dir);
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_NE(Shelled("tiffinfo -s " + Quote(dir.file("rows-001.tif"))).out.find("1 Strips:"), std::string::npos);
    EXPECT_EQ(GraySamples(dir.file("rows-001.tif"), 8), a.substr(0, 256) + a);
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
