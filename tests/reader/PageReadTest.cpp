// Page images located and delivered, over files built object by object in memory: the document
// is set up as the open of an existing file leaves it (cross-reference map, page and image
// lists), so each case shows one rule of the image location or the delivery.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "filters/LzwDecoder.h"
#include "platform/Module.h"
#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "testkit/LzwEncoder.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using streamdata::Base85;
using streamdata::Hex;
using streamdata::RunLength;

using zlibdata::Zlib;

class PageRead : public ::testing::Test {
protected:
    void SetUp() override {
        testio::Reset();
        m_file = pdffile::PdfFileBuilder();
    }
    void TearDown() override {
        if (m_page) ZamPdfPageClose(m_page);
        if (m_document) ZamPdfFree(m_document);
    }

    void object(int32_t number, const std::string& text) { m_file.object(number, text); }
    void stream(int32_t number, const std::string& entries, const std::string& data) {
        m_file.stream(number, entries, data);
    }
    // An image XObject whose data is stored as given.
    void image(int32_t number, int width, int height, const std::string& entries, const std::string& data) {
        stream(number, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                           std::to_string(height) + " " + entries,
               data);
    }
    // A page with its content stream (number + 1) and these XObjects.
    void page(int32_t number, const std::string& content, const std::string& xobjects,
              const std::string& extra = "/MediaBox [0 0 612 792]") {
        object(number, "<< /Type /Page " + extra + " /Contents " + std::to_string(number + 1) +
                           " 0 R /Resources << /XObject << " + xobjects + " >> >> >>");
        stream(number + 1, "", content);
    }

    // Opens the document as the reader leaves an existing file.
    void open(const std::vector<int32_t>& pages, const std::vector<std::pair<int32_t, int32_t>>& images = {}) {
        testio::SetContents("in.pdf", m_file.bytes());
        ASSERT_EQ(ZamPdfNew(&m_document), 0);
        IOFuncs table = testio::Table();
        ZamPdfSetIOFns(m_document, &table);
        m_document->ioHandle = table.Open("in.pdf", 0, 0, nullptr, 0);
        m_document->position = 0;
        m_document->pdfDocument->file().setHandle(m_document->ioHandle);
        for (const auto& entry : m_file.offsets())
            m_document->pdfDocument->xref().entry(entry.first) = static_cast<int32_t>(entry.second);
        m_document->fileLength = static_cast<int32_t>(m_file.bytes().size());
        m_document->foreignFile = 1;
        if (!pages.empty()) {
            TagSetValues(m_document->pageList, 1, ZAM_LONG, static_cast<int32_t>(pages.size()), pages.data());
        }
        for (size_t i = 0; i < images.size(); ++i) {
            TagSetValues(m_document->imageList, static_cast<int32_t>(i + 1), ZAM_LONG, 1, &images[i].first);
            TagSetValues(m_document->imagePageList, static_cast<int32_t>(i + 1), ZAM_LONG, 1, &images[i].second);
        }
        m_document->pageCount = static_cast<int32_t>(pages.size());
        m_document->imageCount = static_cast<int32_t>(images.size());
    }
    void mode(int32_t mode) { TagSetValue(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_IMAGE_MODE), mode); }

    int32_t openPage(int32_t number) {
        if (m_page) ZamPdfPageClose(m_page);
        m_page = nullptr;
        return ZamPdfPageOpen(m_document, &m_page, number, 0);
    }
    int32_t tag(int32_t id) const {
        int32_t value = -1;
        ZamTag* tag = TagListFind(ZamPdfPageTags(m_page), id);
        if (!tag || TagGetValue(tag, &value) < 0) return -1;
        return value;
    }
    // Every byte of the page in pieces up to maxPiece (seeded sizes); the results of the calls
    // in *calls when given. Ends at the first -1, which must say ZAMPDF_ERR_NO_DATA.
    std::string readAll(int maxPiece, uint32_t seed = 1, std::vector<int32_t>* calls = nullptr) {
        std::mt19937 sizes(seed);
        std::string out;
        std::vector<char> piece(static_cast<size_t>(maxPiece));
        for (int guard = 0; guard < 1000000; ++guard) {
            int32_t size = maxPiece == 1 ? 1 : 1 + static_cast<int32_t>(sizes() % static_cast<uint32_t>(maxPiece));
            int32_t got = ZamPdfPageRead(m_page, piece.data(), size);
            if (calls) calls->push_back(got);
            if (got < 0) {
                EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_NO_DATA);
                break;
            }
            EXPECT_LE(got, size);
            out.append(piece.data(), static_cast<size_t>(got));
        }
        return out;
    }

    // The document's error text tag.
    std::string errorText() const {
        ZamTag* tag = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_ERROR_TEXT);
        char text[200] = {0};
        if (tag) TagGetValues(tag, 0, ZAM_ASCII, sizeof text - 1, text);
        return std::string(text);
    }

    pdffile::PdfFileBuilder m_file;
    ZamPdfDoc* m_document = nullptr;
    ZamPdfPage* m_page = nullptr;
};

const std::string kUpright = "q 612 0 0 792 0 0 cm /Im0 Do Q";
// Two images drawn one above the other, each over half the page.
const std::string kBothHalves = "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q";

TEST_F(PageRead, AnImageInPiecesOfTheHostsSize) {
    const std::string data = SeededString(1000, 1);
    image(5, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 100);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 10);
    EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), 8);
    EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 1);
    char buffer[300];
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 0), 0) << "nothing consumed";
    std::string out;
    std::vector<int32_t> results;
    for (int i = 0; i < 5; ++i) {
        int32_t got = ZamPdfPageRead(m_page, buffer, 300);
        results.push_back(got);
        if (got > 0) out.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(results, (std::vector<int32_t>{300, 300, 300, 100, -1}));
    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_NO_DATA);
    EXPECT_EQ(out, data);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 300), -1);

    // A reset starts the delivery again from the first byte.
    EXPECT_EQ(ZamPdfPageReset(m_page), 0);
    EXPECT_EQ(readAll(77), data);
}

TEST_F(PageRead, StackedImagesAndTheirOrder) {
    const std::string first = SeededString(600, 2), second = SeededString(400, 3);
    image(5, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", first);
    image(6, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    image(7, 61, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    page(10, kBothHalves, "/Im0 5 0 R /Im1 6 0 R");
    page(20, "q -612 0 0 -396 612 396 cm /Im0 Do Q q -612 0 0 -396 612 792 cm /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    page(30, kBothHalves, "/Im0 5 0 R /Im1 7 0 R");
    open({10, 20, 30});

    mode(1);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 20) << "heights add up";
    mode(0);
    EXPECT_EQ(readAll(1000), first + second) << "the page keeps the mode it was opened in";
    mode(1);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 3);
    EXPECT_EQ(readAll(1000), second + first) << "upside down: last image first";
    EXPECT_EQ(openPage(3), ZAMPDF_ERR_FORMAT) << "stacked images must match";

    mode(0);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 10);
    EXPECT_EQ(readAll(1000), first);
    ASSERT_EQ(openPage(3), 0) << "only the first image counts";
}

// The stacked parts' pairs (rows, delivered bytes) in drawing order: the rows add up to the
// page's height, the known counts to its delivered bytes and cut them where each image's end;
// a count only decoding can tell is -1; the other modes and a page without images have none.
TEST_F(PageRead, StackedPartsTellWhereEachImageEnds) {
    const std::string a = SeededString(600, 41), b = SeededString(600, 42), c = SeededString(300, 43);
    const std::string gray = "/BitsPerComponent 8 /ColorSpace /DeviceGray";
    image(5, 60, 10, gray, a);
    image(6, 60, 10, gray, b);
    image(7, 60, 5, gray, c);
    image(8, 60, 10, gray + " /Filter /FlateDecode", Zlib(a));
    image(9, 60, 10, gray + " /Filter /FlateDecode", Zlib(c + c));
    image(11, 60, 10, gray + " /Filter [/AHx /FlateDecode]", Hex(Zlib(a)) + ">");
    image(12, 60, 10, gray + " /Filter [/AHx /FlateDecode]", Hex(Zlib(b)) + ">");
    const std::string three = "q 612 0 0 300 0 492 cm /Im0 Do Q q 612 0 0 300 0 192 cm /Im1 Do Q "
                              "q 612 0 0 150 0 42 cm /Im2 Do Q";
    page(20, three, "/Im0 5 0 R /Im1 6 0 R /Im2 7 0 R");
    page(22, kBothHalves, "/Im0 8 0 R /Im1 9 0 R");
    page(24, kBothHalves, "/Im0 11 0 R /Im1 12 0 R");
    page(26, "q -612 0 0 -300 612 300 cm /Im0 Do Q q -612 0 0 -300 612 600 cm /Im1 Do Q "
             "q -612 0 0 -150 612 750 cm /Im2 Do Q",
         "/Im0 5 0 R /Im1 6 0 R /Im2 7 0 R");
    page(28, kUpright, "/Im0 5 0 R");
    page(30, "0 0 m 10 10 l S", "");
    open({20, 22, 24, 26, 28, 30});
    struct Case {
        int32_t page;
        std::vector<int32_t> pairs;
        std::vector<std::string> delivered;  // each part's bytes, in the order delivered
    };
    const int32_t flateA = static_cast<int32_t>(Zlib(a).size()), flateC = static_cast<int32_t>(Zlib(c + c).size());
    const std::vector<Case> cases = {
        {1, {10, 600, 10, 600, 5, 300}, {a, b, c}},
        {2, {10, flateA, 10, flateC}, {Zlib(a), Zlib(c + c)}},
        {3, {10, -1, 10, -1}, {Zlib(a) + Zlib(b)}},
        {4, {10, 600, 10, 600, 5, 300}, {c, b, a}},
        {5, {10, 600}, {a}},
    };
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.page);
        ASSERT_EQ(openPage(k.page), 0);
        ZamTag* partsTag = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS);
        ASSERT_NE(partsTag, nullptr);
        int32_t count = 0;
        ASSERT_GE(TagGetCount(partsTag, &count), 0);
        std::vector<int32_t> pairs(static_cast<size_t>(count));
        ASSERT_GE(TagGetValues(partsTag, 0, ZAM_LONG, count, pairs.data()), 0);
        EXPECT_EQ(pairs, k.pairs);
        int32_t rows = 0;
        for (size_t i = 0; i < pairs.size(); i += 2) rows += pairs[i];
        EXPECT_EQ(rows, tag(ZAMPDF_TAG_HEIGHT));
        const std::string data = readAll(97, static_cast<uint32_t>(k.page));
        std::string joined;
        for (const std::string& part : k.delivered) joined += part;
        EXPECT_TRUE(data == joined) << data.size() << " bytes";
        if (pairs[1] < 0) continue;
        // The counts, taken in delivery order, cut the data at each image's end.
        const bool reversed = tag(ZAMPDF_TAG_ORIENTATION) == 3;
        size_t at = 0;
        for (size_t i = 0; i < k.delivered.size(); ++i) {
            const size_t pair = reversed ? k.delivered.size() - 1 - i : i;
            const size_t length = static_cast<size_t>(pairs[2 * pair + 1]);
            EXPECT_TRUE(data.substr(at, length) == k.delivered[i]) << "part " << i;
            at += length;
        }
        EXPECT_EQ(at, data.size());
    }
    ASSERT_EQ(openPage(6), 0);
    EXPECT_EQ(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS), nullptr) << "no image, no parts";
    for (int32_t other : {ZAMPDF_IMAGE_MODE_FIRST, ZAMPDF_IMAGE_MODE_EVERY_IMAGE}) {
        mode(other);
        ASSERT_EQ(openPage(1), 0);
        EXPECT_EQ(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS), nullptr) << other;
    }
}

