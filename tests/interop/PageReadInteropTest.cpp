// Page images of files other producers wrote, read through the driver: for every page the tags
// agree with the image object as qpdf shows it, and the delivered bytes equal its stream data
// as qpdf gives it (RunLength removed); the same for the files' RC4, AES-128 and AES-256 versions
// from qpdf --encrypt.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "platform/Module.h"
#include "filters/LzwDecoder.h"
#include "zampdf.h"

namespace interop {
namespace {

using DriverPage = DeliveredPage;

// Every page of the file in the image mode, read in pieces of seeded sizes.
std::vector<DriverPage> ReadWithDriver(const std::string& pdf, int32_t mode, int32_t* openResult) {
    return ReadThroughDriver(pdf, mode, {256, 257, 258, 259, 262, 274, 277, 282, 292, 317}, 7, 65536, openResult);
}

struct QpdfImage {
    int32_t object = 0;
    std::string dictionary;
};

// The images of each page as qpdf lists them.
std::vector<std::vector<QpdfImage>> QpdfImages(const std::string& pdf) {
    std::vector<std::vector<QpdfImage>> pages;
    RunResult run = RunCommand("qpdf --show-pages --with-images " + Quote(pdf));
    std::regex pageLine("^page [0-9]+:"), imageLine("^ +/[^:]+: ([0-9]+) 0 R");
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, pageLine)) {
            pages.emplace_back();
        } else if (std::regex_search(line, match, imageLine) && !pages.empty()) {
            QpdfImage image;
            image.object = std::stoi(match[1]);
            image.dictionary = RunCommand("qpdf --show-object=" + std::to_string(image.object) + " " + Quote(pdf)).out;
            pages.back().push_back(image);
        }
    }
    return pages;
}

int32_t DictionaryNumber(const std::string& dictionary, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(dictionary, match, std::regex(key + " ([0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

// The stored data, or for data without a compression the data decoded (RunLength and the text
// encodings removed).
std::string StreamData(const std::string& pdf, int32_t object, bool decoded) {
    std::string command = "qpdf --show-object=" + std::to_string(object) +
                          (decoded ? " --filtered-stream-data --decode-level=specialized" : " --raw-stream-data") +
                          " " + Quote(pdf);
    return RunCommand(command).out;
}

// Whether the driver removes a filter from the image's data on its way: RunLength, a text
// encoding, or the first of two filters.
bool RemovesAFilter(const std::string& dictionary) {
    return dictionary.find("/RunLengthDecode") != std::string::npos || dictionary.find("/ASCII") != std::string::npos ||
           std::regex_search(dictionary, std::regex("/Filter \\[ */[A-Za-z0-9]+ */[A-Za-z0-9]+"));
}

// The compression tag the filter names in a dictionary give.
int32_t ExpectedCompression(const std::string& dictionary) {
    if (dictionary.find("/DCTDecode") != std::string::npos) return 6;
    if (dictionary.find("/LZWDecode") != std::string::npos) return 5;
    if (dictionary.find("/FlateDecode") != std::string::npos) return 50013;
    if (dictionary.find("/CCITTFaxDecode") != std::string::npos) {
        return dictionary.find("/K -") != std::string::npos ? 4 : 3;
    }
    return 1;
}

class PageReadInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "tiff2pdf", "gs", "mutool", "qpdf", "convert", "tiffcp");
        ReleaseLzwLibrary();
        platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
        m_gray = m_dir.file("gray.pgm");
        m_rgb = m_dir.file("rgb.ppm");
        m_bilevel = m_dir.file("bilevel.pbm");
        WritePnm(m_gray, Pattern(300, 200, 1, 1));
        WritePnm(m_rgb, Pattern(250, 180, 3, 2));
        WritePnm(m_bilevel, Pattern(640, 400, 1, 3), true);
    }
    void TearDown() override {
        ReleaseLzwLibrary();
        platform::ModuleClearOverrides();
    }

    // Every page of the file and of its RC4 and AES versions, against qpdf.
    void check(const std::string& pdf) {
        SCOPED_TRACE(pdf);
        std::vector<std::string> versions = {pdf};
        const struct {
            const char* name;
            const char* bits;
            const char* extra;
        } methods[] = {{"rc4-40", "40", ""}, {"rc4-128", "128", " --use-aes=n"}, {"aes-128", "128", " --use-aes=y"},
                       {"aes-256", "256", ""}};
        for (const auto& method : methods) {
            const char* bits = method.bits;
            std::string encrypted = pdf + "." + method.name + ".pdf";
            std::string extra = method.extra;
            // qpdf exits with 3 for warnings: the driver's own files have three objects at offset 0.
            const int32_t exit = RunCommand("qpdf --allow-weak-crypto --stream-data=preserve --object-streams=disable --encrypt '' owner " +
                                            std::string(bits) + extra + " -- " + Quote(pdf) + " " + Quote(encrypted))
                                     .exitCode;
            ASSERT_TRUE(exit == 0 || exit == 3) << exit;
            versions.push_back(encrypted);
        }
        for (const std::string& version : versions) {
            SCOPED_TRACE(version);
            const std::vector<std::vector<QpdfImage>> expected = QpdfImages(version);
            ASSERT_FALSE(expected.empty());
            int32_t opened = 0;
            std::vector<DriverPage> pages = ReadWithDriver(version, 0, &opened);
            ASSERT_EQ(opened, 0);
            ASSERT_EQ(pages.size(), expected.size());
            for (size_t p = 0; p < pages.size(); ++p) {
                SCOPED_TRACE("page " + std::to_string(p + 1));
                ASSERT_EQ(expected[p].size(), 1u) << "one image per page in these files";
                const QpdfImage& image = expected[p][0];
                const DriverPage& page = pages[p];
                ASSERT_EQ(page.result, 0) << image.dictionary;
                EXPECT_EQ(page.tags.at(256), DictionaryNumber(image.dictionary, "/Width"));
                EXPECT_EQ(page.tags.at(257), DictionaryNumber(image.dictionary, "/Height"));
                int32_t bits = DictionaryNumber(image.dictionary, "/BitsPerComponent");
                if (image.dictionary.find("/ImageMask true") != std::string::npos) bits = 1;
                EXPECT_EQ(page.tags.at(258), bits);
                EXPECT_EQ(page.tags.at(259), ExpectedCompression(image.dictionary));
                // ZAMPDF_TAG_PREDICTOR: 2 for TIFF's predictor, 10 for any PNG predictor, absent otherwise.
                const int32_t predictor = DictionaryNumber(image.dictionary, "/Predictor");
                EXPECT_EQ(page.tags.at(317), predictor >= 10 ? 10 : predictor == 2 ? 2 : -1);
                EXPECT_EQ(page.readError, ZAMPDF_ERR_NO_DATA);
                // The driver removes RunLength and the text encodings; compressed data stays.
                const bool compressed = ExpectedCompression(image.dictionary) != 1;
                const bool encoded = image.dictionary.find("/ASCII") != std::string::npos;
                // The count of the bytes is told at the open where they are the stored ones (the
                // reader checks that it is what the reads delivered).
                EXPECT_EQ(page.dataSize >= 0, !RemovesAFilter(image.dictionary)) << page.dataSize;
                if (compressed && encoded) continue;  // qpdf cannot remove the encoding alone
                std::string data = StreamData(version, image.object, !compressed);
                EXPECT_EQ(page.data.size(), data.size());
                EXPECT_TRUE(page.data == data) << "delivered bytes differ from the stream data";
            }
        }
    }

    std::string make(const std::string& name, const std::string& command) {
        std::string out = m_dir.file(name);
        std::string line = command;
        line.replace(line.find("OUT"), 3, Quote(out));
        EXPECT_EQ(RunCommand(line).exitCode, 0) << line;
        return out;
    }

    ScratchDir m_dir;
    std::string m_gray, m_rgb, m_bilevel;
};

