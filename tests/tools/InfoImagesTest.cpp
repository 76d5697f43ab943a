// `zampdf info` and the bytes each page delivers: for data of every kind the driver delivers as
// stored (uncompressed, Flate) or decodes itself (ASCIIHex, ASCII85, RunLength), alone and
// stacked, and for data the file does not hold, the figures are what reading the page gives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::RunTool;

using sampledata::SeededString;

using streamdata::Base85;
using streamdata::Hex;
using zlibdata::Zlib;

// The "bytes" (or "error") of each entry of the JSON images array, in order.
std::vector<std::string> ImageFigures(const std::string& json) {
    std::vector<std::string> figures;
    size_t at = json.find("\"images\": [");
    while (at != std::string::npos) {
        size_t page = json.find("{\"page\": ", at);
        if (page == std::string::npos) break;
        size_t end = json.find('}', page);
        const std::string entry = json.substr(page, end - page);
        for (const char* key : {"\"bytes\": ", "\"error\": "}) {
            size_t field = entry.find(key);
            if (field != std::string::npos)
                figures.push_back(std::string(key).substr(1, 5) + entry.substr(field + 9, entry.find(',', field + 9) - field - 9));
        }
        at = end;
    }
    return figures;
}

TEST(InfoImages, TheBytesOfEachPageAreWhatItsDataDeliversInEveryMode) {
    const std::string gray = SeededString(256, 1), hex = SeededString(100, 2), base85 = SeededString(101, 3), flat = SeededString(300, 4);
    const std::string flate = Zlib(flat);
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 7 /MediaBox [0 0 612 792] >>");
    const char* pages[7][2] = {{"3", "/Im0 20 0 R"}, {"4", "/Im0 21 0 R"}, {"5", "/Im0 22 0 R"},
                               {"6", "/Im0 23 0 R /Im1 24 0 R"}, {"7", "/Im0 25 0 R"}, {"8", "/Im0 26 0 R"},
                               {"9", "/Im0 20 0 R /Im1 27 0 R"}};
    // Pages of two images draw both, one above the other.
    for (const auto& page : pages)
        file.object(std::stoi(page[0]), std::string("<< /Type /Page /Parent 2 0 R /Contents ") +
                                            (std::strstr(page[1], "/Im1") ? "11" : "10") + " 0 R /Resources << /XObject << " +
                                            page[1] + " >> >> >>");
    file.stream(10, "", "q 612 0 0 792 0 0 cm /Im0 Do Q");
    file.stream(11, "", "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q");
    const std::string image = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    file.stream(20, image + "/Width 16 /Height 16", gray);
    file.stream(21, image + "/Width 10 /Height 10 /Filter /ASCIIHexDecode", Hex(hex));
    file.stream(22, image + "/Width 101 /Height 1 /Filter /A85", Base85(base85));
    // RunLength: 128 times A, "BCD" as they stand, 128 times B: 259 bytes from 9, its length
    // given by an indirect object.
    file.stream(23, image + "/Width 259 /Height 1 /Filter /RunLengthDecode", std::string("\x81\x41\x02" "BCD\x81\x42\x80", 9),
                "30 0 R");
    file.object(30, "9");
    file.stream(24, image + "/Width 20 /Height 15 /Filter /FlateDecode", flate);
    // Stored data said to be longer than the file: the page cannot deliver it.
    file.stream(25, image + "/Width 16 /Height 16", gray, "900000");
    file.stream(26, image + "/Width 20 /Height 15 /Filter [/AHx /FlateDecode]", Hex(flate));
    file.stream(27, image + "/Width 16 /Height 16", SeededString(256, 5));
    testing::TempDir dir;
    const std::string pdf = dir.file("kinds.pdf");
    file.section("/Root 1 0 R");
    const std::string bytes = file.bytes();
    testing::WriteFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    const std::string flateBytes = "bytes" + std::to_string(flate.size());
    struct Case {
        const char* mode;
        std::vector<std::string> figures;
    };
    const Case cases[] = {
        {"first", {"bytes256", "bytes100", "bytes101", "bytes259", "error-4453", flateBytes, "bytes256"}},
        // Images of different compressions cannot be stacked into one.
        {"stack", {"bytes256", "bytes100", "bytes101", "error-4453", "error-4453", flateBytes, "bytes512"}},
        {"image", {"bytes256", "bytes100", "bytes101", "bytes259", flateBytes, "error-4453", flateBytes, "bytes256",
                   "bytes256"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // As the reading rules have it: a stream whose /Length misses its endstream is not read.
        Outcome json = RunTool("info --strict --json --mode " + std::string(c.mode) + " " + testing::Quote(pdf), dir);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(ImageFigures(json.out), c.figures) << json.out;
        // The text form tells the same figures.
        Outcome text = RunTool("info --strict --mode " + std::string(c.mode) + " " + testing::Quote(pdf), dir);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        for (size_t k = 0; k < c.figures.size(); ++k) {
            const std::string& figure = c.figures[k];
            const std::string head = "\n  " + std::to_string(k + 1) + ": ";
            const size_t line = text.out.find(head);
            ASSERT_NE(line, std::string::npos) << text.out;
            const std::string shown = text.out.substr(line + head.size(), text.out.find('\n', line + 1) - line - head.size());
            if (figure.compare(0, 5, "bytes") == 0) {
                const std::string tail = ", " + figure.substr(5) + " bytes";
                EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), tail.size())), tail) << shown;
            } else {
                EXPECT_EQ(shown.compare(0, 7 + figure.size() - 5, "error " + figure.substr(5) + " "), 0) << shown;
            }
        }
    }
    // Recovered (the default), that stream is read to its endstream: its 256 bytes.
    Outcome recovered = RunTool("info --json " + testing::Quote(pdf), dir);
    ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(ImageFigures(recovered.out),
              (std::vector<std::string>{"bytes256", "bytes100", "bytes101", "bytes259", "bytes256", flateBytes, "bytes256"}))
        << recovered.out;
    EXPECT_NE(recovered.out.find("\"recovered\": false"), std::string::npos) << "the table itself was read";
}