TEST_F(PageRead, OneCallNeverCrossesImages) {
    const std::string first = SeededString(600, 2), second = SeededString(400, 3);
    image(5, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", first);
    image(6, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    page(10, kBothHalves, "/Im0 5 0 R /Im1 6 0 R");
    open({10});
    mode(1);
    ASSERT_EQ(openPage(1), 0);
    char buffer[1000];
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), 600);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), 400);
    EXPECT_EQ(std::string(buffer, 400), second);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), -1);
}

TEST_F(PageRead, OneImagePerPage) {
    const std::string a = SeededString(300, 4), b = SeededString(200, 5);
    image(5, 30, 10, "/BitsPerComponent 8", a);
    image(6, 20, 10, "/BitsPerComponent 8", b);
    page(10, "q 612 0 0 792 0 0 cm /Im0 Do /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    open({10}, {{5, 10}, {6, 10}});
    mode(2);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 2);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 20);
    EXPECT_EQ(readAll(64), b);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(readAll(64), a);
    mode(3);
    EXPECT_EQ(openPage(1), ZAMPDF_ERR_FORMAT);
}

TEST_F(PageRead, EncodingsTheDriverRemoves) {
    const std::string plain = SeededString(2000, 6) + std::string(500, 'x') + SeededString(7, 7);
    struct Case {
        const char* filter;
        std::string stored;
        int32_t compression;
    };
    const std::vector<Case> cases = {
        {"/ASCIIHexDecode", Hex(plain), 1},
        {"/ASCII85Decode", Base85(plain) + "\n  trailing text", 1},
        {"/RunLengthDecode", RunLength(plain), 1},
        {"[/A85 /Fl]", Base85(Zlib(plain)), 50013},
    };
    int32_t number = 5;
    std::vector<int32_t> pages;
    for (const Case& c : cases) {
        image(number, 100, 25, std::string("/BitsPerComponent 8 /Filter ") + c.filter, c.stored);
        page(number * 10 + 100, kUpright, "/Im0 " + std::to_string(number) + " 0 R");
        pages.push_back(number * 10 + 100);
        ++number;
    }
    open(pages);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].filter);
        ASSERT_EQ(openPage(static_cast<int32_t>(i + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[i].compression);
        const std::string expected = cases[i].compression == 1 ? plain : Zlib(plain);
        for (int piece : {1, 7, 4096}) {
            ZamPdfPageReset(m_page);
            EXPECT_TRUE(readAll(piece, static_cast<uint32_t>(piece)) == expected) << "pieces up to " << piece;
        }
    }
}

TEST_F(PageRead, RunLengthExpandingBeyondItsEncodedSize) {
    // 3 encoded bytes make 128: the room is what is left of the encoded bytes.
    image(5, 128, 1, "/BitsPerComponent 8 /Filter /RunLengthDecode", std::string("\x81" "A\x80", 3));
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    std::vector<int32_t> calls;
    EXPECT_EQ(readAll(1000, 1, &calls), std::string(128, 'A'));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], 3);
    EXPECT_EQ(calls[1], 1);
}

TEST_F(PageRead, HexImageConsumesItsWholeLength) {
    image(5, 8, 1, "/BitsPerComponent 8 /Filter /AHx", "0102030405060708>   ");
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    char buffer[100];
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 100), 8);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 100), -1);
}

TEST_F(PageRead, InlineImagesLieByTheCmBeforeTheirBiTurnedByRotate) {
    const std::string data = SeededString(8, 8);
    // The line end after ID ends the ID line; the whitespace before EI stays with the data.
    const std::string content = "q 10 0 0 20 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID\n" + data + "\nEI Q";
    object(3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    stream(4, "", content);
    object(5, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 6 0 R /Rotate 90 >>");
    stream(6, "/Filter /FlateDecode", Zlib(content));
    // Mirrored by its cm, the transformation set in one content stream and the image in the next.
    object(7, "<< /Type /Page /MediaBox [0 0 612 792] /Contents [8 0 R 9 0 R] >>");
    stream(8, "", "q -10 0 0 20 10 0 cm");
    stream(9, "", "BI /W 4 /H 2 /BPC 8 /CS /G ID\n" + data + "\nEI Q 0 1 -1 0 0 0 cm");
    open({3, 5, 7});
    // An inline image lies as an XObject would: by the cm before its BI, turned by /Rotate.
    const int32_t orientations[] = {1, 4, 5};  // the driver's numbering: 4 is upright turned by 90
    for (int32_t number : {1, 2, 3}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 4);
        EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), orientations[number - 1]);
        EXPECT_EQ(readAll(3), data + "\n");
    }
}

TEST_F(PageRead, Ascii85DataEndsBeforeItsEndMark) {
    // 100 stored bytes with "~>" at index 97: 97 encoded bytes, whatever follows the mark.
    std::string text;
    while (text.size() < 95) text += "FCfN8";
    text = text.substr(0, 95) + "  ~>x";
    ASSERT_EQ(text.size(), 100u);
    ASSERT_EQ(text.find("~>"), 97u);
    image(5, 76, 1, "/BitsPerComponent 8 /Filter /A85", text);
    image(6, 4, 1, "/BitsPerComponent 8 /Filter /A85", "FCfN8");  // no end mark
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->reading.imageLengths[0], 97);
    std::string expected;
    for (int i = 0; i < 19; ++i) expected += "test";
    EXPECT_EQ(readAll(5), expected);
    EXPECT_EQ(openPage(2), ZAMPDF_ERR_FORMAT);
}

TEST_F(PageRead, InlineImagesOfDecodedContentLoseTheirEncodings) {
    // In a Flate content stream the inline data is held in memory; its encodings are removed
    // there as from the file.
    const std::string hex = "q 4 0 0 2 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G /F /AHx ID\n41 42 43 44 45 46 47 48>\nEI Q";
    const std::string runs = std::string("q BI /W 8 /H 1 /BPC 8 /F /RL ID\n\xF9Z\x80\nEI Q");
    object(3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    stream(4, "/Filter /FlateDecode", Zlib(hex));
    object(5, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 6 0 R >>");
    stream(6, "/Filter /FlateDecode", Zlib(runs));
    open({3, 5});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), 1);
    EXPECT_EQ(readAll(3), "ABCDEFGH");
    ZamPdfPageReset(m_page);
    EXPECT_EQ(readAll(1), "ABCDEFGH");
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(readAll(2), "ZZZZZZZZ");
}

