// Files written directly through the driver's functions onto real files with the default I/O,
// checked by qpdf, pdfimages, pdfinfo, pdftoppm and mutool: every compression and colour the
// writer knows, orientation and resolution, information strings, deleted and moved pages, and a
// file of ours modified after it was written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "tests/writer/OlderForm.h"
#include "tests/writer/ReaderStandIn.h"
#include "zampdf.h"

namespace interop {
namespace {

struct Page {
    int32_t width = 0, height = 0, bits = 8, samples = 1, compression = ZAMPDF_COMPRESSION_FLATE;
    int32_t photometric = 1, resolution = 72, orientation = 1;
    std::vector<uint8_t> data;
    std::vector<uint16_t> colorMap;
    int32_t mode = ZAMPDF_PAGE_INSERT;
    int32_t pageNumber = 0;  // 0: after the last page
};

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// PDF LZW with 9-bit codes only: a clear code, literal codes, a clear code again before the
// table would need a tenth bit, and the end code.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& raw) {
    std::vector<int> codes = {256};
    int sinceClear = 0;
    for (uint8_t byte : raw) {
        codes.push_back(byte);
        if (++sinceClear == 250) {
            codes.push_back(256);
            sinceClear = 0;
        }
    }
    codes.push_back(257);
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer = (buffer << 9) | static_cast<uint32_t>(code);
        bits += 9;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits) out.push_back(static_cast<uint8_t>(buffer << (8 - bits)));
    return out;
}

// A white page in CCITT Group 4: every row is "vertical 0" against a white reference (one bit
// 1), then the end-of-block of two EOL codes.
std::vector<uint8_t> WhiteGroup4(int rows) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            buffer = (buffer << 1) | ((code >> i) & 1);
            if (++bits == 8) {
                out.push_back(static_cast<uint8_t>(buffer));
                buffer = 0;
                bits = 0;
            }
        }
    };
    for (int r = 0; r < rows; ++r) put(1, 1);
    put(1, 12);
    put(1, 12);
    if (bits) put(0, 8 - bits);
    return out;
}

// A white page in CCITT Group 3, one-dimensional: every row an EOL and one white run of the
// whole width (its make-up code and the terminating code of 0), then six EOLs.
std::vector<uint8_t> WhiteGroup3(int rows) {
    std::vector<uint8_t> out;
    uint32_t buffer = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            buffer = (buffer << 1) | ((code >> i) & 1);
            if (++bits == 8) {
                out.push_back(static_cast<uint8_t>(buffer));
                buffer = 0;
                bits = 0;
            }
        }
    };
    for (int r = 0; r < rows; ++r) {
        put(1, 12);           // EOL
        put(0x9B, 9);         // white make-up 1728: 010011011
        put(0x35, 8);         // white terminating 0: 00110101
    }
    for (int i = 0; i < 6; ++i) put(1, 12);
    if (bits) put(0, 8 - bits);
    return out;
}

// The samples of a one-channel picture at 8 bits, or their high halves packed at 4 bits.
std::vector<uint8_t> Samples(const Raster& picture, int bits) {
    if (bits == 8) return picture.pixels;
    std::vector<uint8_t> packed;
    for (int y = 0; y < picture.height; ++y) {
        uint8_t byte = 0;
        for (int x = 0; x < picture.width; ++x) {
            byte = static_cast<uint8_t>((byte << 4) | (picture.at(x, y)[0] >> 4));
            if (x % 2 == 1) packed.push_back(byte);
        }
        if (picture.width % 2) packed.push_back(static_cast<uint8_t>(byte << 4));
    }
    return packed;
}

// A palette of n colours as ZAMPDF_TAG_COLOR_MAP wants it and as RGB triples.
std::vector<uint16_t> PaletteTag(int colors, std::vector<uint8_t>* rgb) {
    std::vector<uint16_t> tag(3 * colors);
    rgb->assign(3 * colors, 0);
    for (int j = 0; j < colors; ++j) {
        const uint8_t c[3] = {static_cast<uint8_t>(j * 255 / (colors - 1)), static_cast<uint8_t>((j * 97) & 255),
                              static_cast<uint8_t>(255 - j * 255 / (colors - 1))};
        for (int p = 0; p < 3; ++p) {
            tag[p * colors + j] = static_cast<uint16_t>(c[p] * 257);
            (*rgb)[3 * j + p] = c[p];
        }
    }
    return tag;
}

class WriterInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZamPdfNew(&m_document), 0);
        setText(ZAMPDF_TAG_FILE_NAME, pdf().c_str());
    }
    void TearDown() override { ZamPdfFree(m_document); }

    std::string pdf() const { return m_dir.file("out.pdf"); }
    void setText(int32_t id, const char* text) {
        TagSetValues(TagListFind(ZamPdfDocTags(m_document), id), 0, ZAM_ASCII, 0, text);
    }

    void write(const Page& page) {
        ZamPdfPage* handle = nullptr;
        int32_t number = page.pageNumber ? page.pageNumber : ZamPdfDocPageCount(m_document) + 1;
        ASSERT_EQ(ZamPdfPageOpen(m_document, &handle, number, page.mode), 0);
        ZamTagList* tags = ZamPdfPageTags(handle);
        const std::pair<int32_t, int32_t> values[] = {
            {ZAMPDF_TAG_WIDTH, page.width},          {ZAMPDF_TAG_HEIGHT, page.height},
            {ZAMPDF_TAG_BITS_PER_SAMPLE, page.bits}, {ZAMPDF_TAG_SAMPLES_PER_PIXEL, page.samples},
            {ZAMPDF_TAG_COMPRESSION, page.compression}, {ZAMPDF_TAG_PHOTOMETRIC, page.photometric},
            {ZAMPDF_TAG_X_RESOLUTION, page.resolution}, {ZAMPDF_TAG_Y_RESOLUTION, page.resolution},
            {ZAMPDF_TAG_ORIENTATION, page.orientation}};
        for (const auto& value : values) ASSERT_EQ(TagSetValue(TagListFind(tags, value.first), value.second), 0);
        if (!page.colorMap.empty()) {
            ZamTag* map = TagCreate(ZAMPDF_TAG_COLOR_MAP, ZAM_SHORT, 0);
            ASSERT_EQ(TagListAdd(tags, map), 0);
            ASSERT_EQ(TagSetValues(map, 0, ZAM_SHORT, static_cast<int32_t>(page.colorMap.size()), page.colorMap.data()),
                      0);
        }
        // The data in pieces, as a host streams it.
        for (size_t at = 0; at < page.data.size(); at += 1000) {
            int32_t piece = static_cast<int32_t>(std::min<size_t>(1000, page.data.size() - at));
            ASSERT_EQ(ZamPdfPageWrite(handle, page.data.data() + at, piece), piece);
        }
        ASSERT_EQ(ZamPdfPageClose(handle), 0);
    }

    void expectAccepted() {
        std::string report;
        EXPECT_TRUE(QpdfAccepts(pdf(), &report)) << report;
    }

    // qpdf, pypdf, pikepdf and pdfinfo all take the file as it is, with this many pages.
    void expectEveryCheckerAccepts(const std::string& file, int pages) {
        std::string report;
        EXPECT_TRUE(QpdfAccepts(file, &report)) << report;
        EXPECT_TRUE(PythonReadersAccept(file, pages, &report)) << report;
        RunResult info = RunCommand("pdfinfo " + Quote(file));
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_EQ(info.err, "");
        const size_t line = info.out.find("\nPages:");
        ASSERT_NE(line, std::string::npos) << info.out;
        EXPECT_EQ(std::atoi(info.out.c_str() + line + 7), pages) << info.out;
    }

    // The document handle made again over the same file, opened as it now is.
    void reopen() {
        ZamPdfFree(m_document);
        ASSERT_EQ(ZamPdfNew(&m_document), 0);
        setText(ZAMPDF_TAG_FILE_NAME, pdf().c_str());
        ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    }

    ScratchDir m_dir;
    ZamPdfDoc* m_document = nullptr;
};

