// JBIG2 pages (/JBIG2Decode, one MMR-coded generic region) read through the driver, with and
// without /JBIG2Globals and behind Flate: the delivered bytes are the globals' segments, then the
// page's, and behind a JBIG2 file header they decode with jbig2dec to the pixels of the picture
// whose Group 4 coding (libtiff's, through tiffcp) the region holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "Jbig2Segments.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace interop {
namespace {

struct DriverPage {
    int32_t result = 0;
    int32_t width = 0, height = 0, bits = 0, compression = 0, photometric = 0, samples = 0;
    std::string data;
    int32_t readError = 0;
};

// The first page in the first-image mode, read in pieces of seeded sizes.
DriverPage ReadFirstPage(const std::string& pdf) {
    DriverPage page;
    const std::vector<DeliveredPage> delivered =
        ReadThroughDriver(pdf, ZAMPDF_IMAGE_MODE_FIRST,
                          {ZAMPDF_TAG_WIDTH, ZAMPDF_TAG_HEIGHT, ZAMPDF_TAG_BITS_PER_SAMPLE, ZAMPDF_TAG_COMPRESSION,
                           ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_TAG_SAMPLES_PER_PIXEL},
                          3, 4096, &page.result, 1);
    if (page.result != 0) return page;
    if (delivered.empty()) {
        page.result = ZAMPDF_ERR_PAGE_NUMBER;
        return page;
    }
    const DeliveredPage& first = delivered.front();
    page.result = first.result;
    if (first.result == 0) {
        page.width = first.tags.at(ZAMPDF_TAG_WIDTH);
        page.height = first.tags.at(ZAMPDF_TAG_HEIGHT);
        page.bits = first.tags.at(ZAMPDF_TAG_BITS_PER_SAMPLE);
        page.compression = first.tags.at(ZAMPDF_TAG_COMPRESSION);
        page.photometric = first.tags.at(ZAMPDF_TAG_PHOTOMETRIC);
        page.samples = first.tags.at(ZAMPDF_TAG_SAMPLES_PER_PIXEL);
    }
    page.data = first.data;
    page.readError = first.readError;
    return page;
}

// Where the page's segments go.
enum class Layout {
    kNoGlobals,           // page information, region and end of page in the image stream
    kPageInGlobals,       // page information in the globals, so that nothing decodes without them
    kCommentInGlobals,    // a comment of page association 0 in the globals, the page in the image
    kPageInGlobalsFlate,  // as kPageInGlobals, the image stream and the globals behind Flate
};

struct Case {
    const char* name;
    Layout layout;
    int width;
    int height;
};

const Case kCases[] = {
    {"no_globals", Layout::kNoGlobals, 67, 45},
    {"page_in_globals", Layout::kPageInGlobals, 131, 77},
    {"comment_in_globals", Layout::kCommentInGlobals, 40, 200},
    {"page_in_globals_behind_flate", Layout::kPageInGlobalsFlate, 97, 61},
};

class Jbig2Interop : public ::testing::TestWithParam<Case> {};

// libtiff's Group 4 coding of a bilevel picture, 1 black, in one strip.
std::string GroupFourStrip(const ScratchDir& scratch, const std::string& pbm) {
    const std::string tiff = scratch.file("g4.tif"), strip = scratch.file("strip.tif");
    RunResult run = RunCommand("convert " + Quote(pbm) + " -compress Group4 " + Quote(tiff) +
                               " && tiffcp -c g4 -r 1000000 " + Quote(tiff) + " " + Quote(strip));
    if (run.exitCode != 0) return "";
    const std::string info = RunCommand("tiffinfo -s " + Quote(strip)).out;
    std::smatch match;
    if (info.find("min-is-white") == std::string::npos ||
        !std::regex_search(info, match, std::regex("\\n +0: \\[ *([0-9]+), *([0-9]+)\\]")))
        return "";
    const std::vector<uint8_t> bytes = ReadBytes(strip);
    const size_t offset = std::stoul(match[1]), count = std::stoul(match[2]);
    if (offset + count > bytes.size()) return "";
    return std::string(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + count));
}