// Refused images name their filter chain or colour space in the document's error text; a page
// that opens empties it again.
TEST_F(PageRead, FiltersTheHostCannotBeToldAbout) {
    struct Case {
        const char* entries;
        const char* text;
    };
    const Case cases[] = {
        {"/ColorSpace /DeviceGray /Filter [/FlateDecode /Crypt]", "filter chain [/FlateDecode /Crypt] not supported"},
        {"/ColorSpace /DeviceGray /Filter [/DCTDecode /FlateDecode]", "filter chain [/DCTDecode /FlateDecode] not supported"},
        {"/ColorSpace /DeviceGray /Filter /Foo", "filter chain /Foo not supported"},
        {"/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]", "colour space /Lab not supported"},
        {"/ColorSpace [/Separation /Spot /DeviceCMYK 9 0 R]", "colour space /Separation not supported"},
        {"/ColorSpace [/DeviceN [/A /B] /DeviceCMYK 9 0 R]", "colour space /DeviceN not supported"},
        {"/ColorSpace [/Indexed [/Lab << >>] 1 <00000000>]", "/Indexed over colour space /Lab not supported"},
        {"/ColorSpace /DeviceCMYK /Decode [0 0.5 0 1 0 1 0 1]",
         "/Decode other than [0 1] or [1 0] for each CMYK component not supported"},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 10, 10, std::string("/BitsPerComponent 8 ") + cases[k].entries, "xxxx");
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    image(5, 2, 1, "/BitsPerComponent 8 /ColorSpace /DeviceGray", "ok");
    page(6, kUpright, "/Im0 5 0 R");
    pages.push_back(6);
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].entries);
        EXPECT_EQ(openPage(static_cast<int32_t>(k + 1)), ZAMPDF_ERR_COLOR_SPACE);
        EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_COLOR_SPACE);
        EXPECT_EQ(errorText(), cases[k].text);
    }
    ASSERT_EQ(openPage(static_cast<int32_t>(pages.size())), 0);
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(openPage(static_cast<int32_t>(pages.size()) + 1), ZAMPDF_ERR_PAGE_NUMBER);
}

TEST_F(PageRead, DecodeParametersBecomeTags) {
    image(5, 8, 2, "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 8 >>",
          Zlib(std::string(18, '\0')));
    image(6, 1728, 2, "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K 1 /Columns 1728 /BlackIs1 true >>",
          "faxdata");
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PREDICTOR), ZAMPDF_PREDICTOR_PNG);
    EXPECT_EQ(tag(ZAMPDF_TAG_T4_OPTIONS), -1);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), 3);
    EXPECT_EQ(tag(ZAMPDF_TAG_T4_OPTIONS), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 1) << "1 bits are black";
    EXPECT_EQ(tag(ZAMPDF_TAG_PREDICTOR), -1);
}

TEST_F(PageRead, IndexedColourMaps) {
    stream(7, "", std::string("\x00\x55\xAA\xFF", 4));
    const std::string indexes("\x00\x01\x02\x03", 4);
    image(5, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 3 7 0 R]", indexes);
    // hival 300: the map keeps 256 entries and nothing is written beyond it.
    stream(8, "", std::string(3 * 301, '\x11'));
    image(6, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 300 8 0 R]", indexes);
    image(9, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <0000FFFFFF00>]", indexes);
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 9 0 R");
    open({10, 20, 30});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->colorMapCount, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 12),
              std::string("\x00\x00\x00\x55\x55\x55\xAA\xAA\xAA\xFF\xFF\xFF", 12));
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 3);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(m_page->colorMapCount, 256);
    ASSERT_EQ(openPage(3), 0) << "a table given as a string";
    EXPECT_EQ(m_page->colorMapCount, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 6), std::string("\x00\x00\xFF\xFF\xFF\x00", 6));
}

// The map holds 256 entries: a hival of 255 fills it, a larger one keeps the first 256 entries
// of its table and never more bytes than the map's size, from a stream or from a string.
TEST_F(PageRead, ColourMapsAtTheirBound) {
    struct Case {
        int32_t hival;
        bool asString;
        int32_t entries;
    };
    const Case cases[] = {{254, false, 255}, {255, false, 256}, {256, false, 256}, {257, false, 256},
                          {254, true, 255},  {255, true, 256},  {256, true, 256},  {257, true, 256}};
    const std::string indexes("\x00\x01\xFE\xFF", 4);
    for (const Case& c : cases) {
        SetUp();
        // Every entry of the table told apart; the bytes past the map's 768 are zeros, which
        // would clear what follows the map if they were copied.
        std::string table = SeededString(static_cast<size_t>(3 * (c.hival + 1)), static_cast<uint32_t>(c.hival));
        std::fill(table.begin() + std::min<size_t>(table.size(), 768), table.end(), '\0');
        std::string space = "/ColorSpace [/Indexed /DeviceRGB " + std::to_string(c.hival);
        if (c.asString) {
            space += " <" + Hex(table) + "]";   // Hex ends the string
        } else {
            stream(7, "", table);
            space += " 7 0 R]";
        }
        image(5, 4, 1, "/BitsPerComponent 8 " + space, indexes);
        page(10, kUpright, "/Im0 5 0 R");
        open({10});
        std::memset(m_document->colorMap, 0xEE, sizeof m_document->colorMap);
        ASSERT_EQ(openPage(1), 0) << c.hival << (c.asString ? " string" : " stream");
        const std::string row = std::to_string(c.hival) + (c.asString ? " string" : " stream");
        EXPECT_EQ(m_page->colorMapCount, c.entries) << row;
        EXPECT_TRUE(m_document->foreignFile) << "the byte after the map, hival " << row;
        const std::string map(reinterpret_cast<const char*>(m_document->colorMap), sizeof m_document->colorMap);
        EXPECT_EQ(map.substr(0, 3 * static_cast<size_t>(c.entries)), table.substr(0, 3 * static_cast<size_t>(c.entries)))
            << row;
        ZamPdfPageClose(m_page);
        m_page = nullptr;
        ZamPdfFree(m_document);
        m_document = nullptr;
    }
}

TEST_F(PageRead, OrientationIsReadFromDecodedContentOnly) {
    image(5, 100, 10, "/BitsPerComponent 8", SeededString(1000, 1));
    // A stored stream whose raw bytes hold a cm its filter makes no sense of: no orientation.
    page(10, "<414243> 0 -612 -792 0 792 612 cm", "/Im0 5 0 R");
    object(10, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 12 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    stream(12, "/Filter /ASCIIHexDecode", "0 -612 -792 0 792 612 cm");
    page(20, "", "/Im0 5 0 R");
    object(20, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 22 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    stream(22, "/Filter /FlateDecode", Zlib("q 0 -612 -792 0 792 612 cm /Im0 Do Q"));
    page(30, "q 0 -612 -792 0 792 612 cm /Im0 Do Q", "/Im0 5 0 R", "/MediaBox [0 0 612 792] /Rotate 90");
    open({10, 20, 30});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 1);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 6);
    // Turned a quarter, the image's rows (100 samples) are drawn 612 points long and its columns
    // (10 samples) 792: each axis at its own resolution, not the box's width over either.
    EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_Y_RESOLUTION), 1);
    ASSERT_EQ(openPage(3), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 5);
}

TEST_F(PageRead, PageDataFromTheFile) {
    image(5, 10, 1, "/BitsPerComponent 8", "0123456789");
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    ZamTag* tag = TagCreate(40000, ZAM_LONG, 0);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(TagListAdd(ZamPdfPageTags(m_page), tag), 0);
    const int32_t offset = static_cast<int32_t>(m_file.offsetOf(5));
    TagSetValue(tag, offset);
    char buffer[8] = {0};
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 0, ZAM_LONG, 1, buffer), 0) << "values in the tag";
    int32_t value = 0;
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, offset);
    TagSetFlags(tag, ZAMTAG_FLAG_IN_FILE);
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 2, ZAM_ASCII, 5, buffer), 0);
    EXPECT_EQ(std::string(buffer, 5), "0 obj");
    TagSetValue(tag, INT32_MAX);
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 2, ZAM_ASCII, 5, buffer), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_SEEK);
    // The page's own delivery is not disturbed.
    EXPECT_EQ(readAll(3), "0123456789");
}

