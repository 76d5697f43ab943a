// The tag library's walk of a driver's format table: refusals of tables it cannot trust, names cut
// to the host's buffers, and the defaults callback's answer read within its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zamtiffn.h"

namespace {

ZamFormatTable SmallTable(const char* pixelName) {
    ZamFormatTable table{};
    table.one = 1;
    table.marker = 0xFFFF;
    table.name = "TEST (*.TST)\0*.tst";
    table.format = 0x1234;
    table.pixelTypeCount = 1;
    table.pixelTypes[0].one = 1;
    table.pixelTypes[0].name = pixelName;
    table.pixelTypes[0].code = 0x00800000;
    table.pixelTypes[0].compressionCount = 1;
    table.pixelTypes[0].compressions[0] = {"LZW", 5};
    table.end = -1;
    return table;
}

int32_t g_answerCount = 0;
int32_t g_seenPixel = 0, g_seenCompression = 0;

int32_t Answer(const int32_t* entry, int32_t, int32_t* out) {
    g_seenPixel = entry[5];
    g_seenCompression = entry[6];
    out[0] = g_answerCount;
    for (int32_t i = 0; i < ZAM_FORMAT_MAX_DEFAULT_TAGS; ++i) {
        out[1 + 2 * i] = 1000 + i;
        out[2 + 2 * i] = i;
    }
    return 0;
}

int32_t Refuse(const int32_t*, int32_t, int32_t*) { return -1; }

TEST(FormatTable, TablesOutsideTheLayoutAreRefused) {
    uint16_t count = 9;
    char name[ZAM_FORMAT_NAME_SIZE];
    int32_t value = 0;
    EXPECT_EQ(FormatTableCount(0, 0, &count, 1, nullptr), ZAMTAG_ERR_PARAM);
    EXPECT_EQ(count, 0);
    ZamFormatTable table = SmallTable("Binary");
    EXPECT_EQ(FormatTableCount(0, 0, &count, 1, &table), 1);
    EXPECT_EQ(FormatTableCount(1, 0, &count, 1, &table), 1);
    EXPECT_EQ(FormatTableCount(2, 0, &count, 1, &table), ZAMTAG_ERR_PARAM);
    ZamFormatTable bad = table;
    bad.marker = 0;
    EXPECT_EQ(FormatTableCount(0, 0, &count, 1, &bad), ZAMTAG_ERR_PARAM);
    bad = table;
    bad.pixelTypeCount = ZAM_FORMAT_MAX_PIXEL_TYPES + 1;
    EXPECT_EQ(FormatTableCount(0, 0, &count, 1, &bad), ZAMTAG_ERR_PARAM);
    bad = table;
    bad.pixelTypes[0].compressionCount = ZAM_FORMAT_MAX_COMPRESSIONS + 1;
    EXPECT_EQ(FormatTableName(1, 1, 0, name, &value, 1, &bad, Answer), ZAMTAG_ERR_PARAM);
    EXPECT_STREQ(name, "");
}

TEST(FormatTable, NamesAreCutToTheHostsBuffer) {
    std::string longName(400, 'n');
    ZamFormatTable table = SmallTable(longName.c_str());
    char name[ZAM_FORMAT_NAME_SIZE + 8];
    std::memset(name, '#', sizeof(name));
    int32_t value = 0;
    ASSERT_EQ(FormatTableName(1, 0, 0, name, &value, 1, &table, Answer), 0);
    EXPECT_EQ(std::string(name), std::string(ZAM_FORMAT_NAME_SIZE - 1, 'n'));
    EXPECT_EQ(std::string(name + ZAM_FORMAT_NAME_SIZE, 8), std::string(8, '#'));
    EXPECT_EQ(value, 0x00800000);
    ASSERT_EQ(FormatTableName(0, 0, 0, name, &value, 1, &table, Answer), 0);
    EXPECT_STREQ(name, "TEST (*.TST)");
    EXPECT_EQ(value, 0x1234);
}

TEST(FormatTable, DefaultTagsComeFromTheCallbackWithinItsBounds) {
    ZamFormatTable table = SmallTable("Binary");
    char name[ZAM_FORMAT_NAME_SIZE];
    int32_t value = 0;
    g_answerCount = 3;
    ASSERT_EQ(FormatTableName(1, 1, 2, name, &value, 1, &table, Answer), 0);
    EXPECT_STREQ(name, "1001");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(g_seenPixel, 0x00800000);
    EXPECT_EQ(g_seenCompression, 5);
    EXPECT_EQ(FormatTableName(1, 1, 4, name, &value, 1, &table, Answer), ZAMTAG_ERR_PARAM);
    // A count beyond the answer's room is read as the room.
    g_answerCount = 1000;
    ASSERT_EQ(FormatTableName(1, 1, ZAM_FORMAT_MAX_DEFAULT_TAGS, name, &value, 1, &table, Answer), 0);
    EXPECT_EQ(value, ZAM_FORMAT_MAX_DEFAULT_TAGS - 1);
    EXPECT_EQ(FormatTableName(1, 1, ZAM_FORMAT_MAX_DEFAULT_TAGS + 1, name, &value, 1, &table, Answer),
              ZAMTAG_ERR_PARAM);
    EXPECT_EQ(FormatTableName(1, 1, 1, name, &value, 1, &table, Refuse), ZAMTAG_ERR_PARAM);
    EXPECT_EQ(FormatTableName(1, 1, 1, name, &value, 1, &table, nullptr), ZAMTAG_ERR_PARAM);
}

}  // namespace
