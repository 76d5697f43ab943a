// PDF text strings and UTF-8, both ways: what info shows of a document's strings, and what
// create writes of the strings it is given.
#include <gtest/gtest.h>

#include <string>

#include "tools/zampdf/driver/PdfText.h"

namespace zampdf {
namespace {

TEST(PdfText, DecodedToUtf8) {
    EXPECT_EQ(PdfTextToUtf8("plain"), "plain");
    EXPECT_EQ(PdfTextToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(PdfTextToUtf8("\x80\xA0\x92\x18"), "\xE2\x80\xA2\xE2\x82\xAC\xE2\x84\xA2\xCB\x98");
    EXPECT_EQ(PdfTextToUtf8(std::string("\xFE\xFF\0A\0\xE9\xD8\x3D\xDE\x00", 10)), "A\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(PdfTextToUtf8("\xEF\xBB\xBFUTF-8 \xC3\xA9"), "UTF-8 \xC3\xA9");
}

TEST(PdfText, LatinLettersKeptOthersMarked) {
    bool lossy = true;
    EXPECT_EQ(ToPdfText("plain (text) \\ ok", &lossy), "plain (text) \\ ok");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(ToPdfText("caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC", &lossy), "caf\xE9 \x84 \xA0");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(ToPdfText("line\nbreak\ttab", &lossy), "line break tab");
    EXPECT_FALSE(lossy);
    EXPECT_EQ(ToPdfText("\xE6\x97\xA5 \xFF", &lossy), "? ?");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(ToPdfText("cut \xC3", &lossy), "cut ?");
    EXPECT_TRUE(lossy);
}

}  // namespace
}  // namespace zampdf