TEST_F(PageRead, ReadErrorsAreReturnedAndNothingIsLost) {
    const std::string plain = SeededString(3000, 9);
    image(5, 100, 30, "/BitsPerComponent 8", plain);
    image(6, 100, 30, "/BitsPerComponent 8 /Filter /AHx", Hex(plain));
    image(7, 100, 30, "/BitsPerComponent 8 /Filter /RL", RunLength(plain));
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 7 0 R");
    open({10, 20, 30});
    for (int32_t number = 1; number <= 3; ++number) {
        for (int failAt = 1; failAt <= 14; ++failAt) {
            SCOPED_TRACE("page " + std::to_string(number) + " read " + std::to_string(failAt));
            ASSERT_EQ(openPage(number), 0);
            testio::FailReadAt(failAt);
            std::string out;
            char buffer[700];
            int errors = 0;
            for (int guard = 0; guard < 10000; ++guard) {
                int32_t got = ZamPdfPageRead(m_page, buffer, sizeof buffer);
                if (got < 0) {
                    if (ZamPdfError(m_document) == ZAMPDF_ERR_NO_DATA) break;
                    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_READ);
                    ++errors;
                    continue;
                }
                out.append(buffer, static_cast<size_t>(got));
            }
            testio::FailReadAt(0);
            EXPECT_LE(errors, 1);
            EXPECT_EQ(out, plain);
        }
    }
}

TEST_F(PageRead, AllocationFailureAtEveryStep) {
    stream(7, "", std::string("\x00\x55\xAA\xFF", 4));
    image(5, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 3 7 0 R] /Filter /AHx", "00010203>");
    object(3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    stream(4, "/Filter /FlateDecode", Zlib(kUpright));
    open({3});
    const int32_t live = MemTestLiveBlocks();
    bool opened = false;
    for (int32_t n = 1; n < 200 && !opened; ++n) {
        SCOPED_TRACE(n);
        MemTestFailAfter(n);
        int32_t result = openPage(1);
        bool failed = MemTestCalls() >= n;
        MemTestFailAfter(0);
        if (result == 0) {
            opened = !failed;
            EXPECT_EQ(readAll(2), std::string("\x00\x01\x02\x03", 4));
            ZamPdfPageClose(m_page);
            m_page = nullptr;
        } else {
            EXPECT_TRUE(failed);
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(m_page, nullptr);
        }
        EXPECT_EQ(MemTestLiveBlocks(), live);
    }
    EXPECT_TRUE(opened);
}

}  // namespace

namespace {

// ICCBased images by the profile's component count, with and without /Alternate, and as the
// base of an Indexed space; the calibrated spaces as bases too, as the device spaces they
// calibrate (tiff2pdf writes [/Indexed [/CalRGB ...] ...] for a palette TIFF with a white point).
TEST_F(PageRead, IccBasedSpacesByComponentCount) {
    const std::string profile = SeededString(64, 9);
    stream(7, "/N 1", profile);
    stream(8, "/N 3", profile);
    stream(9, "/N 3 /Alternate /DeviceRGB", profile);
    stream(10, "/N 4 /Alternate /DeviceCMYK", profile);
    stream(11, "/N 1 /Alternate /DeviceRGB", profile);
    stream(12, "/Alternate /DeviceGray", profile);
    stream(13, "", std::string("\x00\x80\xFF", 3));
    stream(14, "", std::string("\x10\x20\x30\x40\x50\x60", 6));
    const std::string gray = SeededString(8, 1);
    const std::string rgb = SeededString(24, 2);
    const std::string cmyk = SeededString(32, 3);
    struct Case {
        const char* space;
        const std::string& data;
        int32_t result;
        int32_t photometric;
        int32_t samples;
    };
    const Case cases[] = {
        {"[/ICCBased 7 0 R]", gray, 0, 1, 1},
        {"[/ICCBased 8 0 R]", rgb, 0, 2, 3},
        {"[/ICCBased 9 0 R]", rgb, 0, 2, 3},
        {"[/ICCBased 10 0 R]", cmyk, 0, 5, 4},
        {"[/ICCBased 11 0 R]", gray, ZAMPDF_ERR_COLOR_SPACE, 0, 0},
        {"[/ICCBased 12 0 R]", gray, 0, 1, 1},
        {"[/Indexed [/ICCBased 7 0 R] 2 13 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/ICCBased 9 0 R] 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/ICCBased 10 0 R] 1 14 0 R]", gray, 0, 5, 1},
        {"[/Indexed [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/CalGray << /WhitePoint [0.9505 1 1.089] >>] 2 13 0 R]", gray, 0, 3, 1},
        {"[/Indexed /CalRGB 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 1 14 0 R]", gray, ZAMPDF_ERR_COLOR_SPACE, 0, 0},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 8, 1, std::string("/BitsPerComponent 8 /ColorSpace ") + cases[k].space, cases[k].data);
        // 8 x 1 pixels on 8 x 1 points: 72 dpi.
        page(imageNumber + 1, "q 8 0 0 1 0 0 cm /Im0 Do Q", "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), c.result) << c.space;
        if (c.result) continue;
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), c.photometric) << c.space;
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), c.samples) << c.space;
        EXPECT_EQ(readAll(5), c.data) << c.space;
    }
    // The gray base of an Indexed space spreads each entry over the three colours.
    ASSERT_EQ(openPage(7), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 9),
              std::string("\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF", 9));
    // A CalRGB base keeps the table's triples; a CalGray base spreads its entries like DeviceGray.
    ASSERT_EQ(openPage(10), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 6), std::string("\x10\x20\x30\x40\x50\x60", 6));
    ASSERT_EQ(openPage(11), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 9),
              std::string("\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF", 9));
}

}  // namespace

namespace {

// A page without its own /Resources, /MediaBox or /Rotate takes them from the nearest /Pages
// ancestor that has them; a page with its own keeps it; a /Parent loop finds nothing.
TEST_F(PageRead, InheritedResourcesBoxAndRotation) {
    const std::string data = SeededString(200, 4);
    image(5, 20, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    image(6, 10, 20, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(200, 5));
    stream(7, "", "q 144 0 0 72 0 0 cm /Im0 Do Q");
    // Root 1: resources with image 5, a box, a rotation; node 2 below it overrides the box.
    object(1, "<< /Type /Pages /Kids [2 0 R 12 0 R 13 0 R] /Count 4 /Resources << /XObject << /Im0 5 0 R >> >> "
              "/MediaBox [0 0 144 72] /Rotate 90 >>");
    object(2, "<< /Type /Pages /Parent 1 0 R /Kids [10 0 R 11 0 R] /Count 2 /MediaBox 3 0 R >>");
    object(3, "[0 0 288 144]");
    // Page 10 inherits everything (the box from node 2); page 11 has its own of each.
    object(10, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    object(11, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 72 72] /Rotate 0 "
               "/Resources << /XObject << /Im0 6 0 R >> >> >>");
    // Page 12 under the root directly; page 13 whose parent chain loops (14 -> 15 -> 14).
    object(12, "<< /Type /Page /Parent 1 0 R /Contents 7 0 R >>");
    object(13, "<< /Type /Page /Parent 14 0 R /Contents 7 0 R >>");
    object(14, "<< /Type /Pages /Parent 15 0 R >>");
    object(15, "<< /Type /Pages /Parent 14 0 R >>");
    open({10, 11, 12, 13});

    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 288);
    EXPECT_EQ(m_page->reading.pageHeight, 144);
    EXPECT_EQ(m_page->reading.rotate, 90);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 20);
    EXPECT_EQ(readAll(64), data);

    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 72);
    EXPECT_EQ(m_page->reading.rotate, 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 10);

    ASSERT_EQ(openPage(3), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 144);
    EXPECT_EQ(m_page->reading.pageHeight, 72);
    EXPECT_EQ(m_page->reading.rotate, 90);
    EXPECT_EQ(readAll(64), data);

    // No image anywhere up the looping chain: the content holds no inline image either.
    EXPECT_EQ(openPage(4), ZAMPDF_ERR_FORMAT);
}

}  // namespace

