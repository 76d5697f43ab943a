// What the attributes of a written page make of it beyond the fixed templates: a vertical
// resolution of its own (fax pages), predicted LZW and Flate data, and attributes that cannot
// make an image at all, which fail the first write before anything is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/writer/WriterTestSupport.h"
#include "writer/PagePlacement.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::SetOrAddTag;

// A tag outside PageInput's own fields, given as id, type and one whole number. Resolutions of
// type ZAM_RATIONAL are passed the same way, so 98 dpi is plain 98.
struct ExtraTag {
    int32_t id;
    int32_t type;
    int32_t value;
};

// One page with the input's tags and then the extra ones, written and closed; the file, or the
// first failing result in *result.
std::string WriteOnePage(const PageInput& input, const std::vector<ExtraTag>& extra, int32_t* result) {
    // A fresh document for each call, so two calls can be compared byte for byte and no case sees
    // another's pages.
    MemoryDocument document;
    *result = ZamPdfDocOpen(document);
    // A failure to open gives an empty string, which can't be mistaken for the bare header line
    // that the failing cases expect from a rejected write.
    if (*result < 0) return "";
    ZamPdfPage* page = nullptr;
    *result = ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT);
    if (*result < 0) return "";
    *result = writertest::SetPageTags(page, input);
    // The extra tags go in after the input's own and before the first write, because that write is
    // where the attributes are checked.
    for (const ExtraTag& tag : extra) SetOrAddTag(page, tag.id, tag.type, tag.value);
    // Skipped when the tags could not be set, so the earlier error stays in *result; the page is
    // still closed below.
    if (*result >= 0) {
        const std::string& data = input.pieces.front();
        // A negative return only says that the write failed. The code the tests compare, such as
        // ZAMPDF_ERR_RANGE, is asked of the document, and before the page is closed.
        if (ZamPdfPageWrite(page, data.data(), static_cast<int32_t>(data.size())) < 0) *result = ZamPdfError(document);
    }
    // Taken before the close, so that after a failed write the caller sees what the write itself
    // left in the file and nothing that the close might add.
    const std::string beforeClose = document.contents();
    // The page is closed after a failed write too, but then the close's result is dropped in
    // favour of the first error.
    const int32_t closed = ZamPdfPageClose(page);
    if (*result < 0) return beforeClose;
    *result = closed;
    // The document is closed only after a good page close. When the page close fails, the contents
    // returned are those of an unfinished file, with the image data already written.
    if (*result >= 0) *result = ZamPdfDocClose(document);
    return document.contents();
}

// The six numbers of the content stream's cm operation.
std::string Matrix(const std::string& file) {
    // Finds the first cm in the file and goes back to the start of its line: from "612 0 0 792 0 0
    // cm" it returns "612 0 0 792 0 0". With no newline before it, rfind gives npos, and adding 1
    // wraps to 0, the start of the file.
    const size_t end = file.find(" cm\n");
    if (end == std::string::npos) return "";
    const size_t start = file.rfind('\n', end) + 1;
    return file.substr(start, end - start);
}

// The text between the first from and the next to after it, without either marker. A missing
// marker gives "", the same as two markers side by side, so an expected "" does not tell these
// apart.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "";
    const size_t end = text.find(to, start + from.size());
    return end == std::string::npos ? "" : text.substr(start + from.size(), end - start - from.size());
}