TEST_F(WriterInterop, EveryCompressionAndColourIsListedAsWritten) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "convert");
    const Raster gray = Pattern(120, 90, 1, 1);
    const Raster rgb = Pattern(100, 70, 3, 2);
    std::vector<uint8_t> palette;
    struct Case {
        Page page;
        ListedImage listed;
    };
    std::vector<Case> cases;
    auto add = [&](Page page, const char* colour, int components, int bits, const char* encoding) {
        cases.push_back({page, {0, page.width, page.height, colour, components, bits, encoding}});
    };
    Page page;
    page.width = 2550, page.height = 3300, page.bits = 1, page.compression = ZAMPDF_COMPRESSION_CCITT_G4;
    page.photometric = 0, page.resolution = 300, page.data = WhiteGroup4(3300);
    add(page, "gray", 1, 1, "ccitt");
    page.compression = ZAMPDF_COMPRESSION_CCITT_G3, page.width = 1728, page.height = 10, page.resolution = 200;
    page.data.assign(50, 0);
    add(page, "gray", 1, 1, "ccitt");
    page = Page();
    page.width = gray.width, page.height = gray.height, page.data = Deflate(gray.pixels);
    add(page, "gray", 1, 8, "image");
    page.compression = ZAMPDF_COMPRESSION_LZW, page.data = Lzw(gray.pixels);
    add(page, "gray", 1, 8, "image");  // poppler names LZW data "image"
    page = Page();
    page.width = rgb.width, page.height = rgb.height, page.samples = 3, page.photometric = 2;
    page.data = Deflate(rgb.pixels);
    add(page, "rgb", 3, 8, "image");
    page.compression = ZAMPDF_COMPRESSION_LZW, page.data = Lzw(rgb.pixels);
    add(page, "rgb", 3, 8, "image");
    page = Page();
    page.width = gray.width, page.height = gray.height, page.photometric = 3;
    page.colorMap = PaletteTag(256, &palette), page.data = Deflate(gray.pixels);
    add(page, "index", 1, 8, "image");
    page.bits = 4, page.colorMap = PaletteTag(16, &palette), page.data = Lzw(Samples(gray, 4));
    page.compression = ZAMPDF_COMPRESSION_LZW;
    add(page, "index", 1, 4, "image");
    for (int channels : {1, 3}) {
        const std::string jpeg = m_dir.file("in.jpg");
        ASSERT_EQ(RunCommand("convert -size 64x48 gradient:red-blue " + std::string(channels == 1 ? "-colorspace Gray " : "") +
                             Quote(jpeg)).exitCode, 0);
        page = Page();
        page.width = 64, page.height = 48, page.samples = channels, page.photometric = channels == 1 ? 1 : 6;
        page.compression = ZAMPDF_COMPRESSION_JPEG, page.data = ReadBytes(jpeg);
        add(page, channels == 1 ? "gray" : "rgb", channels, 8, "jpeg");
    }

    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    for (const Case& c : cases) write(c.page);
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);

    expectAccepted();
    std::vector<ListedImage> images = PdfImagesList(pdf());
    std::vector<PageSize> sizes = PdfInfoPageSizes(pdf());
    ASSERT_EQ(images.size(), cases.size());
    ASSERT_EQ(sizes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "page " << i + 1);
        const ListedImage& expected = cases[i].listed;
        EXPECT_EQ(images[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(images[i].width, expected.width);
        EXPECT_EQ(images[i].height, expected.height);
        EXPECT_EQ(images[i].colour, expected.colour);
        EXPECT_EQ(images[i].components, expected.components);
        EXPECT_EQ(images[i].bits, expected.bits);
        EXPECT_EQ(images[i].encoding, expected.encoding);
        // The page is the image size at its resolution in points, fractions kept, and an inch at
        // least; pdfinfo shows two decimals.
        const Page& p = cases[i].page;
        auto side = [&](int32_t samples) {
            return samples * 72 / p.resolution < 72 ? 72.0 : samples * 72.0 / p.resolution;
        };
        EXPECT_NEAR(sizes[i].width, side(p.width), 0.006);
        EXPECT_NEAR(sizes[i].height, side(p.height), 0.006);
    }
}