namespace {

// A page whose XObject is a form drawing an image delivers the image, turned as the page's, the
// form's and the form content's matrices combine: the same orientation as a page that draws the
// image directly with the combined matrix.
TEST_F(PageRead, ImagesWrappedInForms) {
    const std::string data = SeededString(6 * 4, 8);
    image(5, 6, 4, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    struct Case {
        const char* formContent;  // the cm before the image's Do
        const char* formMatrix;
        const char* combined;     // the matrix a direct page would give, page cm [600 0 0 400]
    };
    const Case cases[] = {
        {"1 0 0 1 0 0", "[1 0 0 1 0 0]", "600 0 0 400"},
        {"0 1 -1 0 1 0", "[1 0 0 1 0 0]", "0 400 -600 0"},
        {"1 0 0 1 0 0", "[-1 0 0 -1 1 1]", "-600 0 0 -400"},
        {"0 1 1 0 0 0", "[1 0 0 -1 0 1]", "0 -400 600 0"},
        {"-1 0 0 1 1 0", "[0 1 -1 0 0 0]", "0 -400 -600 0"},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t base = 100 + 10 * static_cast<int32_t>(k);
        stream(base, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix " + std::string(cases[k].formMatrix) +
                         " /Resources << /XObject << /Im0 5 0 R >> >>",
               std::string("q ") + cases[k].formContent + " cm /Im0 Do Q");
        page(base + 1, "q 600 0 0 400 0 0 cm /Fm0 Do Q", "/Fm0 " + std::to_string(base) + " 0 R");
        page(base + 3, std::string("q ") + cases[k].combined + " 0 0 cm /Im0 Do Q", "/Im0 5 0 R");
        pages.push_back(base + 1);
        pages.push_back(base + 3);
    }
    // Nested twice, the inner form holding the image; a form without an image; a form that
    // names itself.
    stream(200, "/Type /XObject /Subtype /Form /Resources << /XObject << /Im0 5 0 R >> >>", "q 0 1 -1 0 1 0 cm /Im0 Do Q");
    stream(201, "/Type /XObject /Subtype /Form /Resources << /XObject << /Fm1 200 0 R >> >>", "q 1 0 0 1 0 0 cm /Fm1 Do Q");
    page(202, "q 600 0 0 400 0 0 cm /Fm0 Do Q", "/Fm0 201 0 R");
    stream(210, "/Type /XObject /Subtype /Form /Resources << /Font << >> >>", "BT ET");
    page(211, kUpright, "/Fm0 210 0 R");
    stream(220, "/Type /XObject /Subtype /Form /Resources << /XObject << /Fm0 220 0 R >> >>", "/Fm0 Do");
    page(221, kUpright, "/Fm0 220 0 R");
    for (int32_t page : {202, 211, 221}) pages.push_back(page);
    open(pages);

    std::set<int32_t> orientations;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].formContent + std::string(" ") + cases[k].formMatrix);
        ASSERT_EQ(openPage(static_cast<int32_t>(2 * k + 2)), 0);
        const int32_t direct = tag(ZAMPDF_TAG_ORIENTATION);
        orientations.insert(direct);
        ASSERT_EQ(openPage(static_cast<int32_t>(2 * k + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), direct);
        EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 6);
        EXPECT_EQ(readAll(7), data);
    }
    EXPECT_EQ(orientations.size(), 5u) << "every case turns the image another way";
    const int32_t nested = static_cast<int32_t>(pages.size()) - 2;
    ASSERT_EQ(openPage(nested), 0);
    EXPECT_EQ(readAll(5), data);
    // The nested page turns as the second case does (the outer form adds nothing).
    const int32_t nestedOrientation = tag(ZAMPDF_TAG_ORIENTATION);
    ASSERT_EQ(openPage(4), 0);
    EXPECT_EQ(nestedOrientation, tag(ZAMPDF_TAG_ORIENTATION));
    EXPECT_NE(nestedOrientation, 1);
    EXPECT_EQ(openPage(nested + 1), ZAMPDF_ERR_FORMAT) << "a form without an image";
    EXPECT_EQ(openPage(nested + 2), ZAMPDF_ERR_FORMAT) << "a form that names itself";
}

}  // namespace

namespace {

// The page's part of a form-wrapped image's turn is the matrix the page's first content stream
// draws in, as the orientation pass found it: a stream that sets the matrix and the next one that
// draws, a compressed stream and a turned page give what the one plain stream gives.
TEST_F(PageRead, FormsTurnAsThePagesFirstContentStreamLeavesThem) {
    const std::string data = SeededString(6 * 4, 8);
    image(5, 6, 4, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im0 5 0 R >> >>",
           "q 0 1 -1 0 1 0 cm /Im0 Do Q");
    // The page mirrors what the form turns: the image lies otherwise than by either matrix alone.
    const std::string drawForm = "q -600 0 0 400 600 0 cm /Fm0 Do Q";
    const std::string combined = "q 0 400 600 0 0 0 cm /Im0 Do Q";  // the page's and the form's cm at once
    page(10, combined, "/Im0 5 0 R");
    page(20, drawForm, "/Fm0 6 0 R");
    object(30, "<< /Type /Page /MediaBox [0 0 612 792] /Contents [31 0 R 32 0 R] "
               "/Resources << /XObject << /Fm0 6 0 R >> >> >>");
    stream(31, "", "q -600 0 0 400 600 0 cm");
    stream(32, "", "/Fm0 Do Q");
    object(40, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 41 0 R /Resources << /XObject << /Fm0 6 0 R >> >> >>");
    stream(41, "/Filter /FlateDecode", Zlib(drawForm));
    page(50, combined, "/Im0 5 0 R", "/MediaBox [0 0 612 792] /Rotate 90");
    page(60, drawForm, "/Fm0 6 0 R", "/MediaBox [0 0 612 792] /Rotate 90");
    open({10, 20, 30, 40, 50, 60});

    ASSERT_EQ(openPage(1), 0);
    const int32_t direct = tag(ZAMPDF_TAG_ORIENTATION);
    EXPECT_NE(direct, 1);
    EXPECT_NE(direct, 2) << "the form's cm alone";
    for (int32_t number : {2, 3, 4}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), direct);
        EXPECT_EQ(readAll(7), data);
    }
    ASSERT_EQ(openPage(5), 0);
    const int32_t turned = tag(ZAMPDF_TAG_ORIENTATION);
    EXPECT_NE(turned, direct);
    ASSERT_EQ(openPage(6), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), turned);
}

}  // namespace

namespace {

// The images of a page are those its content draws, in drawing order, over all its content
// streams read as one content: not those its resources merely list.
TEST_F(PageRead, TheImagesAPageDrawsInDrawingOrder) {
    const std::string a = SeededString(60, 11), b = SeededString(60, 12), c = SeededString(60, 13);
    image(5, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", a);
    image(6, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", b);
    image(7, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", c);
    // A form with resources of its own, drawing another form that draws an image.
    stream(8, "/Type /XObject /Subtype /Form /Resources << /XObject << /Inner 9 0 R >> >>", "/Inner Do");
    stream(9, "/Type /XObject /Subtype /Form /Resources << /XObject << /X 7 0 R >> >>", "q 1 0 0 1 0 0 cm /X Do Q");
    const std::string all = "/Im0 5 0 R /Im1 6 0 R /Im2 7 0 R /Fm0 8 0 R";
    struct Case {
        std::string content;
        int32_t drawn;
        std::string first, stacked;
    };
    const Case cases[] = {
        // Drawn in another order than listed.
        {"q 72 0 0 72 0 0 cm /Im1 Do Q q 72 0 0 72 0 0 cm /Im0 Do Q", 2, b, b + a},
        // Listed but never drawn: nothing, the page opens empty.
        {"BT ET", 0, "", ""},
        // Drawn twice: delivered twice.
        {"q 72 0 0 72 0 0 cm /Im2 Do /Im2 Do Q", 2, c, c + c},
        // Through nested forms, between two drawn directly.
        {"q 72 0 0 72 0 0 cm /Im0 Do /Fm0 Do /Im1 Do Q", 3, a, a + c + b},
        // An inline image of the content is drawn in its place among the others.
        {"q 72 0 0 72 0 0 cm /Im1 Do BI /W 6 /H 10 /BPC 8 /CS /G ID\n" + a + "\nEI /Im2 Do Q", 3, b, ""},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t number = 20 + 2 * static_cast<int32_t>(k);
        page(number, cases[k].content, all);
        pages.push_back(number);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].content);
        const int32_t number = static_cast<int32_t>(k + 1);
        mode(0);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_DRAWN_IMAGES), cases[k].drawn);
        EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), cases[k].drawn ? 6 : 0);
        EXPECT_EQ(readAll(17), cases[k].first);
        if (cases[k].stacked.empty() && cases[k].drawn > 0) continue;
        mode(1);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 10 * cases[k].drawn);
        EXPECT_EQ(readAll(17), cases[k].stacked);
    }
}

// An image mask's painted samples (0, or 1 with /Decode [1 0]) are black for the host however
// the mask is stored: uncompressed, behind Flate, or inline, where Ghostscript names the key /IM
// (with /BPC 1 or, as the standard allows, without it).
TEST_F(PageRead, ImageMasksPaintInBlackHoweverStored) {
    const std::string bits = SeededString(16, 21);
    struct Case {
        const char* name;
        std::string content;
        int32_t compression, photometric;
    };
    image(5, 16, 8, "/ImageMask true", bits);
    image(6, 16, 8, "/ImageMask true /Decode [1 0]", bits);
    image(7, 16, 8, "/ImageMask true /Filter /FlateDecode", Zlib(bits));
    image(8, 16, 8, "/ImageMask true /Decode [1 0] /Filter /FlateDecode", Zlib(bits));
    const Case cases[] = {
        {"stored", "q 16 0 0 8 0 0 cm /M0 Do Q", ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"stored, inverted", "q 16 0 0 8 0 0 cm /M1 Do Q", ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
        {"Flate", "q 16 0 0 8 0 0 cm /M2 Do Q", ZAMPDF_COMPRESSION_FLATE, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"Flate, inverted", "q 16 0 0 8 0 0 cm /M3 Do Q", ZAMPDF_COMPRESSION_FLATE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
        {"inline", "q 16 0 0 8 0 0 cm BI /W 16 /H 8 /IM true ID " + bits + " EI Q", ZAMPDF_COMPRESSION_NONE,
         ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"inline, inverted", "q 16 0 0 8 0 0 cm BI /IM true /W 16 /H 8 /BPC 1 /D [1 0] ID " + bits + " EI Q",
         ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t number = 20 + 2 * static_cast<int32_t>(k);
        page(number, cases[k].content, "/M0 5 0 R /M1 6 0 R /M2 7 0 R /M3 8 0 R");
        pages.push_back(number);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0) << errorText();
        EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), 1);
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), 1);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[k].compression);
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), cases[k].photometric);
        // The mask's bytes as stored (an inline one's data begins with them).
        const std::string stored = cases[k].compression == ZAMPDF_COMPRESSION_FLATE ? Zlib(bits) : bits;
        EXPECT_EQ(readAll(5).substr(0, stored.size()), stored);
    }
}

