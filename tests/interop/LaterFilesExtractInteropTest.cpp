// `zampdf extract` on files of the PDF 1.5 era against pdfimages: pages of every image kind that
// matters (uncompressed, Flate with and without PNG predictors, LZW, CCITT Group 4, JPEG; gray,
// RGB, bilevel, palette, ICCBased gray and RGB without /Alternate, a palette on an ICCBased base),
// made here by hand and by ImageMagick, as written and as qpdf rewrites them with object and
// cross-reference streams and with AES-128 and AES-256; a hybrid file whose update only its
// cross-reference stream lists; pages that inherit their resources from the page tree (and that
// tree as qpdf --qdf writes it); images inside forms, nested, whose extracted files turned by
// their orientation tag show the page as pdftoppm draws it. The files of hand-made images also
// give pdfinfo's page count and strings, and each page's bytes as qpdf gives the image's data.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DocumentProbe.h"
#include "ExtractedPixels.h"
#include "InteropSupport.h"
#include "testkit/LzwEncoder.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/ZlibData.h"

namespace interop {
namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

using zlibdata::Zlib;

std::string Lzw(const std::string& data) {
    lzwtest::Bytes encoded = lzwtest::Encode(lzwtest::Bytes(data.begin(), data.end()));
    return std::string(encoded.begin(), encoded.end());
}

std::string Samples(const Raster& raster) { return std::string(raster.pixels.begin(), raster.pixels.end()); }

// Rows of bits, most significant first, each row whole bytes: 1 for a sample above 127 (white in
// /DeviceGray), or with bits 4 the sample's top four bits.
std::string Packed(const Raster& raster, int bits) {
    std::string out;
    for (int y = 0; y < raster.height; ++y) {
        uint32_t buffer = 0;
        int filled = 0;
        for (int x = 0; x < raster.width; ++x) {
            const uint8_t value = raster.at(x, y)[0];
            buffer = (buffer << bits) | (bits == 1 ? (value > 127 ? 1u : 0u) : static_cast<uint32_t>(value >> 4));
            filled += bits;
            if (filled == 8) {
                out += static_cast<char>(buffer);
                buffer = 0;
                filled = 0;
            }
        }
        if (filled) out += static_cast<char>(buffer << (8 - filled));
    }
    return out;
}

// Each row behind the PNG filter byte of Up (2): the difference from the row above.
std::string PngUpRows(const Raster& raster) {
    const size_t row = static_cast<size_t>(raster.width) * raster.channels;
    std::string out;
    for (int y = 0; y < raster.height; ++y) {
        out += '\2';
        for (size_t i = 0; i < row; ++i) {
            const uint8_t above = y > 0 ? raster.pixels[(y - 1) * row + i] : 0;
            out += static_cast<char>(raster.pixels[y * row + i] - above);
        }
    }
    return out;
}

// Sixteen colours of a palette as a hexadecimal string.
std::string PaletteHex() {
    std::string hex = "<";
    char entry[8];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(entry, sizeof entry, "%02X%02X%02X", (i * 53) % 256, (255 - i * 16) % 256, (i * 97 + 30) % 256);
        hex += entry;
    }
    return hex + ">";
}

// A file made by hand, after its header and binary comment.
pdffile::PdfFileBuilder HandMade() { return pdffile::PdfFileBuilder("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"); }

// Its classic table of one subsection (free entries of generation 1 for the numbers unused) and
// the trailer.
std::string Finish(pdffile::PdfFileBuilder& file, const std::string& trailer) {
    const int count = file.offsets().empty() ? 1 : file.offsets().rbegin()->first + 1;
    for (int n = 1; n < count; ++n)
        if (!file.offsets().count(n)) file.free(n, 1);
    return file.section(trailer, count).bytes();
}

// An image XObject: its dictionary's entries (all but /Length) and stored data.
struct ImageObject {
    std::string kind;
    std::string entries;
    std::string data;
    int width = 0, height = 0;
};