TEST(PageGeometry, AVerticalResolutionOfItsOwnSetsThePageHeight) {
    // x goes into the input's own resolution and y into an extra ZAMPDF_TAG_Y_RESOLUTION tag. Box
    // and matrix are compared as text, so the rounding to four decimals and the dropped trailing
    // zeros count too.
    struct Case {
        int32_t width, height, x, y, orientation;
        const char* box;     // the media box numbers
        const char* matrix;  // the content's cm numbers
    };
    // A side in points is pixels x 72 / dpi: 1728 x 72 / 204 = 609.8824 and 1100 x 72 / 98 =
    // 808.1633. Twice the rows at twice the resolution, 2200 at 196, give the same height. In the
    // last case 50 rows make 36.7347 points: the matrix keeps that height while the box grows to
    // 72.
    const Case cases[] = {
        // A G3 fax page at 204 x 98 dpi: 609.8824 points wide, 808.1633 high (img2pdf's 808.2).
        {1728, 1100, 204, 98, 1, "0 0 609.8824 808.1633", "609.8824 0 0 808.1633 0 0"},
        {1728, 2200, 204, 196, 1, "0 0 609.8824 808.1633", "609.8824 0 0 808.1633 0 0"},
        // Turned a quarter: the page's width follows the rows.
        {1728, 1100, 204, 98, 6, "0 0 808.1633 609.8824", "0 -609.8824 -808.1633 0 808.1633 609.8824"},
        // Equal resolutions: the page of one resolution for both.
        {2550, 3300, 300, 300, 1, "0 0 612 792", "612 0 0 792 0 0"},
        // Fewer rows than an inch at the vertical resolution: an inch of page that way.
        {1728, 50, 204, 98, 1, "0 0 609.8824 72", "609.8824 0 0 36.7347 0 0"},
    };
    for (const Case& c : cases) {
        PageInput input;
        input.width = c.width;
        input.height = c.height;
        input.resolution = c.x;
        input.orientation = c.orientation;
        int32_t result = 0;
        const std::string file = WriteOnePage(input, {{ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, c.y}}, &result);
        ASSERT_EQ(result, 0) << c.width << " x " << c.height;
        EXPECT_EQ(Between(file, "/MediaBox [ ", " ]"), c.box) << c.x << " x " << c.y << " orientation " << c.orientation;
        EXPECT_EQ(Matrix(file), c.matrix) << c.x << " x " << c.y;
    }
    // The same page with equal resolutions, given both ways, is the same file byte for byte.
    PageInput input;
    // The input is left at its defaults, so the 300 in the tag has to equal the default resolution
    // for the two files to match.
    int32_t first = 0, second = 0;
    const std::string same = WriteOnePage(input, {{ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, 300}}, &first);
    const std::string plain = WriteOnePage(input, {}, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(same, plain);
}

TEST(PageGeometry, ThePageIsTheImageSizeAndReadsBackAtItsResolution) {
    struct Case {
        int32_t width, height, resolution, orientation;
        const char* box;
    };
    // Orientations 6 and 8 swap the sides of the box. The 65535 dpi case needs the decimals: 99999
    // x 72 / 65535 = 109.8639, while a box rounded up to 110 would give back 99999 x 72 / 110,
    // about 65454.
    const Case cases[] = {
        {480, 360, 300, 1, "0 0 115.2 86.4"},
        {480, 360, 300, 6, "0 0 86.4 115.2"},
        {1240, 1754, 150, 1, "0 0 595.2 841.92"},
        {1728, 2200, 204, 1, "0 0 609.8824 776.4706"},
        // Whole boxes were a point too wide here: they read back as 65454 dpi.
        {99999, 99999, 65535, 1, "0 0 109.8639 109.8639"},
        {2550, 3300, 300, 1, "0 0 612 792"},
        {2550, 3300, 300, 8, "0 0 792 612"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at " << c.resolution << ", orientation "
                                          << c.orientation);
        PageInput input;
        input.width = c.width;
        input.height = c.height;
        input.resolution = c.resolution;
        input.orientation = c.orientation;
        int32_t result = 0;
        const std::string file = WriteOnePage(input, {}, &result);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Between(file, "/MediaBox [ ", " ]"), c.box);

        // Puts the finished file under a name, so that a second document can open it as an
        // existing file and nothing is carried over from the one that wrote it.
        testio::SetContents("back.pdf", file);
        MemoryDocument document("back.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ZamPdfPage* page = nullptr;
        ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, 0), 0);
        int32_t resolution = 0, orientation = 0;
        // The tags are read from the page as opened, not from the input. The resolution has to
        // come back as the exact whole number, which is why the precision of the box matters.
        ASSERT_EQ(TagGetValue(TagListFind(ZamPdfPageTags(page), ZAMPDF_TAG_X_RESOLUTION), &resolution), 0);
        ASSERT_EQ(TagGetValue(TagListFind(ZamPdfPageTags(page), ZAMPDF_TAG_ORIENTATION), &orientation), 0);
        EXPECT_EQ(resolution, c.resolution);
        EXPECT_EQ(orientation, c.orientation);
        EXPECT_EQ(ZamPdfPageClose(page), 0);
    }
}

