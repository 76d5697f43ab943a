// The description of a page's image from where its content draws it: the orientation and the
// resolution per axis of the matrix in force, read from decoded content only, and inline images
// lying and delivered as XObjects do; over files built object by object in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testkit/SampleData.h"
#include "testkit/ZlibData.h"
#include "tests/reader/PageReadFixture.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using zlibdata::Zlib;
using PageImage = pagereadtest::PageRead;
using pagereadtest::kUpright;

TEST_F(PageImage, InlineImagesLieByTheCmBeforeTheirBiTurnedByRotate) {
    const std::string data = SeededString(8, 8);
    // The line end after ID ends the ID line; the one before EI ends the data.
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
        EXPECT_EQ(readAll(3), data);
    }
}

// An inline image delivers its data and no more: samples stored as they are end where the
// dictionary's rows end (whatever bytes they are, white space included), coded data before the
// one end of line in front of EI; /Length is taken as it stands.
TEST_F(PageImage, InlineImageDataEndsBeforeTheWhiteSpaceOfItsEi) {
    const struct {
        const char* name;
        std::string image;  // from BI to EI
        std::string data;
    } cases[] = {
        {"gray samples, LF", "BI /W 4 /H 2 /BPC 8 /CS /G ID\nABCDEFGH\nEI", "ABCDEFGH"},
        {"gray samples, CR LF", "BI /W 4 /H 2 /BPC 8 /CS /G ID\nABCDEFGH\r\nEI", "ABCDEFGH"},
        {"samples that end in white space", "BI /W 4 /H 1 /BPC 8 /CS /G ID\nAB \n\nEI", "AB \n"},
        {"samples, then two line ends", "BI /W 2 /H 1 /BPC 8 /CS /DeviceGray ID\nAB\n\n EI", "AB"},
        {"RGB rows", "BI /W 2 /H 1 /BPC 8 /CS /RGB ID abcdef\nEI", "abcdef"},
        {"1-bit rows of whole bytes", "BI /W 10 /H 2 /BPC 1 /CS /G ID\n\xF0\x40\x0F\x80\nEI", "\xF0\x40\x0F\x80"},
        {"4-bit samples", "BI /W 3 /H 2 /BPC 4 /CS /G ID\n\x12\x30\x45\x60 EI", "\x12\x30\x45\x60"},
        {"coded data, LF", "BI /W 8 /H 1 /BPC 8 /CS /G /F /Fl ID\nx\x9c\x0b\nEI", "x\x9c\x0b"},
        {"coded data, CR LF", "BI /W 8 /H 1 /BPC 8 /CS /G /F /Fl ID\nx\x9c\x0b\r\nEI", "x\x9c\x0b"},
        {"coded data whose last byte is white space", "BI /W 8 /H 1 /BPC 8 /CS /G /F /Fl ID\nx\x9c \nEI", "x\x9c "},
        {"a /Length as it stands", "BI /W 2 /H 1 /BPC 8 /CS /G /Length 3 ID\nAB\n EI", "AB\n"},
    };
    std::vector<int32_t> pages;
    int32_t number = 40;
    for (const auto& c : cases) {
        object(number, "<< /Type /Page /MediaBox [0 0 612 792] /Contents " + std::to_string(number + 1) + " 0 R >>");
        stream(number + 1, "", "q 72 0 0 72 0 0 cm " + c.image + " Q");
        pages.push_back(number);
        number += 2;
    }
    open(pages);
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_EQ(openPage(static_cast<int32_t>(k) + 1), 0);
        EXPECT_EQ(readAll(3), cases[k].data);
    }
}

TEST_F(PageImage, InlineImagesOfDecodedContentLoseTheirEncodings) {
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

TEST_F(PageImage, OrientationIsReadFromDecodedContentOnly) {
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

// Resolution per axis from where the image is drawn: its samples along each axis over the length
// the transformation draws that axis at. /Rotate turns the page, not the image in its box.
TEST_F(PageImage, ResolutionPerAxisFromWhereTheImageIsDrawn) {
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