// Objects the kinds' colour spaces name: the ICC profiles.
constexpr int kGrayProfile = 90;
constexpr int kRgbProfile = 91;

class LaterFilesExtract : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("qpdf", "pdfimages", "pdftoppm", "convert", "compare");
        // Ghostscript's profiles (libgs-common): pdfimages draws these gray and RGB profiles as
        // the samples stand.
        m_grayProfile = Text(ReadBytes("/usr/share/color/icc/ghostscript/default_gray.icc"));
        m_rgbProfile = Text(ReadBytes("/usr/share/color/icc/ghostscript/srgb.icc"));
        ASSERT_FALSE(m_grayProfile.empty()) << "Ghostscript's ICC profiles are missing";
        ASSERT_FALSE(m_rgbProfile.empty());
        makeKinds();
    }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir.file(name);
        WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return path;
    }

    // The data of a picture encoded by an ImageMagick or libtiff file: JPEG bytes, or the strip
    // of a Group 4 TIFF file.
    std::string encoded(const Raster& picture, const std::string& name, const std::string& options, bool bilevel) {
        const std::string pnm = m_dir.file(name + (bilevel ? ".pbm" : picture.channels == 3 ? ".ppm" : ".pgm"));
        WritePnm(pnm, picture, bilevel);
        const std::string out = m_dir.file(name + (bilevel ? ".tif" : ".jpg"));
        EXPECT_EQ(RunCommand("convert " + Quote(pnm) + " " + options + " " + Quote(out)).exitCode, 0);
        return bilevel ? Text(RawStrip(out)) : Text(ReadBytes(out));
    }

    void add(const std::string& kind, int width, int height, const std::string& entries, const std::string& data) {
        ImageObject image;
        image.kind = kind;
        image.width = width;
        image.height = height;
        image.entries = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                        std::to_string(height) + " " + entries;
        image.data = data;
        m_kinds.push_back(image);
    }

    // One image of each kind, of odd sizes so that rows end inside a byte.
    void makeKinds() {
        const Raster gray = Pattern(45, 30, 1, 1), rgb = Pattern(37, 23, 3, 2), bilevel = Pattern(83, 41, 1, 3);
        const std::string gray8 = "/ColorSpace /DeviceGray /BitsPerComponent 8";
        const std::string rgb8 = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
        add("gray, uncompressed", 45, 30, gray8, Samples(gray));
        add("RGB, Flate", 37, 23, rgb8 + " /Filter /FlateDecode", Zlib(Samples(rgb)));
        add("RGB, Flate with PNG predictors", 37, 23,
            rgb8 + " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 37 >>", Zlib(PngUpRows(rgb)));
        add("gray, LZW", 45, 30, gray8 + " /Filter /LZWDecode", Lzw(Samples(gray)));
        add("bilevel, Group 4", 83, 41,
            "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
            "/DecodeParms << /K -1 /Columns 83 /Rows 41 >>",
            encoded(bilevel, "g4", "-compress Group4", true));
        add("bilevel, uncompressed", 83, 41, "/ColorSpace /DeviceGray /BitsPerComponent 1", Packed(bilevel, 1));
        add("gray, JPEG", 45, 30, gray8 + " /Filter /DCTDecode", encoded(gray, "gray", "-quality 90", false));
        add("RGB, JPEG", 37, 23, rgb8 + " /Filter /DCTDecode", encoded(rgb, "rgb", "-quality 90", false));
        const std::string indexed = "[/Indexed /DeviceRGB 15 " + PaletteHex() + "]";
        // Indexes of 8 bits: the top four bits of each sample.
        std::string indexes = Samples(gray);
        for (char& c : indexes) c = static_cast<char>(static_cast<uint8_t>(c) >> 4);
        add("palette of 8 bits, Flate", 45, 30, "/ColorSpace " + indexed + " /BitsPerComponent 8 /Filter /FlateDecode",
            Zlib(indexes));
        add("palette of 4 bits, LZW", 45, 30, "/ColorSpace " + indexed + " /BitsPerComponent 4 /Filter /LZWDecode",
            Lzw(Packed(gray, 4)));
        add("ICCBased gray without /Alternate, Flate", 45, 30,
            "/ColorSpace [/ICCBased " + std::to_string(kGrayProfile) + " 0 R] /BitsPerComponent 8 /Filter /FlateDecode",
            Zlib(Samples(gray)));
        add("ICCBased RGB without /Alternate, uncompressed", 37, 23,
            "/ColorSpace [/ICCBased " + std::to_string(kRgbProfile) + " 0 R] /BitsPerComponent 8", Samples(rgb));
        // pdfimages turns the colours of an indexed image through its base's profile, which for
        // Ghostscript's RGB profile moves some by one; its gray profile leaves them.
        add("palette on an ICCBased gray base", 45, 30,
            "/ColorSpace [/Indexed [/ICCBased " + std::to_string(kGrayProfile) +
                " 0 R] 15 <00113355FF7799BBDDEE2244668822CC>] /BitsPerComponent 4",
            Packed(gray, 4));
    }

    void profiles(pdffile::PdfFileBuilder& file) {
        file.stream(kGrayProfile, "/N 1 /Filter /FlateDecode", Zlib(m_grayProfile));
        file.stream(kRgbProfile, "/N 3", m_rgbProfile);
    }

    // One page for each kind, each with its own resources.
    std::string kindsFile() {
        pdffile::PdfFileBuilder file = HandMade();
        std::string kids;
        const int pages = static_cast<int>(m_kinds.size());
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (int k = 0; k < pages; ++k) {
            const ImageObject& image = m_kinds[k];
            const int page = 10 + 3 * k;
            kids += std::to_string(page) + " 0 R ";
            file.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(image.width) + " " +
                                  std::to_string(image.height) + "] /Contents " + std::to_string(page + 1) +
                                  " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
            file.stream(page + 1, "",
                        "q " + std::to_string(image.width) + " 0 0 " + std::to_string(image.height) + " 0 0 cm /Im0 Do Q");
            file.stream(page + 2, image.entries, image.data);
        }
        file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
        file.object(3, "<< /Title (Every kind) /Producer (made by hand) >>");
        profiles(file);
        return writeFile("kinds.pdf", Finish(file, "/Root 1 0 R /Info 3 0 R"));
    }

    // The file as qpdf rewrites it with the options.
    std::string rewritten(const std::string& pdf, const std::string& name, const std::string& options) {
        const std::string out = m_dir.file(name);
        RunResult run = RunCommand("qpdf " + options + " " + Quote(pdf) + " " + Quote(out));
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << options << "\n" << run.err;
        return out;
    }

    // Every page of pdf against pdfimages; pages is how many there are.
    void expectAllPages(const std::string& pdf, const std::string& name, int pages) {
        SCOPED_TRACE(name);
        int compared = 0;
        ExpectPixelsOfPdfimages(pdf, m_dir.file(name), &compared);
        EXPECT_EQ(compared, pages);
    }

    // Pages and strings as pdfinfo shows them; each page's bytes are data's (by default the
    // stream data of the page's first image as qpdf gives it).
    void expectDeliveredAsQpdf(const std::string& pdf, std::vector<std::string> data = {}) {
        SCOPED_TRACE(pdf);
        if (data.empty()) data = QpdfImageData(pdf);
        const Opened expected = PdfInfo(pdf);
        const Opened opened = OpenWithDriver(pdf, true);
        ASSERT_EQ(opened.result, 0);
        EXPECT_EQ(opened.pages, expected.pages);
        EXPECT_EQ(opened.info, expected.info);
        EXPECT_EQ(opened.pageResults, std::vector<int32_t>(data.size(), 0));
        EXPECT_TRUE(opened.pageData == data) << "delivered bytes differ from qpdf's stream data";
    }

    // The page of an extracted TIFF file turned as its orientation tag says, against the page
    // pdftoppm draws at one pixel a point (the page's box is the image's size as shown).
    void expectShownAsDrawn(const std::string& pdf, const std::string& name, int page, int orientation) {
        SCOPED_TRACE(name + " page " + std::to_string(page));
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%03d.tif", page);
        const std::string tif = m_dir.file(name) + suffix;
        TIFF* tiff = TIFFOpen(tif.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint16_t tag = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &tag);
        TIFFClose(tiff);
        EXPECT_EQ(tag, orientation);
        const std::string stored = m_dir.file(name + "-stored.ppm");
        ASSERT_EQ(RunCommand("convert " + Quote(tif) + " -depth 8 " + Quote(stored)).exitCode, 0);
        const Raster shown = Oriented(ReadPnm(stored), tag);
        int uneven = 0;
        const Raster drawn = Render(pdf, page, 72, Renderer::kPoppler, m_dir.path(), &uneven);
        const Difference difference = Compare(shown, drawn);
        EXPECT_TRUE(difference.sameSize) << shown.width << " x " << shown.height << " against " << drawn.width << " x "
                                         << drawn.height;
        EXPECT_EQ(difference.largest, 0);
    }

    ScratchDir m_dir;
    std::string m_grayProfile, m_rgbProfile;
    std::vector<ImageObject> m_kinds;
};