// A file-resident inline image stacks with the XObjects; the walk goes on across content streams,
// a later stream's cm counting for a form drawn after it.
TEST_F(PageRead, StackedInlineImagesAndFormsAcrossStreams) {
    const std::string a = SeededString(60, 21), b = SeededString(60, 22);
    image(5, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", a);
    stream(6, "/Type /XObject /Subtype /Form /Resources << /XObject << /Im0 5 0 R >> >>", "/Im0 Do");
    object(10, "<< /Type /Page /MediaBox [0 0 612 792] /Contents [11 0 R 12 0 R] "
               "/Resources << /XObject << /Fm0 6 0 R >> >> >>");
    stream(11, "", "q 72 0 0 72 0 0 cm BI /W 6 /H 10 /BPC 8 /CS /G ID\n" + b + "\nEI Q");
    stream(12, "", "q -72 0 0 -72 72 72 cm /Fm0 Do Q");
    open({10});
    mode(1);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_DRAWN_IMAGES), 2);
    EXPECT_EQ(readAll(9), b + "\n" + a);
    mode(0);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 1) << "the inline image, drawn first";
    EXPECT_EQ(readAll(9), b + "\n");
}

// Resolution per axis from where the image is drawn: its samples along each axis over the length
// the transformation draws that axis at. /Rotate turns the page, not the image in its box.
TEST_F(PageRead, ResolutionPerAxisFromWhereTheImageIsDrawn) {
    image(5, 1728, 1078, "/BitsPerComponent 1 /ColorSpace /DeviceGray", SeededString(64, 31));
    image(6, 1700, 2200, "/BitsPerComponent 1 /ColorSpace /DeviceGray", SeededString(64, 32));
    image(7, 150, 50, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(64, 33));
    image(8, 300, 300, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(64, 34));
    struct Case {
        int32_t image;
        const char* content;
        const char* box;
        int32_t x, y, orientation;
    };
    const Case cases[] = {
        // A fax of 204 x 98 dpi drawn over its page: 1728 / 204 and 1078 / 98 inches.
        {5, "q 609.882 0 0 792 0 0 cm /Im0 Do Q", "/MediaBox [0 0 609.882 792]", 204, 98, 1},
        // A 200 dpi scan on a page turned by /Rotate keeps its resolution.
        {6, "q 612 0 0 792 0 0 cm /Im0 Do Q", "/MediaBox [0 0 612 792] /Rotate 90", 200, 200, 4},
        {6, "q 612 0 0 792 0 0 cm /Im0 Do Q", "/MediaBox [0 0 612 792] /Rotate 270", 200, 200, 2},
        // Turned a quarter by its cm, on a landscape box.
        {6, "q 0 612 -792 0 792 0 cm /Im0 Do Q", "/MediaBox [0 0 792 612]", 200, 200, 2},
        // A logo drawn smaller than its page, at 300 x 100 dpi.
        {7, "q 36 0 0 36 100 700 cm /Im0 Do Q", "/MediaBox [0 0 595.28 841.89]", 300, 100, 1},
        // Turned by a rotation computed in floating point (cos 90 degrees is not 0).
        {7, "q 1 0 0 1 100 100 cm 0.00000000000000006 1 -1 0.00000000000000006 0 0 cm 36 0 0 36 0 0 cm /Im0 Do Q",
         "/MediaBox [0 0 612 792]", 300, 100, 2},
        {7, "q 1 0 0 1 100 100 cm -1 0.0000000000000001 -0.0000000000000001 -1 0 0 cm 36 0 0 36 0 0 cm /Im0 Do Q",
         "/MediaBox [0 0 612 792]", 300, 100, 3},
        // One inch square at 300 dpi: the drawn inch, not a rule for one-inch boxes.
        {8, "q 72 0 0 72 0 0 cm /Im0 Do Q", "/MediaBox [0 0 72 72]", 300, 300, 1},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t number = 20 + 2 * static_cast<int32_t>(k);
        page(number, cases[k].content, "/Im0 " + std::to_string(cases[k].image) + " 0 R", cases[k].box);
        pages.push_back(number);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].content + std::string(" ") + cases[k].box);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), cases[k].x);
        EXPECT_EQ(tag(ZAMPDF_TAG_Y_RESOLUTION), cases[k].y);
        EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), cases[k].orientation);
    }
}

}  // namespace

namespace {

// CMYK images and sixteen-bit samples: delivered as stored, described by their tags.
TEST_F(PageRead, CmykAndSixteenBitSamplesAsStored) {
    const std::string cmyk = SeededString(4 * 6 * 2, 11);
    const std::string deep = SeededString(2 * 6 * 2, 12);
    stream(9, "/N 4", SeededString(40, 3));
    stream(8, "", std::string("\x00\x10\x20\x30\xFF\xEE\xDD\xCC", 8));
    struct Case {
        std::string entries;
        std::string stored;
        std::string delivered;
        int32_t compression, photometric, samples, bits;
        std::vector<uint16_t> dotRange;   // empty: no tag 336
        int32_t byteOrder;                // -1: no tag 2308
    };
    const std::vector<Case> cases = {
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK", cmyk, cmyk, 1, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace [/ICCBased 9 0 R] /Filter /FlateDecode", Zlib(cmyk), Zlib(cmyk), 50013, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode", "JPEG", "JPEG", 6, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", cmyk, cmyk, 1, 5, 4, 8,
         {255, 0, 255, 0, 255, 0, 255, 0}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode /Decode [0 1 1.0 0 0 1 0 1]", "JPEG", "JPEG", 6, 5,
         4, 8, {0, 255, 255, 0, 0, 255, 0, 255}, -1},
        {"/BitsPerComponent 16 /ColorSpace /DeviceCMYK /Decode [0 1 0 1 0 1 1 0]", cmyk, cmyk, 1, 5, 4, 16,
         {0, 65535, 0, 65535, 0, 65535, 65535, 0}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceGray", deep, deep, 1, 1, 1, 16, {}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceGray /Decode [1 0]", deep, deep, 1, 0, 1, 16, {}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceRGB /Filter /FlateDecode", Zlib(deep), Zlib(deep), 50013, 2, 3, 16, {}, 0x4D4D},
        {"/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode", "JP2 data", "JP2 data", 34712, 2, 3, 8, {}, -1},
        {"/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "JB2", "JB2", 34715, 0, 1, 1, {}, -1},
        {"/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode /Decode [1 0]", "JB2", "JB2", 34715, 1, 1, 1, {}, -1},
        // An Indexed space over CMYK: one sample, an index into the four planes of the map.
        {"/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 8 0 R]", "\x01\x00", "\x01\x00", 1, 5, 1, 8, {}, -1},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 6, 2, cases[k].entries, cases[k].stored);
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    open(pages);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.entries);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), c.compression);
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), c.samples);
        EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), c.bits);
        EXPECT_EQ(tag(ZAMPDF_TAG_BYTE_ORDER), c.byteOrder);
        ZamTag* dotRange = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_DOT_RANGE);
        ASSERT_EQ(dotRange != nullptr, !c.dotRange.empty());
        if (dotRange) {
            std::vector<uint16_t> values(8);
            ASSERT_GE(TagGetValues(dotRange, 0, ZAM_SHORT, 8, values.data()), 0);
            EXPECT_EQ(values, c.dotRange);
        }
        EXPECT_EQ(readAll(7), c.delivered);
    }
    // The CMYK palette: two entries of four bytes, each plane 256 values, the last repeated.
    ASSERT_EQ(openPage(static_cast<int32_t>(cases.size())), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), 2);
    ZamTag* map = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_COLOR_MAP);
    ASSERT_NE(map, nullptr);
    int32_t count = 0;
    ASSERT_GE(TagGetCount(map, &count), 0);
    ASSERT_EQ(count, 4 * 256);
    std::vector<uint16_t> planes(4 * 256);
    ASSERT_GE(TagGetValues(map, 0, ZAM_SHORT, 4 * 256, planes.data()), 0);
    const uint8_t entries[2][4] = {{0x00, 0x10, 0x20, 0x30}, {0xFF, 0xEE, 0xDD, 0xCC}};
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_EQ(planes[plane * 256 + 0], entries[0][plane] * 257) << plane;
        EXPECT_EQ(planes[plane * 256 + 1], entries[1][plane] * 257) << plane;
        EXPECT_EQ(planes[plane * 256 + 255], entries[1][plane] * 257) << plane;
    }
}

