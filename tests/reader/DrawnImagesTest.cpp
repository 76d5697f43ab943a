// The images a page draws, found by walking its content: in drawing order over all its content
// streams, through forms (nested, turned by their /Matrix) and inline images, whatever filters the
// content is stored through; over files built object by object in memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "tests/reader/PageReadFixture.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using streamdata::Base85;
using zlibdata::Zlib;
using DrawnImages = pagereadtest::PageRead;
using pagereadtest::kUpright;

// A page whose XObject is a form drawing an image delivers the image, turned as the page's, the
// form's and the form content's matrices combine: the same orientation as a page that draws the
// image directly with the combined matrix.
TEST_F(DrawnImages, ImagesWrappedInForms) {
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

// The page's part of a form-wrapped image's turn is the matrix the page's first content stream
// draws in, as the orientation pass found it: a stream that sets the matrix and the next one that
// draws, a compressed stream and a turned page give what the one plain stream gives.
TEST_F(DrawnImages, FormsTurnAsThePagesFirstContentStreamLeavesThem) {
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

// The images of a page are those its content draws, in drawing order, over all its content
// streams read as one content: not those its resources merely list.
TEST_F(DrawnImages, TheImagesAPageDrawsInDrawingOrder) {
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

// A file-resident inline image stacks with the XObjects; the walk goes on across content streams,
// a later stream's cm counting for a form drawn after it.
TEST_F(DrawnImages, StackedInlineImagesAndFormsAcrossStreams) {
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
    EXPECT_EQ(readAll(9), b + a);
    mode(0);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 1) << "the inline image, drawn first";
    EXPECT_EQ(readAll(9), b);
}

// Content written through a chain of filters, as reportlab writes it (ASCII85 over Flate, the
// page's and its forms'): what it draws is read, not the first listed image in its stead.
TEST_F(DrawnImages, ContentThroughAChainOfFiltersIsWalked) {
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
    EXPECT_EQ(readAll(17), logo) << "the data runs to the line end before EI";
}

// Every image a page draws is a page of its own, inline ones included, in drawing order; images
// the resources list but no content draws are none, and a page that draws nothing adds none.
TEST_F(DrawnImages, EveryDrawnImageIsAPage) {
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
    const Expected expected[] = {{b, 6, 1}, {c, 12, 1}, {a, 6, 1}, {a, 6, 2}};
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