// The kinds as made, and as qpdf rewrites them: object streams (streams compressed, left as they
// are, or decoded), AES-128 and AES-256 (with object streams, with streams left as they are),
// linearized with object streams, and QDF.
TEST_F(LaterFilesExtract, EveryKindInObjectStreamsAndAes) {
    const std::string kinds = kindsFile();
    const int pages = static_cast<int>(m_kinds.size());
    expectAllPages(kinds, "kinds", pages);
    expectDeliveredAsQpdf(kinds);
    const struct {
        const char* name;
        const char* options;
    } versions[] = {
        {"objstm", "--object-streams=generate"},
        {"objstm-as-stored", "--object-streams=generate --compress-streams=n"},
        {"objstm-decoded", "--object-streams=generate --stream-data=uncompress"},
        {"aes128", "--encrypt '' owner 128 --use-aes=y --"},
        {"aes128-as-stored", "--compress-streams=n --encrypt '' owner 128 --use-aes=y --"},
        {"aes256", "--encrypt '' owner 256 --"},
        {"aes256-objstm-as-stored", "--object-streams=generate --compress-streams=n --encrypt '' owner 256 --"},
        {"linearized-objstm", "--object-streams=generate --linearize"},
        {"qdf", "--qdf --object-streams=disable"},
    };
    for (const auto& version : versions) {
        const std::string pdf = rewritten(kinds, std::string(version.name) + ".pdf", version.options);
        expectAllPages(pdf, version.name, pages);
        expectDeliveredAsQpdf(pdf);
    }
    // The versions are what their names say: cross-reference streams, AES.
    const std::string objstm = Text(ReadBytes(m_dir.file("objstm.pdf")));
    EXPECT_NE(objstm.find("/Type /XRef"), std::string::npos);
    EXPECT_NE(objstm.find("/Type /ObjStm"), std::string::npos);
    RunResult info = RunCommand(Zampdf() + " info --json --no-images " + Quote(m_dir.file("aes256-objstm-as-stored.pdf")));
    EXPECT_NE(info.out.find("\"method\": \"AES-256\""), std::string::npos) << info.out;
    info = RunCommand(Zampdf() + " info --json --no-images " + Quote(m_dir.file("aes128-as-stored.pdf")));
    EXPECT_NE(info.out.find("\"method\": \"AES-128\""), std::string::npos) << info.out;
}