TEST(PageGeometry, EqualResolutionsPlaceThePageAsOneResolutionDoes) {
    // Runs from 0 to 9 to take in a value on either side of the TIFF orientations 1 to 8.
    // Resolution 0 is included as well: both overloads must treat such values alike, whatever they
    // make of them.
    for (int32_t orientation = 0; orientation <= 9; ++orientation)
        for (int32_t resolution : {0, 1, 72, 200, 300, 65535}) {
            const PagePlacement one = PlacePage(1700, 50, resolution, orientation);
            // 50 rows are under an inch at 72 dpi and above, so the comparison also covers boxes
            // that are taller than the drawn image. The numbers are compared exactly, with no
            // tolerance.
            const PagePlacement both = PlacePage(1700, 50, resolution, resolution, orientation);
            EXPECT_EQ(one.boxWidth, both.boxWidth);
            EXPECT_EQ(one.boxHeight, both.boxHeight);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(one.matrix[i], both.matrix[i]) << orientation << " " << resolution;
        }
}

TEST(PageGeometry, AttributesThatCannotMakeAnImageFailTheFirstWriteAndWriteNothing) {
    struct Case {
        const char* name;
        PageInput input;
        std::vector<ExtraTag> extra;
    };
    // Starts from the default page and changes only what the case is about, so a rejection can be
    // put down to that change.
    auto with = [](auto change) {
        PageInput input;
        change(input);
        return input;
    };
    const Case cases[] = {
        {"width 0", with([](PageInput& p) { p.width = 0; }), {}},
        {"width -1 (0xFFFFFFFF)", with([](PageInput& p) { p.width = -1; }), {}},
        {"width of nine digits", with([](PageInput& p) { p.width = 100000000; }), {}},
        {"height 0", with([](PageInput& p) { p.height = 0; }), {}},
        {"no samples", with([](PageInput& p) { p.samples = 0; }), {}},
        {"five samples", with([](PageInput& p) { p.samples = 5; }), {}},
        {"three bits", with([](PageInput& p) { p.bits = 3; }), {}},
        {"no bits", with([](PageInput& p) { p.bits = 0; }), {}},
        {"negative resolution", with([](PageInput& p) { p.resolution = -300; }), {}},
        {"negative vertical resolution", PageInput(), {{ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, -5}}},
        // 2^31 - 1 pixels square at 1 dpi: a box of 154 billion points.
        {"a box past 32 bits", with([](PageInput& p) {
             // 99999999 is the largest side accepted, so the sides pass on their own and the box
             // is what fails: 99999999 x 72 / 1 = 7199999928 points, over the 2147483647 of a
             // signed 32-bit number.
             p.width = 99999999;
             p.height = 99999999;
             p.resolution = 1;
         }),
         {}},
        {"a predictor on Group 4 data", PageInput(), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 2}}},
        {"predictor 7", with([](PageInput& p) {
             // Flate with 8-bit gray is a combination that takes a predictor, which leaves the
             // number 7 as the only reason to fail.
             p.compression = ZAMPDF_COMPRESSION_FLATE;
             p.bits = 8;
             p.photometric = 1;
         }),
         {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 7}}},
        // Rows drawn under a point: a speck on an inch of page, the mark of a resolution given wrong.
        {"8 x 8 pixels at 65535 dpi", with([](PageInput& p) {
             // 8 x 72 / 65535 is about 0.009 points each way.
             p.width = 8;
             p.height = 8;
             p.resolution = 65535;
         }),
         {}},
        {"910 pixels wide at 65535 dpi, a point high", with([](PageInput& p) {
             // 910 x 72 / 65535 = 0.9998 points wide, just too little, while 911 rows make 1.0009.
             // The width alone must fail the first write; a height under a point is only refused
             // at the close.
             p.width = 910;
             p.height = 911;
             p.resolution = 65535;
         }),
         {}},
        {"4 pixels wide at 300 dpi", with([](PageInput& p) { p.width = 4; }), {}},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        const std::string file = WriteOnePage(c.input, c.extra, &result);
        EXPECT_EQ(result, ZAMPDF_ERR_RANGE) << c.name;
        // The header line comes from opening the document. Finding it alone shows that the
        // attributes were checked before any object was begun.
        EXPECT_EQ(file, "%PDF-1.1\n") << c.name;
    }
    // The largest sides that fit still make a page.
    PageInput largest;
    // 99999999 x 72 / 4 = 1799999982 still fits in 32 bits; at 3 dpi it would be 2399999976 and
    // would not. One row at 4 dpi is 18 points, so the box height is raised to 72.
    largest.width = 99999999;
    largest.height = 1;
    largest.resolution = 4;
    int32_t result = 0;
    const std::string file = WriteOnePage(largest, {}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Between(file, "/MediaBox [ ", " ]"), "0 0 1799999982 72");
}

