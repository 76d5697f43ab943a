// The inline-image search of content streams: delimited BI and EI, the inline dictionary, the
// data bytes with or without /Length, and the ends of the content.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/PdfContentsParser.h"
#include "pdf/PdfObjects.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

using pdftest::Dump;

struct InlineCase {
    const char* name;
    std::string content;
    bool found;
    std::string dictionary;
    std::string data;
    int32_t dataAt;  // index of the first data byte in the content
};

const std::string kImage = std::string("\x00\xff\x10", 3) + "EIx";  // "EI" inside data, not delimited

const InlineCase kCases[] = {
    {"drawn after a cm", "q 100 0 0 50 0 0 cm BI /W 100 /H 50 /BPC 1 /CS /G ID\n" + kImage + " EI Q", true,
     "stream<</W 100 /H 50 /BPC 1 /CS /G>>", kImage + " ", 53},
    {"CR LF after ID", "BI /W 1 ID\r\nab EI ", true, "stream<</W 1>>", "ab ", 12},
    {"CR after ID", "BI /W 1 ID\rab EI ", true, "stream<</W 1>>", "ab ", 11},
    // One white-space byte of any kind separates ID from the data; a second one is data.
    {"space after ID", "BI /W 1 ID ab EI ", true, "stream<</W 1>>", "ab ", 11},
    {"tab after ID", "BI /W 1 ID\tab EI ", true, "stream<</W 1>>", "ab ", 11},
    {"NUL after ID", std::string("BI /W 1 ID\0ab EI ", 18), true, "stream<</W 1>>", "ab ", 11},
    {"two spaces after ID: the second is data", "BI /W 1 ID  ab EI ", true, "stream<</W 1>>", " ab ", 11},
    {"LF then space after ID: the space is data", "BI /W 1 ID\n ab EI ", true, "stream<</W 1>>", " ab ", 11},
    {"space, then EI at once", "BI /W 1 ID EI", true, "stream<</W 1>>", "", 11},
    {"a space ends the content", "BI /W 1 ID ", false, "", "", 0},
    {"/Length wins over the distance", "BI /Length 10 ID\n0123456789abc EI Q", true, "stream<</Length 10>>",
     "0123456789", 17},
    {"/Length past EI is still taken", "BI /L 1 /Length 8 ID\nab EI cd EI ", true, "stream<</L 1 /Length 8>>",
     "ab EI cd", 21},
    {"/Length past the content", "BI /Length 50 ID\nab EI ", false, "", "", 0},
    {"/Length to the last byte", "BI /Length 5 ID\nab EI", false, "", "", 0},
    // The token behind the data decides, not one read earlier in the dictionary.
    {"/Length over EI, an EI value earlier", "BI /Length 5 /K EI ID\nxy EI ", false, "", "", 0},
    {"negative /Length", "BI /Length -1 ID\nab EI ", false, "", "", 0},
    {"BI inside words is not the keyword", "xBI BIx /BI BI /W 2 ID\nzz EI", true, "stream<</W 2>>", "zz ", 23},
    {"BI at the first byte, EI at the last", "BI /W 2 ID zz EI", true, "stream<</W 2>>", "zz ", 11},
    {"EI at the last byte after an end of line", "BI /W 2 ID\nzz EI", true, "stream<</W 2>>", "zz ", 11},
    {"nested values", "BI /D [1 0] /DP << /K -1 >> /F /CCF ID\nq EI", true,
     "stream<</D [1 0] /DP <</K -1>> /F /CCF>>", "q ", 39},
    {"empty data", "BI /W 1 ID\nEI", true, "stream<</W 1>>", "", 11},
    {"a key that is not a name", "BI 1 2 ID\nab EI BI /W 1 ID\nab EI", false, "", "", 0},
    {"a value missing", "BI /W ID\nab EI", false, "", "", 0},
    {"no EI", "BI /W 1 ID\nab EIQ", false, "", "", 0},
    {"EI right behind ID", "BI /W 1 IDEI ", false, "", "", 0},
    {"ID ends the content", "BI /W 1 ID", false, "", "", 0},
    {"no ID", "BI /W 1 /H 2", false, "", "", 0},
    {"BI ends the content", "q BI", false, "", "", 0},
    {"no BI", "q 1 0 0 1 0 0 cm /Im0 Do Q", false, "", "", 0},
    {"empty", "", false, "", "", 0},
};

TEST(PdfContentsParser, FindsTheFirstInlineImage) {
    const int32_t offset = 5000;
    for (const InlineCase& c : kCases) {
        PdfContentsParser parser(nullptr);
        // The parser reads from the bytes it is given and no further: a copy with nothing after it.
        std::unique_ptr<char[]> bytes(new char[c.content.size() + 1]);
        c.content.copy(bytes.get(), c.content.size());
        std::unique_ptr<PdfStream> stream(parser.findInlineImage(bytes.get(), c.content.size(), offset));
        ASSERT_EQ(stream != nullptr, c.found) << c.name;
        if (!stream) continue;
        EXPECT_EQ(Dump(stream.get()), c.dictionary) << c.name;
        EXPECT_EQ(stream->getData(), c.data) << c.name;
        EXPECT_EQ(stream->getLength(), static_cast<int32_t>(c.data.size())) << c.name;
        EXPECT_EQ(stream->getDataOffset(), offset + c.dataAt) << c.name;
    }
}

TEST(PdfContentsParser, FindKeywordNeedsWhitespaceOnBothSides) {
    struct Case {
        std::string content;
        size_t from;
        int64_t at;
    } cases[] = {
        {"BI", 0, 0},           {" BI ", 0, 1},         {"aBI BI", 0, 4},      {"BIa\nBI\n", 0, 4},
        {"/BI [BI] BI", 0, 9},  {"BB BI", 0, 3},        {"xBIx", 0, -1},       {"B", 0, -1},
        {"", 0, -1},            {"BI BI", 1, 3},        {std::string("\0BI\0", 4), 0, 1},
        {"\tBI\f", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PdfContentsParser::findKeyword(reinterpret_cast<const uint8_t*>(c.content.data()), c.content.size(),
                                                 c.from, "BI"),
                  c.at)
            << c.content;
    }
}

TEST(PdfContentsParser, ReferencesInTheDictionaryAreReplaced) {
    pdftest::TestFile file;
    file.object(7, "/DeviceGray");
    file.open();
    const std::string content = "BI /CS 7 0 R /M 8 0 R ID\nx EI\n";
    PdfContentsParser parser(&file.document());
    std::unique_ptr<PdfStream> stream(parser.findInlineImage(content.data(), content.size(), 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Dump(stream.get()), "stream<</CS /DeviceGray /M null#8>>");
}

TEST(PdfContentsParser, RunningOutOfMemoryFindsNothing) {
    const std::string content = "q BI /W 8 /H 2 /BPC 1 /CS /G /D [1 0] ID\nab EI Q";
    bool failedSome = false, found = false;
    for (int64_t n = 1; n < 500 && !found; ++n) {
        PdfContentsParser parser(nullptr);
        pdftest::FailAllocationAt(n);
        std::unique_ptr<PdfStream> stream(parser.findInlineImage(content.data(), content.size(), 0));
        const bool failed = pdftest::AllocationFailed();
        pdftest::FailAllocationAt(0);
        if (failed) {
            EXPECT_EQ(stream, nullptr) << n;
            failedSome = true;
        } else {
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(stream->getData(), "ab ");
            found = true;
        }
    }
    EXPECT_TRUE(failedSome);
    EXPECT_TRUE(found);
}

}  // namespace