// ImageMagick's encodings (ASCII85, RunLength, LZW, Flate, JPEG, CCITT of one and two
// dimensions) in one file, kept as they are under object streams and AES.
TEST_F(LaterFilesExtract, ImageMagickEncodingsInObjectStreamsAndAes) {
    const std::string gray = m_dir.file("im-gray.pgm"), rgb = m_dir.file("im-rgb.ppm"), bilevel = m_dir.file("im-bi.pbm");
    WritePnm(gray, Pattern(61, 40, 1, 4));
    WritePnm(rgb, Pattern(50, 33, 3, 5));
    WritePnm(bilevel, Pattern(130, 70, 1, 6), true);
    const struct {
        const std::string* input;
        const char* options;
    } pages[] = {
        {&gray, "-compress None"},  {&rgb, "-compress RLE"},   {&rgb, "-compress LZW"},
        {&gray, "-compress Zip"},   {&rgb, "-compress JPEG"},  {&bilevel, "-compress Fax"},
        {&bilevel, "-compress Group4"}, {&rgb, "-colors 16 -type Palette -compress Zip"},
    };
    std::string files;
    int made = 0;
    for (const auto& page : pages) {
        const std::string pdf = m_dir.file("im-" + std::to_string(made++) + ".pdf");
        ASSERT_EQ(RunCommand("convert " + Quote(*page.input) + " " + page.options + " " + Quote(pdf)).exitCode, 0);
        files += " " + Quote(pdf);
    }
    const std::string joined = m_dir.file("im.pdf");
    ASSERT_EQ(RunCommand("qpdf --empty --stream-data=preserve --pages" + files + " -- " + Quote(joined)).exitCode, 0);
    for (const auto& version : {std::make_pair("im-objstm", "--object-streams=generate --compress-streams=n"),
                                std::make_pair("im-aes128", "--compress-streams=n --encrypt '' owner 128 --use-aes=y --"),
                                std::make_pair("im-aes256-objstm",
                                               "--object-streams=generate --compress-streams=n --encrypt '' owner 256 --")}) {
        expectAllPages(rewritten(joined, std::string(version.first) + ".pdf", version.second), version.first, made);
    }
}