TEST_P(Jbig2Interop, DeliversGlobalsThenPageSegmentsThatJbig2decDecodes) {
    REQUIRE_TOOLS("convert", "tiffcp", "tiffinfo", "jbig2dec", "qpdf");
    const Case& c = GetParam();
    ScratchDir scratch;
    const std::string pbm = scratch.file("in.pbm");
    const Raster picture = Pattern(c.width, c.height, 1, 9);
    WritePnm(pbm, picture, true);
    const Raster source = ReadPnm(pbm);
    const std::string mmr = GroupFourStrip(scratch, pbm);
    ASSERT_FALSE(mmr.empty());

    const uint32_t w = static_cast<uint32_t>(c.width), h = static_cast<uint32_t>(c.height);
    std::string globals, segments;
    switch (c.layout) {
        case Layout::kNoGlobals:
            segments = Jbig2PageInformation(0, w, h) + Jbig2MmrRegion(1, w, h, mmr) + Jbig2EndOfPage(2);
            break;
        case Layout::kPageInGlobals:
        case Layout::kPageInGlobalsFlate:
            globals = Jbig2PageInformation(0, w, h);
            segments = Jbig2MmrRegion(1, w, h, mmr) + Jbig2EndOfPage(2);
            break;
        case Layout::kCommentInGlobals:
            globals = Jbig2Comment(0, "Title", "bilevel test page");
            segments = Jbig2PageInformation(1, w, h) + Jbig2MmrRegion(2, w, h, mmr) + Jbig2EndOfPage(3);
            break;
    }
    const bool flate = c.layout == Layout::kPageInGlobalsFlate;
    const std::string size = std::to_string(c.width) + " " + std::to_string(c.height);
    const std::string content =
        "q " + std::to_string(c.width) + " 0 0 " + std::to_string(c.height) + " 0 0 cm /Im0 Do Q";
    std::string imageEntries = "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) + " /Height " +
                               std::to_string(c.height) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter " +
                               (flate ? "[/FlateDecode /JBIG2Decode]" : "/JBIG2Decode");
    if (!globals.empty()) {
        const std::string parms = "<< /JBIG2Globals 6 0 R >>";
        imageEntries += " /DecodeParms " + (flate ? "[null " + parms + "]" : parms);
    }
    const std::string stored = flate ? zlibdata::Zlib(segments) : segments;
    pdffile::PdfFileBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                       "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>")
        .stream(4, imageEntries, stored)
        .stream(5, "", content);
    if (!globals.empty()) {
        builder.stream(6, flate ? "/Filter /FlateDecode" : "", flate ? zlibdata::Zlib(globals) : globals);
    }
    const std::string pdf = scratch.file("jbig2.pdf");
    const std::string& file = builder.section("/Root 1 0 R").bytes();
    WriteBytes(pdf, std::vector<uint8_t>(file.begin(), file.end()));
    std::string report;
    ASSERT_TRUE(QpdfAccepts(pdf, &report)) << report;
    // The file holds what was built, as qpdf reads it.
    ASSERT_TRUE(RunCommand("qpdf --show-object=4 --raw-stream-data " + Quote(pdf)).out == stored);

    const DriverPage page = ReadFirstPage(pdf);
    ASSERT_EQ(page.result, 0);
    EXPECT_EQ(page.readError, ZAMPDF_ERR_NO_DATA);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.bits, 1);
    EXPECT_EQ(page.samples, 1);
    EXPECT_EQ(page.compression, ZAMPDF_COMPRESSION_JBIG2);
    EXPECT_EQ(page.photometric, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO);
    EXPECT_TRUE(page.data == globals + segments) << page.data.size() << " bytes for " << globals.size() << " + "
                                                 << segments.size();

    // The delivered bytes behind a file header are a standalone file that jbig2dec decodes to
    // the picture.
    const std::string jb2 = scratch.file("page.jb2"), decoded = scratch.file("decoded.pbm");
    const std::string standalone = Jbig2FileHeader() + page.data;
    WriteBytes(jb2, std::vector<uint8_t>(standalone.begin(), standalone.end()));
    const RunResult run = RunCommand("jbig2dec -t pbm -o " + Quote(decoded) + " " + Quote(jb2));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Raster result = ReadPnm(decoded);
    ASSERT_EQ(result.width, source.width);
    ASSERT_EQ(result.height, source.height);
    EXPECT_TRUE(result.pixels == source.pixels) << "jbig2dec decodes other pixels";

    // Where the page information lies in the globals, the page's segments alone do not decode
    // to the picture: the globals must come first.
    if (c.layout == Layout::kPageInGlobals || c.layout == Layout::kPageInGlobalsFlate) {
        const std::string alone = Jbig2FileHeader() + segments, aloneFile = scratch.file("alone.jb2");
        const std::string aloneDecoded = scratch.file("alone.pbm");
        WriteBytes(aloneFile, std::vector<uint8_t>(alone.begin(), alone.end()));
        const RunResult aloneRun = RunCommand("jbig2dec -t pbm -o " + Quote(aloneDecoded) + " " + Quote(aloneFile));
        EXPECT_FALSE(aloneRun.exitCode == 0 && ReadPnm(aloneDecoded).pixels == source.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Jbig2Interop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace interop