// The palette tag gives the Indexed space's own count beside the host's map size.
TEST_F(PageRead, PaletteEntriesBesideTheMapSize) {
    stream(7, "", SeededString(3 * 12, 5));
    image(5, 4, 1, "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 11 7 0 R]", "\x01\x23");
    image(6, 4, 1, "/BitsPerComponent 8 /ColorSpace /DeviceRGB", SeededString(12, 1));
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 3);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), -1) << "no palette, no tag";
}

// A compression behind filters the driver removes reaches the host as the codec's bytes, in
// pieces of any size, whatever the chain expands to.
TEST_F(PageRead, WrappedCodecsDeliveredAsTheCodecsBytes) {
    // The host's LZW decoder of this build.
    platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
    ReleaseLzwLibrary();
    const std::string codec = SeededString(70000, 21) + std::string(30000, 'z');
    std::string lzw;
    for (uint8_t byte : lzwtest::Encode(lzwtest::Bytes(codec.begin(), codec.end()), 1)) lzw += static_cast<char>(byte);
    struct Case {
        const char* filter;
        std::string stored;
        int32_t compression;
        std::string delivered;
    };
    const std::vector<Case> cases = {
        {"[/FlateDecode /DCTDecode]", Zlib(codec), 6, codec},
        {"[/A85 /FlateDecode /DCTDecode]", Base85(Zlib(codec)) + "~>", 6, codec},
        {"[/LZWDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 >>]", lzw, 4, codec},
        {"[/RunLengthDecode /JPXDecode]", RunLength(codec), 34712, codec},
        {"[/AHx /FlateDecode /JBIG2Decode]", Hex(Zlib(codec)) + ">", 34715, codec},
        // The last Flate is the host's, as a Flate image alone is.
        {"[/FlateDecode /FlateDecode]", Zlib(Zlib(codec)), 50013, Zlib(codec)},
        {"[/FlateDecode /RunLengthDecode]", Zlib(RunLength(codec)), 1, codec},
        {"[/AHx /A85]", Hex(Base85(codec) + "~>") + ">", 1, codec},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 100, 10, std::string("/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter ") + cases[k].filter,
              cases[k].stored);
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    // Two wrapped images stacked: one after the other.
    image(5, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]", Zlib("first"));
    image(6, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]", Zlib("second"));
    page(7, "q 612 0 0 396 0 0 cm /Im0 Do Q q 612 0 0 396 0 396 cm /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    pages.push_back(7);
    open(pages);
    const int pieces[] = {1, 700, 100000};
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].filter);
        for (int piece : pieces) {
            ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
            EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[k].compression);
            const std::string delivered = piece == 1 ? readAll(1) : readAll(piece, static_cast<uint32_t>(k));
            EXPECT_TRUE(delivered == cases[k].delivered) << piece << ": " << delivered.size() << " bytes";
        }
        // A reset starts again from the first byte.
        ZamPdfPageReset(m_page);
        EXPECT_TRUE(readAll(4096) == cases[k].delivered);
    }
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    ASSERT_EQ(openPage(static_cast<int32_t>(pages.size())), 0);
    EXPECT_EQ(readAll(3), "firstsecond");
}

// JBIG2 data with /JBIG2Globals: the globals' segments first (their own filters removed), then
// the page's; a stacked page of two JBIG2 images delivers the first alone.
TEST_F(PageRead, Jbig2GlobalsComeFirst) {
    const std::string globals = SeededString(900, 31);
    const std::string segments = SeededString(2000, 32);
    stream(9, "/Filter /FlateDecode", Zlib(globals));
    stream(8, "", globals);
    image(5, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >>", segments);
    image(6, 64, 64, "/BitsPerComponent 1 /Filter [/FlateDecode /JBIG2Decode] /DecodeParms [null << /JBIG2Globals 8 0 R >>]",
          Zlib(segments));
    image(7, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode", segments);
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 7 0 R");
    page(40, "q 612 0 0 396 0 0 cm /Im0 Do Q q 612 0 0 396 0 396 cm /Im1 Do Q", "/Im0 5 0 R /Im1 7 0 R");
    open({10, 20, 30, 40});
    for (int32_t number : {1, 2}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), ZAMPDF_COMPRESSION_JBIG2);
        EXPECT_TRUE(readAll(333) == globals + segments);
        ZamPdfPageReset(m_page);
        EXPECT_TRUE(readAll(1) == globals + segments);
    }
    ASSERT_EQ(openPage(3), 0);
    EXPECT_TRUE(readAll(500) == segments);
    // Stacked JBIG2 images would be one page's segments after another's: no JBIG2 stream.
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    EXPECT_EQ(openPage(4), ZAMPDF_ERR_COLOR_SPACE);
    EXPECT_EQ(errorText(), "JBIG2 images stacked not supported");
}

// Every allocation of the open and of the delivery of a wrapped JBIG2 page with compressed
// globals failing in turn: the open fails with ZAMPDF_ERR_MEMORY, or a read does and the next
// one goes on with nothing lost. A Huffman table the inflate decoder cannot allocate is out of
// memory too, but final for its stream: the next read fails with ZAMPDF_ERR_MEMORY again, and the
// delivery ends after the bytes it gave. No read fails as damaged data. Nothing leaks.
TEST_F(PageRead, WrappedDeliveryAllocationFailureAtEveryStep) {
    const std::string globals = SeededString(900, 41);
    const std::string segments = SeededString(3000, 42);
    stream(9, "/Filter [/FlateDecode /ASCIIHexDecode]", Zlib(Hex(globals) + ">"));
    image(5, 64, 64, "/BitsPerComponent 1 /Filter [/A85 /FlateDecode /JBIG2Decode] /DecodeParms [null null << /JBIG2Globals 9 0 R >>]",
          Base85(Zlib(segments)) + "~>");
    page(10, kUpright, "/Im0 5 0 R");
    open({10});
    const int32_t live = MemTestLiveBlocks();
    bool clean = false;
    int inflateFailures = 0;
    for (int32_t n = 1; n < 400 && !clean; ++n) {
        SCOPED_TRACE(n);
        MemTestFailAfter(n);
        int32_t result = openPage(1);
        if (result != 0) {
            MemTestFailAfter(0);
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY) << errorText();
            EXPECT_EQ(m_page, nullptr);
            EXPECT_EQ(MemTestLiveBlocks(), live);
            continue;
        }
        std::string out;
        char buffer[256];
        int failures = 0;
        bool inflateFailed = false;
        for (int guard = 0; guard < 100000; ++guard) {
            int32_t got = ZamPdfPageRead(m_page, buffer, sizeof buffer);
            if (got < 0) {
                const int32_t error = ZamPdfError(m_document);
                if (error == ZAMPDF_ERR_NO_DATA) break;
                EXPECT_EQ(error, ZAMPDF_ERR_MEMORY);
                if (error != ZAMPDF_ERR_MEMORY || failures == 1) {
                    // A second failure with allocations working again: the inflate decoder's.
                    inflateFailed = true;
                    break;
                }
                ++failures;
                MemTestFailAfter(0);
                continue;
            }
            out.append(buffer, static_cast<size_t>(got));
        }
        clean = MemTestCalls() < n;
        MemTestFailAfter(0);
        EXPECT_LE(failures, 1);
        const std::string expected = globals + segments;
        if (inflateFailed) {
            ++inflateFailures;
            EXPECT_TRUE(out == expected.substr(0, out.size())) << out.size();
        } else {
            EXPECT_TRUE(out == expected) << out.size();
        }
        ZamPdfPageClose(m_page);
        m_page = nullptr;
        EXPECT_EQ(MemTestLiveBlocks(), live);
    }
    EXPECT_TRUE(clean);
    EXPECT_GT(inflateFailures, 0);
}

}  // namespace

namespace {

// Content written through a chain of filters, as reportlab writes it (ASCII85 over Flate, the
// page's and its forms'): what it draws is read, not the first listed image in its stead.
TEST_F(PageRead, ContentThroughAChainOfFiltersIsWalked) {
    const std::string chain = "/Filter [/ASCII85Decode /FlateDecode]";
    const std::string logo = SeededString(60, 41), photo = SeededString(60, 42);
    image(5, 150, 50, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(64, 40));
    image(6, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", photo);
    stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Img 6 0 R >> >> " + chain,
           Base85(Zlib("q 1 0 0 1 0 0 cm /Img Do Q")));
    // Turned a quarter the way reportlab writes a translate and a rotate before drawImage.
    object(10, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 11 0 R "
               "/Resources << /XObject << /Unused 5 0 R /FormXob 7 0 R >> >> >>");
    stream(11, chain, Base85(Zlib("q 1 0 0 1 300 400 cm 0 1 -1 0 0 0 cm q 72 0 0 36 0 0 cm /FormXob Do Q Q")));
    // An inline image in such content, delivered from the decoded bytes.
    object(12, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 13 0 R /Resources << /XObject << /Unused 5 0 R >> >> >>");
    stream(13, chain, Base85(Zlib("q 1 0 0 -1 0 0 cm 36 0 0 72 0 -72 cm BI /W 6 /H 10 /BPC 8 /CS /G ID\n" + logo +
                                   "\nEI Q")));
    open({10, 12});
    mode(0);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_DRAWN_IMAGES), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 6);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 2);
    EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), 6);
    EXPECT_EQ(tag(ZAMPDF_TAG_Y_RESOLUTION), 20);
    EXPECT_EQ(readAll(17), photo);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_DRAWN_IMAGES), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_Y_RESOLUTION), 10);
    EXPECT_NE(tag(ZAMPDF_TAG_ORIENTATION), 1);
    EXPECT_EQ(readAll(17), logo + "\n") << "the data runs to EI";
}

}  // namespace