// A file of two pages, then an update that a reader of classic tables does not see: page 1
// replaced by a page in an object stream that draws a new image, both listed only by the
// cross-reference stream that the update's trailer names in /XRefStm.
TEST_F(LaterFilesExtract, HybridFileMadeByHand) {
    const ImageObject& first = m_kinds[0];   // gray, uncompressed
    const ImageObject& second = m_kinds[1];  // RGB, Flate
    // The update's image: gray LZW of another picture.
    const Raster updated = Pattern(45, 30, 1, 7);
    ImageObject update = m_kinds[3];
    update.data = Lzw(Samples(updated));
    pdffile::PdfFileBuilder file = HandMade();
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string content = "q 45 0 0 30 0 0 cm /Im0 Do Q";
    file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 45 30] /Contents 5 0 R "
                   "/Resources << /XObject << /Im0 6 0 R >> >> >>");
    file.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 37 23] /Contents 5 0 R "
                   "/Resources << /XObject << /Im0 7 0 R >> >> >>");
    file.stream(5, "", content);
    file.stream(6, first.entries, first.data);
    file.stream(7, second.entries, second.data);
    Finish(file, "/Root 1 0 R");

    // Object 8: the object stream holding the new page 3; 9: its image; 10: the
    // cross-reference stream.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 45 30] /Contents 5 0 R "
                             "/Resources << /XObject << /Im0 9 0 R >> >> >>";
    const std::string header = "3 0 ";
    file.stream(8, "/Type /ObjStm /N 1 /First " + std::to_string(header.size()), header + page);
    file.stream(9, update.entries, update.data).unlisted(9);
    // /W [1 4 2]: rows for objects 3 and 9.
    const std::string rows = pdffile::XrefRows({{2, 8, 0}, {1, static_cast<uint32_t>(file.offsetOf(9)), 0}});
    file.stream(10, "/Type /XRef /W [1 4 2] /Index [3 1 9 1] /Size 11", rows);
    const std::string& bytes = file.section("/Root 1 0 R /XRefStm " + std::to_string(file.offsetOf(10))).bytes();
    const std::string pdf = writeFile("hybrid.pdf", bytes);
    expectAllPages(pdf, "hybrid", 2);
    expectDeliveredAsQpdf(pdf);
    // Page 1 shows the update's image, not the first one.
    const std::string expected = m_dir.file("updated.pgm");
    WritePnm(expected, updated);
    EXPECT_EQ(Differences(m_dir.file("hybrid-001.tif"), expected), "0");
}