// Each numeric limit of the first write, at the last value that makes an image and the first
// that does not.
TEST(PageGeometry, TheLimitsOfTheFirstWriteFromBothSides) {
    struct Case {
        const char* name;
        PageInput input;
        std::vector<ExtraTag> extra;
        bool writes;
    };
    // The low resolution serves the small end as well: one pixel at 4 dpi is 18 points, where at
    // 300 dpi it would be 0.24 and fail for being under a point instead of testing the limit on
    // the side.
    auto with = [](auto change) {
        PageInput input;
        input.resolution = 4;  // the largest sides make a box of 32 bits at 4 dpi
        change(input);
        return input;
    };
    // The predictor cases need this, since a predictor on the default Group 4 data is refused
    // whatever its number.
    auto flate = [](PageInput& p) {
        p.compression = ZAMPDF_COMPRESSION_FLATE;
        p.bits = 8;
        p.photometric = 1;
    };
    // The cases come in pairs around a limit. For predictors that means 2 and 10 to 15 are taken,
    // with 3, 9 and 16 as the nearest refused values.
    const Case cases[] = {
        {"width 1", with([](PageInput& p) { p.width = 1; }), {}, true},
        {"width 0", with([](PageInput& p) { p.width = 0; }), {}, false},
        {"width 99999999", with([](PageInput& p) { p.width = 99999999, p.height = 1; }), {}, true},
        {"width 100000000", with([](PageInput& p) { p.width = 100000000, p.height = 1; }), {}, false},
        {"height 1", with([](PageInput& p) { p.height = 1; }), {}, true},
        {"height 0", with([](PageInput& p) { p.height = 0; }), {}, false},
        {"height 99999999", with([](PageInput& p) { p.height = 99999999, p.width = 1; }), {}, true},
        {"height 100000000", with([](PageInput& p) { p.height = 100000000, p.width = 1; }), {}, false},
        {"one sample", with([](PageInput& p) { p.samples = 1; }), {}, true},
        {"no sample", with([](PageInput& p) { p.samples = 0; }), {}, false},
        {"four samples", with([](PageInput& p) { p.samples = 4; }), {}, true},
        {"five samples", with([](PageInput& p) { p.samples = 5; }), {}, false},
        {"16 bits", with([](PageInput& p) { p.bits = 16; }), {}, true},
        {"17 bits", with([](PageInput& p) { p.bits = 17; }), {}, false},
        {"resolution 0", with([](PageInput& p) { p.resolution = 0; }), {}, true},
        {"resolution -1", with([](PageInput& p) { p.resolution = -1; }), {}, false},
        {"vertical resolution 0", with([](PageInput&) {}), {{ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, 0}}, true},
        {"vertical resolution -1", with([](PageInput&) {}), {{ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, -1}}, false},
        {"horizontal predictor 2", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 2}}, true},
        {"predictor 3", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 3}}, false},
        {"PNG predictor 10", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 10}}, true},
        {"predictor 9", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 9}}, false},
        {"PNG predictor 15", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 15}}, true},
        {"predictor 16", with(flate), {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 16}}, false},
    };
    for (const Case& c : cases) {
        int32_t result = 0;
        const std::string file = WriteOnePage(c.input, c.extra, &result);
        EXPECT_EQ(result, c.writes ? 0 : ZAMPDF_ERR_RANGE) << c.name;
        if (c.writes) {
            EXPECT_NE(file.find("/Subtype /Image"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(file, "%PDF-1.1\n") << c.name;
        }
    }
}

TEST(PageGeometry, AnImageDrawnUnderAPointHighMakesNoPage) {
    // The height may still change after the first write, so a page still under a point high at
    // its close fails the close: the image's data is in the file, no page object draws it.
    struct Case {
        // A verticalResolution of 0 means that no such tag is added, not a tag of value 0.
        int32_t height, resolution, verticalResolution;
    };
    // All three heights fall just short of a point: 4 x 72 / 300 = 0.96, 1 x 72 / 73 = 0.9863 and
    // 100 x 72 / 7201 = 0.9999. The width of 2550 stays far above a point, so the first write goes
    // through.
    for (const Case& c : {Case{4, 300, 0}, Case{1, 73, 0}, Case{100, 72, 7201}}) {
        PageInput input;
        input.width = 2550;
        input.height = c.height;
        input.resolution = c.resolution;
        std::vector<ExtraTag> extra;
        if (c.verticalResolution) extra.push_back({ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, c.verticalResolution});
        int32_t result = 0;
        const std::string file = WriteOnePage(input, extra, &result);
        EXPECT_EQ(result, ZAMPDF_ERR_RANGE) << c.height << " rows at " << c.resolution;
        // The data followed by endstream proves that the range error came from the page close and
        // not from the write.
        EXPECT_NE(file.find("G4DATA\nendstream"), std::string::npos) << c.height << " rows at " << c.resolution;
        // The newline in the search text matters: without it the page tree's /Type /Pages would
        // match too.
        EXPECT_EQ(file.find("/Type /Page\n"), std::string::npos) << c.height << " rows at " << c.resolution;
        EXPECT_EQ(file.find(" cm\n"), std::string::npos) << c.height << " rows at " << c.resolution;
    }
    // A point or more each way is drawn.
    struct Drawn {
        int32_t width, height, resolution;
        const char* matrix;
    };
    // The near side of the same limit: 911 x 72 / 65535 = 1.0009, 1 x 72 / 72 = exactly 1, and 5 x
    // 72 / 300 = 1.2, where 4 pixels would give 0.96.
    for (const Drawn& d : {Drawn{911, 911, 65535, "1.0009 0 0 1.0009 0 0"}, Drawn{1, 1, 72, "1 0 0 1 0 0"},
                           Drawn{5, 5, 300, "1.2 0 0 1.2 0 0"}}) {
        PageInput input;
        input.width = d.width;
        input.height = d.height;
        input.resolution = d.resolution;
        int32_t result = 0;
        const std::string file = WriteOnePage(input, {}, &result);
        EXPECT_EQ(result, 0) << d.width << " at " << d.resolution;
        EXPECT_EQ(Matrix(file), d.matrix) << d.width << " at " << d.resolution;
    }
}

TEST(PageGeometry, APredictorIsWrittenAsDecodeParmsOfTheImage) {
    struct Case {
        const char* name;
        int32_t compression, samples, bits, photometric, predictor;
        const char* parms;  // the line after /ColorSpace, or "" for none
    };
    // Colors, BitsPerComponent and Columns must repeat the page's samples, bits and width, because
    // a decoder needs them to undo the prediction row by row. The padding before 640 is part of
    // the compared text.
    const Case cases[] = {
        {"PNG rows of RGB Flate", ZAMPDF_COMPRESSION_FLATE, 3, 8, 2, 10,
         "/DecodeParms <</Predictor 10 /Colors 3 /BitsPerComponent 8 /Columns      640 >>\n"},
        {"TIFF predictor on 8-bit gray LZW", ZAMPDF_COMPRESSION_LZW, 1, 8, 1, 2,
         "/DecodeParms <</Predictor 2 /Colors 1 /BitsPerComponent 8 /Columns      640 >>\n"},
        {"PNG rows of a 4-bit palette", ZAMPDF_COMPRESSION_FLATE, 1, 4, 3, 15,
         "/DecodeParms <</Predictor 15 /Colors 1 /BitsPerComponent 4 /Columns      640 >>\n"},
        {"predictor 1 is none", ZAMPDF_COMPRESSION_FLATE, 1, 8, 1, 1, ""},
    };
    for (const Case& c : cases) {
        PageInput input;
        input.width = 640;
        input.height = 480;
        input.compression = c.compression;
        input.samples = c.samples;
        input.bits = c.bits;
        input.photometric = c.photometric;
        // A palette image needs its colour map: 4 bits give 16 colours, times three components
        // makes 48 values.
        if (c.photometric == 3) input.colorMap.assign(48, 0x8000);
        int32_t result = 0;
        const std::string file = WriteOnePage(input, {{ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, c.predictor}}, &result);
        ASSERT_EQ(result, 0) << c.name;
        // Object 4 is the image in these one-page files; the text up to stream is its dictionary.
        const std::string dictionary = Between(file, "4 0 obj\n", "stream\n");
        const std::string afterColours = Between(dictionary, "/ColorSpace ", "/Length");
        // Drops the rest of the /ColorSpace line, so what remains before /Length is the
        // DecodeParms line or nothing. This also pins the place of the entry in the dictionary.
        EXPECT_EQ(afterColours.substr(afterColours.find('\n') + 1), c.parms) << c.name;
        // Without the tag, the same page is the template as it stands.
        int32_t plainResult = 0;
        const std::string plain = WriteOnePage(input, {}, &plainResult);
        // Only for predictor 1, where the tag must leave no trace and the whole file has to equal
        // the one written without it.
        if (!*c.parms) {
            EXPECT_EQ(file, plain) << c.name;
        }
        EXPECT_EQ(Between(plain, "4 0 obj\n", "stream\n").find("/DecodeParms"), std::string::npos);
    }
}

}  // namespace