// A blank page sharing its resources with a page that draws a logo draws no image: info says so
// in words, extract skips it, says so and succeeds.
TEST(InfoImages, APageThatDrawsNoImageIsToldNotFailed) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] "
                   "/Resources << /XObject << /Logo 20 0 R >> >> >>");
    file.object(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>");
    file.object(4, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>");
    file.stream(10, "", "BT ET");
    file.stream(11, "", "q 72 0 0 72 36 720 cm /Logo Do Q");
    file.stream(20, "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray /Width 16 /Height 16",
                SeededString(256, 7));
    testing::TempDir dir;
    const std::string pdf = dir.file("blank.pdf");
    file.section("/Root 1 0 R");
    const std::string bytes = file.bytes();
    testing::WriteFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    Outcome text = RunTool("info " + testing::Quote(pdf), dir);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  1: no image\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  2: 16 x 16"), std::string::npos) << text.out;
    Outcome json = RunTool("info --json " + testing::Quote(pdf), dir);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"page\": 1, \"image\": \"no image\"}"), std::string::npos) << json.out;
    EXPECT_EQ(ImageFigures(json.out), (std::vector<std::string>{"bytes256"}));

    Outcome extract = RunTool("extract " + testing::Quote(pdf) + " " + testing::Quote(dir.file("out")), dir);
    EXPECT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_NE(extract.err.find("page 1: no image, skipped"), std::string::npos) << extract.err;
    EXPECT_NE(extract.err.find("extracted 1 image"), std::string::npos) << extract.err;
    EXPECT_NE(extract.err.find("1 page without an image"), std::string::npos) << extract.err;
}

// A table whose entry for an image misses its header: the open reads the page tree as it is and
// the first page read rebuilds the table, which info then tells as the open's own rebuild.
TEST(InfoImages, ATableRebuiltByAPageReadIsToldRecovered) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 72 72] >>");
    file.object(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im 20 0 R >> >> >>");
    file.stream(10, "", "q 72 0 0 72 0 0 cm /Im Do Q");
    file.stream(20, "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray /Width 16 /Height 16",
                SeededString(256, 9));
    file.section("/Root 1 0 R");
    std::string bytes = file.bytes();
    // The image's entry two bytes into its header.
    const size_t header = bytes.find("\n20 0 obj") + 1;
    char entry[21];
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n", header);
    char shifted[21];
    std::snprintf(shifted, sizeof(shifted), "%010zu 00000 n", header + 2);
    const size_t at = bytes.find(entry, bytes.rfind("\nxref\n"));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(shifted), shifted);
    testing::TempDir dir;
    const std::string pdf = dir.file("shifted.pdf");
    testing::WriteFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    Outcome opened = RunTool("info --no-images " + testing::Quote(pdf), dir);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out.find("recovered:"), std::string::npos) << "the open itself reads the table: " << opened.out;
    Outcome text = RunTool("info " + testing::Quote(pdf), dir);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("recovered:  the table was rebuilt\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("editable:   no, recovered\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  1: 16 x 16"), std::string::npos) << text.out;
    Outcome json = RunTool("info --json " + testing::Quote(pdf), dir);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"recovered\": true"), std::string::npos) << json.out;
    EXPECT_EQ(ImageFigures(json.out), (std::vector<std::string>{"bytes256"}));
}

}  // namespace
}  // namespace zampdf