// Pages without /Resources under /Pages nodes that hold them (directly, or by reference), beside
// pages with their own, as made and as qpdf --qdf, object streams and AES-256 write the tree.
TEST_F(LaterFilesExtract, ResourcesInheritedFromThePageTree) {
    // Images: 30 gray JPEG, 31 Group 4, 32 palette, 33 ICCBased gray, 34 RGB with predictors.
    const int images[] = {6, 4, 8, 10, 2};
    pdffile::PdfFileBuilder file = HandMade();
    for (int k = 0; k < 5; ++k) file.stream(30 + k, m_kinds[images[k]].entries, m_kinds[images[k]].data);
    auto resources = [](int image) { return "<< /XObject << /Im0 " + std::to_string(image) + " 0 R >> >>"; };
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // 2: the root with the JPEG; 3: a node with the Group 4 image by reference (object 20);
    // 4: a node without resources; 5: a node with the ICCBased image under node 4.
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 /MediaBox [0 0 100 100] /Resources " + resources(30) +
                       " >>");
    file.object(3, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 /Resources 20 0 R >>");
    file.object(20, resources(31));
    file.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R 5 0 R] /Count 4 >>");
    file.object(5, "<< /Type /Pages /Parent 4 0 R /Kids [15 0 R 16 0 R] /Count 2 /Resources " + resources(33) + " >>");
    file.stream(21, "", "q 100 0 0 100 0 0 cm /Im0 Do Q");
    auto leaf = [&](int number, int parent, const std::string& own) {
        file.object(number, "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /Contents 21 0 R" +
                                (own.empty() ? "" : " /Resources " + own) + " >>");
    };
    leaf(11, 3, "");               // Group 4, from node 3
    leaf(12, 3, resources(32));    // its own: the palette
    leaf(13, 4, "");               // JPEG, from the root
    leaf(14, 4, resources(34));    // its own: predictors
    leaf(15, 5, "");               // ICCBased gray, from node 5
    leaf(16, 5, "");
    profiles(file);
    const std::string pdf = writeFile("inherited.pdf", Finish(file, "/Root 1 0 R"));
    expectAllPages(pdf, "inherited", 6);
    expectDeliveredAsQpdf(pdf);
    for (const auto& version : {std::make_pair("inherited-qdf", "--qdf --object-streams=disable"),
                                std::make_pair("inherited-objstm", "--object-streams=generate"),
                                std::make_pair("inherited-aes256", "--encrypt '' owner 256 --")}) {
        const std::string copy = rewritten(pdf, std::string(version.first) + ".pdf", version.second);
        expectAllPages(copy, version.first, 6);
        expectDeliveredAsQpdf(copy);
    }
    // qpdf --qdf keeps the resources on the nodes.
    const std::string qdf = Text(ReadBytes(m_dir.file("inherited-qdf.pdf")));
    EXPECT_NE(qdf.find("/Type /Pages"), std::string::npos);
    EXPECT_NE(RunCommand("qpdf --show-object=2 " + Quote(m_dir.file("inherited-qdf.pdf"))).out.find("/Resources"),
              std::string::npos);
}