TEST_F(WriterInterop, PalettePagesRenderTheirColours) {
    REQUIRE_TOOLS("qpdf", "pdftoppm", "mutool");
    const Raster indexes = Pattern(100, 80, 1, 5);
    std::vector<uint8_t> palette256, palette16;
    Page page;
    page.width = indexes.width, page.height = indexes.height, page.photometric = 3;
    page.colorMap = PaletteTag(256, &palette256), page.data = Lzw(indexes.pixels);
    page.compression = ZAMPDF_COMPRESSION_LZW;
    Page small = page;
    small.bits = 4, small.colorMap = PaletteTag(16, &palette16), small.data = Deflate(Samples(indexes, 4));
    small.compression = ZAMPDF_COMPRESSION_FLATE;

    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    write(page);
    write(small);
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    expectAccepted();

    for (Renderer renderer : {Renderer::kPoppler, Renderer::kMuPdf}) {
        for (int number = 1; number <= 2; ++number) {
            SCOPED_TRACE(::testing::Message() << RendererName(renderer) << " page " << number);
            int uneven = 0;
            Raster rendered = Render(pdf(), number, 72, renderer, m_dir.path(), &uneven);
            ASSERT_EQ(rendered.width, indexes.width);
            ASSERT_EQ(rendered.height, indexes.height);
            int wrong = 0;
            for (int y = 0; y < indexes.height; ++y) {
                for (int x = 0; x < indexes.width; ++x) {
                    int index = number == 1 ? indexes.at(x, y)[0] : indexes.at(x, y)[0] >> 4;
                    const uint8_t* colour = (number == 1 ? palette256.data() : palette16.data()) + 3 * index;
                    const uint8_t* got = rendered.at(x, y);
                    if (got[0] != colour[0] || got[1] != colour[1] || got[2] != colour[2]) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(WriterInterop, OrientationAndResolutionGiveThePageSize) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdftoppm");
    struct Case {
        int32_t width, height, resolution, orientation;
        double pageWidth, pageHeight;
    };
    const Case cases[] = {{2550, 3300, 300, 1, 612, 792},
                          {1700, 2200, 200, 6, 792, 612},
                          {100, 100, 300, 1, 72, 72},
                          {300, 200, 100, 8, 144, 216},
                          {300, 200, 100, 3, 216, 144}};
    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    for (const Case& c : cases) {
        Page page;
        page.width = c.width, page.height = c.height, page.bits = 1, page.photometric = 0;
        page.compression = ZAMPDF_COMPRESSION_CCITT_G4, page.resolution = c.resolution;
        page.orientation = c.orientation, page.data = WhiteGroup4(c.height);
        write(page);
    }
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    expectAccepted();
    std::vector<PageSize> sizes = PdfInfoPageSizes(pdf());
    ASSERT_EQ(sizes.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i].width, cases[i].pageWidth) << i;
        EXPECT_EQ(sizes[i].height, cases[i].pageHeight) << i;
    }
    // A white page renders white: the image covers the page and decodes.
    int uneven = 0;
    Raster rendered = Render(pdf(), 2, 72, Renderer::kPoppler, m_dir.path(), &uneven);
    ASSERT_EQ(rendered.width, 792);
    ASSERT_EQ(rendered.height, 612);
    for (uint8_t value : rendered.pixels) ASSERT_EQ(value, 255);
}

TEST_F(WriterInterop, InformationStringsReadBackAsWritten) {
    REQUIRE_TOOLS("qpdf", "pdfinfo");
    setText(ZAMPDF_TAG_WRITE_TITLE, "C:\\scans\\(draft");
    setText(ZAMPDF_TAG_WRITE_AUTHOR, "A. Author (scanner)");
    setText(ZAMPDF_TAG_WRITE_SUBJECT, "close) only\rand a CR");
    setText(ZAMPDF_TAG_WRITE_KEYWORDS, ") >>\nendobj\n99 0 obj\n(");
    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    Page page;
    page.width = 8, page.height = 8, page.data = Deflate(std::vector<uint8_t>(64, 128));
    write(page);
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    expectAccepted();
    RunResult info = RunCommand("pdfinfo " + Quote(pdf()));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Title:           C:\\scans\\(draft\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Author:          A. Author (scanner)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Producer:        Corvale (ZAMPDF Ver.7.5.48)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Keywords:        ) >>\nendobj\n99 0 obj\n(\n"), std::string::npos) << info.out;
    RunResult object = RunCommand("qpdf --show-object=99 " + Quote(pdf()));
    EXPECT_EQ(object.out.find("obj"), std::string::npos) << "the keywords made no object: " << object.out;
    EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos);
}

TEST_F(WriterInterop, DeletedAndMovedPagesOfANewDocument) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo");
    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    for (int i = 0; i < 5; ++i) {
        Page page;
        page.width = 10 + i, page.height = 10, page.data = Deflate(std::vector<uint8_t>(10 * (10 + i), 50));
        write(page);
    }
    ASSERT_EQ(ZamPdfDocPageDelete(m_document, 2, 2), 0);   // 10 12 13 14
    ASSERT_EQ(ZamPdfDocPageMove(m_document, 4, 4, 1), 0);  // 14 10 12 13
    ASSERT_EQ(ZamPdfDocPageMove(m_document, 1, 2, 5), 0);  // 12 13 14 10
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    expectAccepted();
    std::vector<ListedImage> images = PdfImagesList(pdf());
    std::vector<int> widths;
    for (const ListedImage& image : images) widths.push_back(image.width);
    EXPECT_EQ(widths, (std::vector<int>{12, 13, 14, 10}));
    EXPECT_EQ(PdfInfoPageSizes(pdf()).size(), 4u);
}

TEST_F(WriterInterop, AFileOfOursModifiedAfterwards) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo");
    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    for (int i = 0; i < 3; ++i) {
        Page page;
        page.width = 80 + i, page.height = 80, page.data = Deflate(std::vector<uint8_t>(80 * (80 + i), 90));
        write(page);
    }
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    const std::vector<uint8_t> original = ReadBytes(pdf());
    ZamPdfFree(m_document);

    // Opened again as the reader opens a file of ours, then edited and given a page more.
    ASSERT_EQ(ZamPdfNew(&m_document), 0);
    setText(ZAMPDF_TAG_FILE_NAME, pdf().c_str());
    ASSERT_EQ(writertest::OpenAsReader(m_document, pdf(), std::string(original.begin(), original.end())), 0);
    ASSERT_EQ(ZamPdfDocPageDelete(m_document, 1, 1), 0);   // 81 82
    ASSERT_EQ(ZamPdfDocPageMove(m_document, 2, 2, 1), 0);  // 82 81
    Page page;
    page.width = 90, page.height = 80, page.data = Deflate(std::vector<uint8_t>(90 * 80, 200));
    page.pageNumber = 2;
    write(page);  // 82 90 81
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);

    const std::vector<uint8_t> modified = ReadBytes(pdf());
    ASSERT_GT(modified.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), modified.begin())) << "the old bytes stay";
    expectAccepted();
    std::vector<int> widths;
    for (const ListedImage& image : PdfImagesList(pdf())) widths.push_back(image.width);
    EXPECT_EQ(widths, (std::vector<int>{82, 90, 81}));
    std::vector<PageSize> sizes = PdfInfoPageSizes(pdf());
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[1].width, 90);
}