namespace {

// Every image a page draws is a page of its own, inline ones included, in drawing order; images
// the resources list but no content draws are none, and a page that draws nothing adds none.
TEST_F(PageRead, EveryDrawnImageIsAPage) {
    const std::string a = SeededString(60, 51), b = SeededString(60, 52), c = SeededString(60, 53);
    image(5, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", a);
    image(6, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", b);
    image(7, 6, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(60, 54));
    stream(8, "/Type /XObject /Subtype /Form /Resources << /XObject << /X 5 0 R >> >>", "/X Do");
    const std::string all = "/Im0 5 0 R /Im1 6 0 R /Unused 7 0 R /Fm0 8 0 R";
    page(20, "q 72 0 0 72 0 0 cm /Im1 Do Q q 36 0 0 72 0 0 cm BI /W 6 /H 10 /BPC 8 /CS /G ID\n" + c +
                 "\nEI Q q 72 0 0 72 0 0 cm /Im0 Do Q",
         all);
    page(22, "BT ET", all);
    page(24, "q 0 72 -72 0 72 0 cm /Fm0 Do Q", all);
    open({20, 22, 24}, {{5, 20}, {6, 20}, {7, 20}, {8, 20}});
    mode(2);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 4);
    struct Expected {
        std::string data;
        int32_t xResolution, orientation;
    };
    const Expected expected[] = {{b, 6, 1}, {c + "\n", 12, 1}, {a, 6, 1}, {a, 6, 2}};
    for (int32_t number = 4; number >= 1; --number) {
        SCOPED_TRACE(number);
        const Expected& want = expected[number - 1];
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 6);
        EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), want.xResolution);
        EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), want.orientation);
        EXPECT_EQ(readAll(17), want.data);
    }
    EXPECT_EQ(openPage(5), ZAMPDF_ERR_PAGE_NUMBER);
    // The first-image mode still counts page objects, the blank one among them.
    mode(0);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 3);
}

}  // namespace

namespace {

// The data size tag against what the reads then deliver, for every way a page's bytes come: as
// stored (from the file, or from decoded content in memory), through the filters the driver
// removes, stacked, behind JBIG2 globals, and none at all. Where it is not -1 it is exactly the
// count of the bytes delivered; where only decoding can tell, -1.
TEST_F(PageRead, DataSizeIsWhatTheReadsDeliver) {
    const std::string a = SeededString(700, 61), b = SeededString(300, 62), c = SeededString(24, 63);
    const std::string gray = "/BitsPerComponent 8 /ColorSpace /DeviceGray ";
    const auto size = [](const std::string& bytes) { return static_cast<int32_t>(bytes.size()); };
    struct Case {
        const char* what;
        int32_t pageObject;
        int32_t mode;
        int32_t size;  // the tag's value
    };
    std::vector<Case> cases;
    int32_t next = 100;
    // A page drawing one image XObject of these entries and stored data.
    const auto imagePage = [&](const char* what, const std::string& entries, const std::string& stored, int32_t expected) {
        image(next, 10, 70, gray + entries, stored);
        page(next + 1, kUpright, "/Im0 " + std::to_string(next) + " 0 R");
        cases.push_back({what, next + 1, ZAMPDF_IMAGE_MODE_FIRST, expected});
        next += 10;
    };
    imagePage("uncompressed", "", a, size(a));
    imagePage("JPEG", "/Filter /DCTDecode", a, size(a));
    imagePage("CCITT", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 10 >>", a, size(a));
    imagePage("Flate with a predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 10 >>", Zlib(a),
              size(Zlib(a)));
    imagePage("LZW", "/Filter /LZWDecode", a, size(a));
    imagePage("JPEG 2000", "/Filter /JPXDecode", a, size(a));
    imagePage("empty", "", "", 0);
    imagePage("ASCIIHex", "/Filter /ASCIIHexDecode", Hex(a) + ">", -1);
    imagePage("ASCII85", "/Filter /ASCII85Decode", Base85(a) + "~>", -1);
    imagePage("RunLength", "/Filter /RunLengthDecode", RunLength(a), -1);
    imagePage("Flate before JPEG", "/Filter [/FlateDecode /DCTDecode]", Zlib(a), -1);
    imagePage("ASCII85 before Flate", "/Filter [/A85 /Fl]", Base85(Zlib(a)) + "~>", -1);

    // Inline images: in stored content their bytes are the file's, in Flate content those of
    // the decoded content; the line end before EI stays with the data.
    const std::string inlineImage = "q 4 0 0 6 0 0 cm BI /W 4 /H 6 /BPC 8 /CS /G ID\n" + c + "\nEI Q";
    object(300, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 301 0 R >>");
    stream(301, "", inlineImage);
    cases.push_back({"inline in stored content", 300, ZAMPDF_IMAGE_MODE_FIRST, size(c) + 1});
    object(310, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 311 0 R >>");
    stream(311, "/Filter /FlateDecode", Zlib(inlineImage));
    cases.push_back({"inline in Flate content", 310, ZAMPDF_IMAGE_MODE_FIRST, size(c) + 1});
    object(320, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 321 0 R >>");
    stream(321, "", "q 4 0 0 6 0 0 cm BI /W 4 /H 6 /BPC 8 /CS /G /F /AHx ID\n" + Hex(c) + ">\nEI Q");
    cases.push_back({"inline ASCIIHex", 320, ZAMPDF_IMAGE_MODE_FIRST, -1});

    // Two images drawn: the first alone, or both stacked (last first when upside down).
    image(400, 10, 70, gray, a);
    image(401, 10, 70, gray, b);
    image(402, 10, 70, gray + "/Filter /AHx", Hex(a) + ">");
    image(403, 10, 70, gray + "/Filter /AHx", Hex(b) + ">");
    page(410, kBothHalves, "/Im0 400 0 R /Im1 401 0 R");
    page(420, "q -612 0 0 -396 612 396 cm /Im0 Do Q q -612 0 0 -396 612 792 cm /Im1 Do Q", "/Im0 400 0 R /Im1 401 0 R");
    page(430, kBothHalves, "/Im0 402 0 R /Im1 403 0 R");
    page(440, "BT ET", "/Im0 400 0 R");
    cases.push_back({"first of two", 410, ZAMPDF_IMAGE_MODE_FIRST, size(a)});
    cases.push_back({"two stacked", 410, ZAMPDF_IMAGE_MODE_STACKED, size(a) + size(b)});
    cases.push_back({"two stacked upside down", 420, ZAMPDF_IMAGE_MODE_STACKED, size(a) + size(b)});
    cases.push_back({"two ASCIIHex stacked", 430, ZAMPDF_IMAGE_MODE_STACKED, -1});
    cases.push_back({"no image drawn", 440, ZAMPDF_IMAGE_MODE_FIRST, 0});

    // JBIG2 data behind its globals: stored globals are counted, Flate ones only decoding tells;
    // no image data, no globals either.
    stream(500, "", b);
    stream(501, "/Filter /FlateDecode", Zlib(b));
    image(502, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 500 0 R >>", a);
    image(503, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 501 0 R >>", a);
    image(504, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 500 0 R >>", "");
    page(510, kUpright, "/Im0 502 0 R");
    page(520, kUpright, "/Im0 503 0 R");
    page(530, kUpright, "/Im0 504 0 R");
    cases.push_back({"JBIG2 with stored globals", 510, ZAMPDF_IMAGE_MODE_FIRST, size(b) + size(a)});
    cases.push_back({"JBIG2 with Flate globals", 520, ZAMPDF_IMAGE_MODE_FIRST, -1});
    cases.push_back({"JBIG2 of no data with globals", 530, ZAMPDF_IMAGE_MODE_FIRST, 0});

    std::vector<int32_t> pages;
    for (const Case& k : cases) pages.push_back(k.pageObject);
    open(pages);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        mode(cases[k].mode);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
        ASSERT_NE(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_DATA_SIZE), nullptr);
        const int32_t told = tag(ZAMPDF_TAG_DATA_SIZE);
        EXPECT_EQ(told, cases[k].size);
        for (int piece : {1, 333, 1 << 16}) {
            ZamPdfPageReset(m_page);
            const std::string delivered = readAll(piece, static_cast<uint32_t>(piece) + static_cast<uint32_t>(k));
            if (told >= 0) {
                EXPECT_EQ(static_cast<size_t>(told), delivered.size()) << "pieces up to " << piece;
            }
        }
    }
}

}  // namespace
