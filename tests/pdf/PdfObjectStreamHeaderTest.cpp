// The object-stream header: /N and /First of the dictionary, and the pairs of object number and
// offset before /First, with their bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/PdfObjectStreamHeader.h"
#include "pdf/PdfObjects.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

using pdftest::Parsed;

TEST(PdfObjectStreamHeader, PairsBeforeFirstGiveObjectNumbersAndOffsetsWithinBounds) {
    struct Case {
        const char* dictionary;
        std::string data;
        int32_t result;
        std::vector<int32_t> expected;  // object number and offset from the data's start, in turn
    };
    const std::string objects = "<</A 1>> [2] (three)";
    const Case cases[] = {
        {"<< /Type /ObjStm /N 3 /First 15 >>", "10 0 11 9 12 13" "  " + objects, 0, {10, 15, 11, 24, 12, 28}},
        {"<< /N 1 /First 5 >>", "7 0\n\r" + objects, 0, {7, 5}},
        {"<< /N 0 /First 0 >>", objects, 0, {}},
        // Offsets need not ascend; extra bytes before /First are not read.
        {"<< /N 2 /First 12 >>", "4 9 5 0 junk" + objects, 0, {4, 21, 5, 12}},
        // A pair cut short, missing, or not integers.
        {"<< /N 2 /First 6 >>", "10 0 1" + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 3 /First 10 >>", "10 0 11 9 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 5 >>", "1 -0 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 5 >>", "1 0.0" + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 6 >>", "1 R 0 " + objects, ZAMPDF_ERR_FORMAT, {}},
        // The pairs must end before /First; an object number 0 or past the limit; an offset at
        // or past the data's end.
        {"<< /N 1 /First 2 >>", "10 0 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 4 >>", "0 0 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 10 >>", "8388608 0 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 6 >>", "1 20 " + objects, ZAMPDF_ERR_FORMAT, {}},
        {"<< /N 1 /First 16 >>", "1 99999999999 " + objects, ZAMPDF_ERR_FORMAT, {}},
        // /First past the data.
        {"<< /N 0 /First 99 >>", objects, ZAMPDF_ERR_FORMAT, {}},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.dictionary);
        int32_t count = -1;
        int32_t first = -1;
        ASSERT_EQ(ReadObjectStreamLayout(parsed.dictionary(), count, first), 0) << c.dictionary;
        std::vector<ObjectStreamMember> members;
        int32_t result = ParseObjectStreamHeader(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), count,
                                                 first, members);
        EXPECT_EQ(result, c.result) << c.data;
        if (result) continue;
        std::vector<int32_t> got;
        for (const ObjectStreamMember& m : members) {
            got.push_back(m.objectNumber);
            got.push_back(m.offset);
        }
        EXPECT_EQ(got, c.expected) << c.data;
    }
}

TEST(PdfObjectStreamHeader, CountAndFirstAreUnsignedIntegersWithinBounds) {
    const char* bad[] = {
        "<< /First 5 >>",           "<< /N 1 >>",           "<< /N -1 /First 5 >>",  "<< /N 1 /First -5 >>",
        "<< /N 1.5 /First 5 >>",    "<< /N 1 /First /F >>", "<< /N 65537 /First 5 >>", "<< /N 2 0 R /First 5 >>",
        "<< /N 1 /First 99999999999 >>", "<< /N +1 /First 5 >>", "<< /N 1 /First +5 >>", "<< /N -0 /First 5 >>",
    };
    for (const char* text : bad) {
        Parsed parsed(text);
        int32_t count = 0;
        int32_t first = 0;
        EXPECT_EQ(ReadObjectStreamLayout(parsed.dictionary(), count, first), ZAMPDF_ERR_FORMAT) << text;
    }
    Parsed zeros("<< /N 01 /First 005 >>");
    int32_t one = 0;
    int32_t five = 0;
    EXPECT_EQ(ReadObjectStreamLayout(zeros.dictionary(), one, five), 0);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(five, 5);
    Parsed largest("<< /N 65536 /First 0 >>");
    int32_t count = 0;
    int32_t first = 0;
    EXPECT_EQ(ReadObjectStreamLayout(largest.dictionary(), count, first), 0);
    EXPECT_EQ(count, 65536);
    // A count the header cannot hold fails when the pairs are read.
    std::vector<ObjectStreamMember> members;
    const uint8_t data[] = "1 0 2 1 xy";
    EXPECT_EQ(ParseObjectStreamHeader(data, 10, count, 8, members), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ParseObjectStreamHeader(data, 10, 65537, 8, members), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ParseObjectStreamHeader(data, 10, -1, 8, members), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(ParseObjectStreamHeader(data, 10, 2, 8, members), 0);
    EXPECT_EQ(members.size(), 2u);
}

}  // namespace