// Pages whose only XObject is a form that draws the image, through forms nested up to three
// deep, turned by the forms' matrices and the first cm of their content.
TEST_F(LaterFilesExtract, ImagesInsideForms) {
    struct FormPage {
        const char* what;
        int kind;                        // the image
        std::vector<std::string> forms;  // from the page's form inwards: "/Matrix [...]|content"
        bool turned;                     // the image shown a quarter turned
        int orientation;                 // of the extracted TIFF file; 0: not a TIFF file
    };
    // Each form draws the unit square of the next; the page's content scales it to the box.
    const std::string upright = "/Matrix [1 0 0 1 0 0]|/Inner Do";
    const std::vector<FormPage> pages = {
        {"a form drawing a gray image", 0, {upright}, false, 1},
        {"a form turned a quarter", 5, {"/Matrix [0 1 -1 0 1 0]|/Inner Do"}, true, 8},
        {"two forms, turned half", 3, {"/Matrix [-1 0 0 -1 1 1]|/Inner Do", upright}, false, 3},
        {"three forms, a cm turning the second's content", 1,
         {upright, "/Matrix [1 0 0 1 0 0]|q 0 -1 1 0 0 1 cm /Inner Do Q", upright}, true, 6},
        {"a form mirrored, drawing a palette image", 9, {"/Matrix [-1 0 0 1 1 0]|/Inner Do"}, false, 2},
        {"a form drawing JPEG data", 7, {"/Matrix [0 1 -1 0 1 0]|/Inner Do"}, true, 0},
        {"a form with text and a font beside its image", 4, {"/Matrix [1 0 0 1 0 0]|BT ET /Inner Do"}, false, 1},
    };
    pdffile::PdfFileBuilder file = HandMade();
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    int next = 10;
    std::vector<int> images;
    for (const FormPage& page : pages) {
        const ImageObject& image = m_kinds[page.kind];
        const int pageNumber = next++, content = next++, imageNumber = next++;
        images.push_back(imageNumber);
        file.stream(imageNumber, image.entries, image.data);
        // The forms from the innermost out, each naming the one inside as /Inner.
        int inner = imageNumber;
        for (size_t level = page.forms.size(); level-- > 0;) {
            const std::string& form = page.forms[level];
            const size_t bar = form.find('|');
            const int number = next++;
            const bool text = form.find("BT") != std::string::npos;
            file.stream(number,
                        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + form.substr(0, bar) +
                            " /Resources << /XObject << /Inner " + std::to_string(inner) + " 0 R >>" +
                            (text ? " /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>" : "") +
                            " >>",
                        form.substr(bar + 1));
            inner = number;
        }
        const int w = page.turned ? image.height : image.width, h = page.turned ? image.width : image.height;
        file.object(pageNumber, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                                    std::to_string(h) + "] /Contents " + std::to_string(content) +
                                    " 0 R /Resources << /XObject << /Fm0 " + std::to_string(inner) + " 0 R >> >> >>");
        file.stream(content, "", "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Fm0 Do Q");
        kids += std::to_string(pageNumber) + " 0 R ";
    }
    file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    const std::string pdf = writeFile("forms.pdf", Finish(file, "/Root 1 0 R"));
    const int count = static_cast<int>(pages.size());
    expectAllPages(pdf, "forms", count);
    // The bytes of the image inside the forms (qpdf lists a page's own images only).
    std::vector<std::string> data;
    for (int image : images) {
        data.push_back(RunCommand("qpdf --show-object=" + std::to_string(image) + " --raw-stream-data " + Quote(pdf)).out);
    }
    expectDeliveredAsQpdf(pdf, data);
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE(pages[k].what);
        if (pages[k].orientation > 0) expectShownAsDrawn(pdf, "forms", k + 1, pages[k].orientation);
    }
    const std::string streams = rewritten(pdf, "forms-aes256-objstm.pdf", "--object-streams=generate --encrypt '' owner 256 --");
    expectAllPages(streams, "forms-aes256-objstm", count);
    expectShownAsDrawn(streams, "forms-aes256-objstm", 4, 6);
}

}  // namespace
}  // namespace interop