TEST_F(WriterInterop, EveryCheckerAcceptsEveryPageKindNewAndEdited) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "convert", "python3:pypdf", "python3:pikepdf");
    std::vector<Page> pages;
    // Group 4 in the eight orientations, 480 x 360 at 300 dpi: 115.2 x 86.4 points.
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
        Page page;
        page.width = 480, page.height = 360, page.bits = 1, page.compression = ZAMPDF_COMPRESSION_CCITT_G4;
        page.photometric = 0, page.resolution = 300, page.orientation = orientation, page.data = WhiteGroup4(360);
        pages.push_back(page);
    }
    Page fax;
    fax.width = 1728, fax.height = 200, fax.bits = 1, fax.compression = ZAMPDF_COMPRESSION_CCITT_G3;
    fax.photometric = 0, fax.resolution = 204, fax.data = WhiteGroup3(200);
    pages.push_back(fax);
    for (int channels : {1, 3}) {
        const std::string jpeg = m_dir.file("in.jpg");
        ASSERT_EQ(RunCommand("convert -size 320x240 gradient:red-blue " +
                             std::string(channels == 1 ? "-colorspace Gray " : "") + Quote(jpeg))
                      .exitCode,
                  0);
        Page page;
        page.width = 320, page.height = 240, page.samples = channels, page.photometric = channels == 1 ? 1 : 6;
        page.compression = ZAMPDF_COMPRESSION_JPEG, page.resolution = 100, page.data = ReadBytes(jpeg);
        pages.push_back(page);
    }
    Page gray;
    gray.width = 100, gray.height = 80, gray.resolution = 96, gray.data = Deflate(std::vector<uint8_t>(8000, 128));
    pages.push_back(gray);
    Page rgb = gray;
    rgb.samples = 3, rgb.photometric = 2, rgb.data = Deflate(std::vector<uint8_t>(24000, 60));
    pages.push_back(rgb);
    Page lzw = gray;
    lzw.compression = ZAMPDF_COMPRESSION_LZW, lzw.data = Lzw(std::vector<uint8_t>(8000, 200));
    pages.push_back(lzw);
    std::vector<uint8_t> colours;
    Page palette = gray;
    palette.photometric = 3, palette.colorMap = PaletteTag(256, &colours);
    pages.push_back(palette);
    Page palette4 = palette;
    palette4.bits = 4, palette4.colorMap = PaletteTag(16, &colours), palette4.compression = ZAMPDF_COMPRESSION_LZW;
    palette4.data = Lzw(std::vector<uint8_t>(4000, 0x12));
    pages.push_back(palette4);

    ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
    for (const Page& page : pages) write(page);
    ASSERT_EQ(ZamPdfDocClose(m_document), 0);
    int count = static_cast<int>(pages.size());
    {
        SCOPED_TRACE("new");
        expectEveryCheckerAccepts(pdf(), count);
    }
    const std::vector<uint8_t> fresh = ReadBytes(pdf());

    // Each kind of edit in a session of its own, the file checked after each.
    struct Edit {
        const char* name;
        int change;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"append", 1, [&] { write(pages[8]); }},
        {"replace", 0,
         [&] {
             Page page = pages[10];
             page.mode = ZAMPDF_PAGE_REPLACE, page.pageNumber = 2;
             write(page);
         }},
        {"delete", -2, [&] { ASSERT_EQ(ZamPdfDocPageDelete(m_document, 3, 4), 0); }},
        {"move", 0, [&] { ASSERT_EQ(ZamPdfDocPageMove(m_document, 5, 6, 1), 0); }},
        {"insert first", 1,
         [&] {
             Page page = pages[12];
             page.pageNumber = 1;
             write(page);
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        reopen();
        edit.apply();
        ASSERT_EQ(ZamPdfDocClose(m_document), 0);
        count += edit.change;
        expectEveryCheckerAccepts(pdf(), count);
    }

    // A file of the older form, whose table lists numbers without an object in use at offset 0
    // and whose date is a ctime text, comes out of an edit in the present form.
    time_t now = time(nullptr);
    char ctimeText[32];
    const std::string older = writertest::OlderForm(std::string(fresh.begin(), fresh.end()), ctime_r(&now, ctimeText));
    WriteBytes(pdf(), std::vector<uint8_t>(older.begin(), older.end()));
    count = static_cast<int>(pages.size());
    for (const Edit& edit : edits) {
        SCOPED_TRACE(std::string("older form, ") + edit.name);
        reopen();
        edit.apply();
        ASSERT_EQ(ZamPdfDocClose(m_document), 0);
        count += edit.change;
        expectEveryCheckerAccepts(pdf(), count);
    }
}

}  // namespace
}  // namespace interop
