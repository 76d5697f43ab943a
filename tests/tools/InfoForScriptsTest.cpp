// `zampdf info` for scripts: its JSON read back by a JSON parser, every key named in the manual
// page, names beside the driver's numbers, both resolutions, the placement an orientation
// means, --pages, an error's text, a refused file's document and the digest of delivered bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/output/Sha256.h"

namespace zampdf {
namespace {

using testing::Outcome;
using testing::Quote;
using testing::RunTool;

// A shell command's standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char piece[4096];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, pipe)) > 0;) out.append(piece, got);
    pclose(pipe);
    return out;
}

// Python's JSON parser over a file: the script's output, with `d` the parsed document.
std::string Parsed(const std::string& jsonFile, const std::string& script) {
    return Capture("/usr/bin/python3 -c " + Quote("import json, sys\nd = json.load(open(sys.argv[1]))\n" + script) +
                   " " + Quote(jsonFile) + " 2>&1");
}

const char kImage[] = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray /Width 16 /Height 16";

// Pages of one 16 x 16 image drawn at 1 x 2 inches, turned a quarter, mirrored; a palette
// image; an image whose data the file does not hold; a page drawing nothing.
std::string ScriptFile(const testing::TempDir& dir, const std::string& gray) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 /MediaBox [0 0 612 792] >>");
    const char* contents[6] = {"q 72 0 0 144 0 0 cm /Im0 Do Q", "q 0 72 -72 0 72 0 cm /Im0 Do Q",
                               "q -72 0 0 72 72 0 cm /Im0 Do Q", "q 72 0 0 72 0 0 cm /Im1 Do Q",
                               "q 72 0 0 72 0 0 cm /Im2 Do Q",  "BT ET"};
    for (int k = 0; k < 6; ++k) {
        file.object(3 + k, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(10 + k) +
                               " 0 R /Resources << /XObject << /Im0 20 0 R /Im1 21 0 R /Im2 22 0 R >> >> >>");
    }
    for (int k = 0; k < 6; ++k) file.stream(10 + k, "", contents[k]);
    file.stream(20, kImage, gray);
    std::string indices;
    for (int i = 0; i < 256; ++i) indices += static_cast<char>(i % 4);
    file.stream(21,
                "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 16 /Height 16 "
                "/ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ff808080>]",
                indices);
    // Said to be longer than the file: under --strict the page cannot deliver it.
    file.stream(22, kImage, gray, "900000");
    file.section("/Root 1 0 R");
    const std::string bytes = file.bytes();
    const std::string pdf = dir.file("scripts.pdf");
    testing::WriteFile(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return pdf;
}

std::string Hex256(const std::string& bytes) {
    Sha256 digest;
    digest.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return digest.hex();
}

TEST(InfoForScripts, TheJsonReadsBackWithNamesPlacementsResolutionsErrorsAndDigests) {
    testing::TempDir dir;
    const std::string gray = sampledata::SeededString(256, 11);
    const std::string pdf = ScriptFile(dir, gray);
    Outcome json = RunTool("info --strict --json --digest " + Quote(pdf), dir);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    testing::WriteFile(dir.file("info.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
    const std::string lines = Parsed(dir.file("info.json"), R"(
for i in d['images']:
    if 'error' in i:
        print(i['page'], 'error', i['error'], i['errorText'])
    elif 'image' in i:
        print(i['page'], i['image'])
    else:
        print(i['page'], i['compression'], i['compressionName'], i['photometric'], i['photometricName'],
              i['xResolution'], i['yResolution'], i['resolution'], i['orientation'], i['rotation'], i['flip'],
              i['tiffOrientation'], i['colorMapSize'], i['paletteEntries'], i['lossless'], i['bytes'], i['sha256'])
)");
    const std::string sha = Hex256(gray);
    std::string indices;
    for (int i = 0; i < 256; ++i) indices += static_cast<char>(i % 4);
    const std::string expected =
        "1 1 none 1 black-is-zero 16 8 16 1 0 False 1 0 0 True 256 " + sha + "\n" +
        "2 1 none 1 black-is-zero 16 16 16 2 270 False 8 0 0 True 256 " + sha + "\n" +
        "3 1 none 1 black-is-zero 16 16 16 5 0 True 2 0 0 True 256 " + sha + "\n" +
        "4 1 none 3 palette 16 16 16 1 0 False 1 256 4 True 256 " + Hex256(indices) + "\n" +
        "5 error -4453 structure not readable or not supported\n"
        "6 no image\n";
    EXPECT_EQ(lines, expected) << json.out;

    // The digest is that of the bytes a standard tool computes over the stored data.
    testing::WriteFile(dir.file("gray.raw"), std::vector<uint8_t>(gray.begin(), gray.end()));
    EXPECT_EQ(Capture("sha256sum " + Quote(dir.file("gray.raw"))).substr(0, 64), sha);

    // Without --digest the key is there, null; the text form names what the numbers mean.
    Outcome plain = RunTool("info --strict --json " + Quote(pdf), dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out.find(sha), std::string::npos);
    EXPECT_NE(plain.out.find("\"sha256\": null"), std::string::npos) << plain.out;
    Outcome text = RunTool("info --strict " + Quote(pdf), dir);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  1: 16 x 16, 8 bits x 1, compression 1 (none), photometric 1 (black-is-zero), 16 x 8 dpi, "
                            "orientation 1 (upright), colour map 0, 256 bytes\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("orientation 2 (turned 270 clockwise)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("orientation 5 (mirrored)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  5: error -4453 (structure not readable or not supported"), std::string::npos) << text.out;
}

TEST(InfoForScripts, PagesListsOnlyTheNamedPagesInTheirOrder) {
    testing::TempDir dir;
    const std::string pdf = ScriptFile(dir, sampledata::SeededString(256, 12));
    struct Case {
        const char* arguments;
        const char* expected;  // the pages of pageList, then those of images
    };
    const Case cases[] = {
        {"--pages 4,2", "[4, 2] [4, 2]\n"},
        {"--pages r1-5", "[6, 5] [6, 5]\n"},
        {"--pages 3 --no-images", "[3] None\n"},
        {"", "[1, 2, 3, 4, 5, 6] [1, 2, 3, 4, 5, 6]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome json = RunTool("info --strict --json " + std::string(c.arguments) + " " + Quote(pdf), dir);
        ASSERT_EQ(json.exitCode, 0) << json.err;
        testing::WriteFile(dir.file("pages.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
        EXPECT_EQ(Parsed(dir.file("pages.json"),
                         "print([p['page'] for p in d['pageList']], d['images'] and [i['page'] for i in d['images']])"),
                  c.expected);
    }
    // A page the document does not have is refused before anything is printed.
    Outcome beyond = RunTool("info --json --pages 7 " + Quote(pdf), dir);
    EXPECT_NE(beyond.exitCode, 0);
    EXPECT_NE(beyond.err.find("--pages 7"), std::string::npos) << beyond.err;
}

// A file that cannot be read still gives scripts a JSON document: what is known of it, the
// driver's code (null when the driver was never asked) and the text.
TEST(InfoForScripts, ARefusedFilePrintsItsErrorAsJson) {
    testing::TempDir dir;
    const std::string notPdf = dir.file("not.pdf");
    testing::WriteFile(notPdf, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    struct Case {
        std::string file;
        int exitCode;
        std::string expected;
    };
    const Case cases[] = {
        {notPdf, 2, "6 -4453 True\n"},
        {dir.file("missing.pdf"), 1, "0 None True\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Outcome json = RunTool("info --json " + Quote(c.file), dir);
        EXPECT_EQ(json.exitCode, c.exitCode);
        EXPECT_FALSE(json.err.empty());
        testing::WriteFile(dir.file("refused.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
        // The text is the message the program writes to standard error.
        EXPECT_EQ(Capture("printf %s " + Quote(json.err) + " | /usr/bin/python3 -c " +
                          Quote("import json, sys\nd = json.load(open(sys.argv[1]))\n"
                                "print(d['size'], d['error'], d['errorText'] in sys.stdin.read())") +
                          " " + Quote(dir.file("refused.json"))),
                  c.expected);
    }
}

// Every key the JSON of info can hold is named in the manual page's section of info.
TEST(InfoForScripts, TheManualPageNamesEveryKey) {
    testing::TempDir dir;
    const std::string pdf = ScriptFile(dir, sampledata::SeededString(256, 13));
    const std::string notPdf = dir.file("not.pdf");
    testing::WriteFile(notPdf, std::vector<uint8_t>{'x', '\n'});
    std::set<std::string> keys;
    for (const std::string& arguments : {"--strict --digest " + Quote(pdf), Quote(notPdf)}) {
        Outcome json = RunTool("info --json " + arguments, dir);
        testing::WriteFile(dir.file("keys.json"), std::vector<uint8_t>(json.out.begin(), json.out.end()));
        std::istringstream names(Parsed(dir.file("keys.json"), R"(
def walk(v):
    if isinstance(v, dict):
        for k, e in v.items():
            print(k)
            walk(e)
    elif isinstance(v, list):
        for e in v:
            walk(e)
walk(d)
)"));
        for (std::string key; std::getline(names, key);) keys.insert(key);
    }
    ASSERT_TRUE(keys.count("compressionName") && keys.count("errorText") && keys.count("sha256"));
    const std::string man = testing::ReadText(std::string(ZAMPDF_SOURCE_DIR) + "/tools/zampdf/doc/zampdf.1");
    const size_t start = man.find("\n.SS info");
    ASSERT_NE(start, std::string::npos);
    const std::string section = man.substr(start, man.find("\n.SS ", start + 1) - start);
    for (const std::string& key : keys) {
        EXPECT_TRUE(section.find("\n.B " + key + "\n") != std::string::npos ||
                    section.find("\n.BR " + key + " ") != std::string::npos)
            << key << " is not named in the manual page's info";
    }
}

// SHA-256 of FIPS 180-4's examples, given whole and in pieces.
TEST(InfoForScripts, Sha256GivesTheStandardsDigests) {
    const std::string million(1000000, 'a');
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), size_t(7), size_t(64), size_t(1) << 20}) {
            Sha256 digest;
            for (size_t at = 0; at < c.message.size(); at += piece)
                digest.update(reinterpret_cast<const uint8_t*>(c.message.data()) + at,
                              std::min(piece, c.message.size() - at));
            EXPECT_EQ(digest.hex(), c.digest) << c.message.size() << " bytes in pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace zampdf
