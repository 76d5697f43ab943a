// The pieces the page writer assembles: the image dictionary templates and their choice, the
// page placement by orientation and resolution, and literal-string escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/Memory.h"
#include "tests/writer/WriterTestSupport.h"
#include "writer/ImageDictionary.h"
#include "writer/OutputText.h"
#include "writer/PagePlacement.h"

namespace {

TEST(ImageDictionary, EveryTemplateIsTheFormatsText) {
    for (int number = 1; number <= 16; ++number) {
        SCOPED_TRACE(number);
        char text[512];
        int32_t length = FormatImageDictionary(text, sizeof(text), number, 123, 45, 2550, 3300);
        std::string expected = writertest::ExpectedImageDictionary(number, 123, 45, 2550, 3300);
        EXPECT_EQ(std::string(text, length > 0 ? length : 0), expected);
        EXPECT_EQ(TemplateHasPalette(number), number == 5 || number == 7 || number == 13 || number == 15);
    }
    char text[512];
    EXPECT_EQ(FormatImageDictionary(text, sizeof(text), 0, 4, 1, 1, 1), -1);
    EXPECT_EQ(FormatImageDictionary(text, sizeof(text), 17, 4, 1, 1, 1), -1);
}

TEST(ImageDictionary, TheTemplateFollowsCompressionSamplesBitsAndPhotometric) {
    struct Case {
        int32_t compression, samples, bits, photometric, expected;
    };
    const Case cases[] = {
        {3, 1, 1, 0, 1},     {4, 1, 1, 0, 2},     {4, 3, 8, 2, 2},     {5, 3, 8, 2, 8},     {5, 1, 8, 3, 7},
        {5, 1, 8, 1, 6},     {5, 1, 4, 3, 5},     {5, 1, 4, 1, 4},     {5, 1, 1, 0, 3},     {5, 1, 2, 1, 3},
        {6, 1, 8, 1, 10},    {6, 1, 8, 3, 9},     {6, 3, 8, 2, 9},     {6, 3, 8, 6, 9},     {50013, 3, 8, 2, 16},
        {50013, 1, 8, 3, 15}, {50013, 1, 8, 1, 14}, {50013, 1, 4, 3, 13}, {50013, 1, 4, 0, 12}, {50013, 1, 1, 0, 11},
        {1, 1, 1, 0, 0},     {2, 1, 1, 0, 0},     {7, 1, 8, 1, 0},     {32773, 1, 1, 0, 0}, {-4, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseImageTemplate(c.compression, c.samples, c.bits, c.photometric), c.expected)
            << c.compression << " " << c.samples << " " << c.bits << " " << c.photometric;
    }
}

TEST(PagePlacement, OrientationTurnsTheBoxAndTheMatrix) {
    // 2550 x 3300 at 300 dpi: w = 612, h = 792.
    struct Case {
        int32_t orientation;
        int64_t boxWidth, boxHeight;
        int64_t matrix[6];
    };
    const Case cases[] = {
        {1, 612, 792, {612, 0, 0, 792, 0, 0}},    {2, 792, 612, {0, 612, -792, 0, 792, 0}},
        {3, 612, 792, {-612, 0, 0, -792, 612, 792}}, {4, 792, 612, {0, -612, 792, 0, 0, 612}},
        {5, 612, 792, {-612, 0, 0, 792, 612, 0}},  {6, 792, 612, {0, -612, -792, 0, 792, 612}},
        {7, 612, 792, {612, 0, 0, -792, 0, 792}},  {8, 792, 612, {0, 612, 792, 0, 0, 0}},
        {0, 612, 792, {612, 0, 0, 792, 0, 0}},     {9, 612, 792, {612, 0, 0, 792, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        PagePlacement p = PlacePage(2550, 3300, 300, c.orientation);
        EXPECT_EQ(p.boxWidth, c.boxWidth * kPointFraction);
        EXPECT_EQ(p.boxHeight, c.boxHeight * kPointFraction);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(p.matrix[i], c.matrix[i] * kPointFraction) << i;
    }
}

// The placement's numbers as the page object and the content write them.
std::string PointsOf(const PagePlacement& p) {
    std::string text;
    const int64_t values[8] = {p.boxWidth, p.boxHeight, p.matrix[0], p.matrix[1],
                               p.matrix[2], p.matrix[3], p.matrix[4], p.matrix[5]};
    for (int64_t value : values) {
        char number[26];
        FormatPoints(value, number, sizeof(number));
        text += text.empty() ? number : std::string(" ") + number;
    }
    return text;
}

TEST(PagePlacement, TheImageFillsABoxOfItsOwnSizeAndSmallImagesGetAnInch) {
    struct Case {
        const char* name;
        int32_t width, height, resolution, orientation;
        const char* numbers;  // box width and height, then a b c d e f
    };
    const Case cases[] = {
        {"orientation 6 at 200 dpi", 1700, 2200, 200, 6, "792 612 0 -612 -792 0 792 612"},
        {"100 x 100 at 300 dpi", 100, 100, 300, 1, "72 72 24 0 0 24 0 0"},
        // 480 x 360 at 300 dpi: 115.2 x 86.4 points, box and matrix alike.
        {"a size of a fifth of a point", 480, 360, 300, 1, "115.2 86.4 115.2 0 0 86.4 0 0"},
        {"the same turned", 480, 360, 300, 6, "86.4 115.2 0 -115.2 -86.4 0 86.4 115.2"},
        {"and upside down", 480, 360, 300, 3, "115.2 86.4 -115.2 0 0 -86.4 115.2 86.4"},
        {"a size of two decimals", 1001, 1001, 300, 1, "240.24 240.24 240.24 0 0 240.24 0 0"},
        // 1728 at 204 dpi is 609.882352... points: the fourth decimal is rounded up, so that the
        // image covers its box and the box gives back 204 dpi.
        {"rounded up at the fourth decimal", 1728, 2200, 204, 1,
         "609.8824 776.4706 609.8824 0 0 776.4706 0 0"},
        {"a strip under an inch drawn at its size", 1728, 100, 204, 1, "609.8824 72 609.8824 0 0 35.2942 0 0"},
        {"no resolution: samples are points", 640, 480, 0, 1, "640 480 640 0 0 480 0 0"},
        {"no resolution, turned", 640, 480, 0, 6, "480 640 0 -640 -480 0 480 640"},
        // A strip 100 samples wide and 3000 high turned a quarter: the strip lies across the
        // page, so the inch is given to the page's height, not to its width.
        {"narrow strip, turned", 100, 3000, 300, 6, "720 72 0 -24 -720 0 720 24"},
        {"narrow strip, upright", 100, 3000, 300, 1, "72 720 24 0 0 720 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PointsOf(PlacePage(c.width, c.height, c.resolution, c.orientation)), c.numbers);
    }
}

TEST(PagePlacement, LengthsAreWrittenWithTheDecimalsTheyNeed) {
    const struct {
        int64_t length;
        const char* text;
    } cases[] = {{0, "0"},
                 {612 * kPointFraction, "612"},
                 {-792 * kPointFraction, "-792"},
                 {1152000, "115.2"},
                 {-1152000, "-115.2"},
                 {2402400, "240.24"},
                 {6098824, "609.8824"},
                 {10, "0.001"},
                 {-88, "-0.0088"},
                 {1, "0.0001"},
                 {int64_t{INT32_MAX} * kPointFraction + 9999, "2147483647.9999"},
                 {INT64_MIN, "-922337203685477.5808"}};
    for (const auto& c : cases) {
        char text[26];
        EXPECT_EQ(FormatPoints(c.length, text, sizeof(text)), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text) << c.length;
    }
}

TEST(LiteralString, OnlyWhatAStringNeedsIsEscaped) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"Plain text, 100% (really)", "Plain text, 100% (really)"},
        {"nested ((a) b) c", "nested ((a) b) c"},
        {"line\nfeed", "line\nfeed"},
        {"back\\slash", "back\\\\slash"},
        {"cr\rhere", "cr\\rhere"},
        {"open ( only", "open \\( only"},
        {"close ) only", "close \\) only"},
        {")(", "\\)\\("},
        {"(()", "\\(()"},
        {"())", "()\\)"},
        {"a(b(c)d", "a\\(b(c)d"},
        {"\\(", "\\\\\\("},
        {"\xE9t\xE9", "\xE9t\xE9"},
    };
    for (const Case& c : cases) {
        char out[64];
        size_t length = EscapeLiteralString(c.text, out, sizeof(out));
        EXPECT_EQ(std::string(out, length), c.escaped) << c.text;
        EXPECT_EQ(std::strlen(out), length);
    }
}

TEST(LiteralString, ATextThatDoesNotFitBecomesEmptyRatherThanCut) {
    char out[8];
    EXPECT_EQ(EscapeLiteralString("abc(", out, sizeof(out)), 5u);
    EXPECT_STREQ(out, "abc\\(");
    // Cut after the backslash, the string would swallow its own closing parenthesis.
    EXPECT_EQ(EscapeLiteralString("abcdef(", out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    std::string worst(255, ')');
    char big[2 * 255 + 1];
    EXPECT_EQ(EscapeLiteralString(worst.c_str(), big, sizeof(big)), 510u);
}

TEST(OutputText, ALongTextIsWrittenWholeOrNotAtAll) {
    writertest::MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    const std::string text(10000, 'x');
    ASSERT_EQ(WriteFormat(document, "<%s>", text.c_str()), 0);
    EXPECT_EQ(document.contents(), "%PDF-1.1\n<" + text + ">");
    MemTestFailAfter(1);
    EXPECT_EQ(WriteFormat(document, "<%s>", text.c_str()), ZAMPDF_ERR_MEMORY);
    MemTestFailAfter(0);
    EXPECT_EQ(document.contents().size(), 9 + text.size() + 2);
}

}  // namespace