TEST_F(PageReadInterop, ImageMagickEveryCompression) {
    for (const char* compression : {"None", "RLE", "LZW", "Zip", "JPEG", "Fax", "Group4"}) {
        for (const std::string* input : {&m_gray, &m_rgb, &m_bilevel}) {
            std::string name = std::string("im-") + compression + "-" + std::to_string(input->size()) + ".pdf";
            check(make(name, "convert " + Quote(*input) + " -compress " + compression + " OUT"));
        }
        // A palette image.
        check(make(std::string("im-palette-") + compression + ".pdf",
                   "convert " + Quote(m_rgb) + " -colors 16 -type Palette -compress " + compression + " OUT"));
    }
}

TEST_F(PageReadInterop, Img2pdfTiff2pdfGhostscriptMutool) {
    const std::string jpg = m_dir.file("rgb.jpg"), png = m_dir.file("rgb.png"), palette = m_dir.file("palette.png");
    const std::string grayPng = m_dir.file("gray.png"), g4 = m_dir.file("g4.tif"), lzw = m_dir.file("lzw.tif");
    ASSERT_EQ(RunCommand("convert " + Quote(m_rgb) + " -quality 90 " + Quote(jpg)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(m_rgb) + " " + Quote(png)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(m_gray) + " " + Quote(grayPng)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(m_rgb) + " -colors 16 -type Palette " + Quote(palette)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(m_bilevel) + " -compress Group4 " + Quote(g4)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(m_gray) + " -compress LZW " + Quote(lzw)).exitCode, 0);
    const std::string images = Quote(jpg) + " " + Quote(png) + " " + Quote(grayPng) + " " + Quote(palette);
    const std::string img2pdf = make("img2pdf.pdf", "img2pdf " + images + " -o OUT");
    check(img2pdf);
    check(make("tiff2pdf-g4.pdf", "tiff2pdf -o OUT " + Quote(g4)));
    check(make("tiff2pdf-lzw.pdf", "tiff2pdf -o OUT " + Quote(lzw)));
    check(make("tiff2pdf-jpeg.pdf", "tiff2pdf -j -o OUT " + Quote(lzw)));
    check(make("gs.pdf", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o OUT " + Quote(img2pdf)));
    check(make("mutool.pdf", "mutool convert -o OUT " + Quote(png)));
    // The driver's own files, one page per input.
    check(make("zampdf.pdf", Zampdf() + " create --quiet OUT " + Quote(jpg) + " " + Quote(g4) + " " + Quote(lzw) + " " +
                                 Quote(palette) + " " + Quote(grayPng)));
}

}  // namespace
}  // namespace interop
