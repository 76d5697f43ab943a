// The host's tag library: element counts, array growth, ASCII texts and argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "zamtiffn.h"

namespace {

struct TagDeleter {
    void operator()(ZamTag* tag) const { TagDestroy(tag); }
};
using TagPtr = std::unique_ptr<ZamTag, TagDeleter>;

int32_t Count(ZamTag* tag) {
    int32_t count = -1;
    EXPECT_EQ(TagGetCount(tag, &count), 0);
    return count;
}

TEST(TagLibrary, FreshTagHoldsOneElementAndArraysGrowToTheirLastIndex) {
    for (int32_t type : {ZAM_ASCII, ZAM_SHORT, ZAM_LONG, ZAM_RATIONAL}) {
        TagPtr tag(TagCreate(5122, type, 0));
        ASSERT_TRUE(tag) << type;
        EXPECT_EQ(Count(tag.get()), 1) << type;
    }
    TagPtr pages(TagCreate(5122, ZAM_LONG, 0));
    int32_t objects[] = {4, 10, 16};
    ASSERT_EQ(TagSetValues(pages.get(), 1, ZAM_LONG, 3, objects), 0);
    EXPECT_EQ(Count(pages.get()), 4);
    int32_t back[3] = {};
    ASSERT_EQ(TagGetValues(pages.get(), 1, ZAM_LONG, 3, back), 0);
    EXPECT_EQ(std::memcmp(back, objects, sizeof(back)), 0);
    ASSERT_EQ(TagSetCount(pages.get(), 2), 0);
    EXPECT_EQ(Count(pages.get()), 2);
    EXPECT_LT(TagGetValues(pages.get(), 1, ZAM_LONG, 2, back), 0) << "element 2 was dropped";
    ASSERT_EQ(TagSetCount(pages.get(), 3), 0);
    ASSERT_EQ(TagGetValues(pages.get(), 2, ZAM_LONG, 1, back), 0);
    EXPECT_EQ(back[0], 0) << "regrown elements start at 0";
}

TEST(TagLibrary, ShortAndRationalElementsKeepTheirWidth) {
    TagPtr map(TagCreate(320, ZAM_SHORT, 0));
    uint16_t colors[] = {0xFFFF, 0x0101, 0x8000};
    ASSERT_EQ(TagSetValues(map.get(), 0, ZAM_SHORT, 3, colors), 0);
    uint16_t back[3] = {};
    ASSERT_EQ(TagGetValues(map.get(), 0, ZAM_SHORT, 3, back), 0);
    EXPECT_EQ(std::memcmp(back, colors, sizeof(back)), 0);
    int32_t value = 0;
    TagGetValue(map.get(), &value);
    EXPECT_EQ(value, 0xFFFF);

    TagPtr resolution(TagCreate(282, ZAM_RATIONAL, 0));
    ASSERT_EQ(TagSetValue(resolution.get(), 300), 0);
    uint32_t fraction[2] = {};
    ASSERT_EQ(TagGetValues(resolution.get(), 0, ZAM_RATIONAL, 1, fraction), 0);
    EXPECT_EQ(fraction[0], 300u);
    EXPECT_EQ(fraction[1], 1u);
}

TEST(TagLibrary, AsciiTextsAreWholeOnSetAndCutToTheBufferOnGet) {
    TagPtr name(TagCreate(4104, ZAM_ASCII, 0));
    char buffer[64];
    ASSERT_EQ(TagGetValues(name.get(), 0, ZAM_ASCII, sizeof(buffer), buffer), 0);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(TagSetValues(name.get(), 0, ZAM_ASCII, 0, "scan-0001.pdf"), 0);
    EXPECT_EQ(Count(name.get()), 14);
    ASSERT_EQ(TagGetValues(name.get(), 0, ZAM_ASCII, sizeof(buffer), buffer), 0);
    EXPECT_STREQ(buffer, "scan-0001.pdf");
    char small[5];
    std::memset(small, 'x', sizeof(small));
    ASSERT_EQ(TagGetValues(name.get(), 0, ZAM_ASCII, sizeof(small), small), 0);
    EXPECT_STREQ(small, "scan");
    ASSERT_EQ(TagSetValues(name.get(), 0, ZAM_ASCII, 0, "a.pdf"), 0);
    ASSERT_EQ(TagGetValues(name.get(), 0, ZAM_ASCII, sizeof(buffer), buffer), 0);
    EXPECT_STREQ(buffer, "a.pdf") << "a shorter text replaces the longer one";
}

TEST(TagLibrary, BadArgumentsAreRefusedWithoutTouchingMemory) {
    TagPtr tag(TagCreate(256, ZAM_LONG, 0));
    int32_t values[4] = {1, 2, 3, 4};
    char text[8];
    EXPECT_LT(TagGetValues(tag.get(), 1, ZAM_LONG, 1, values), 0) << "index past the elements";
    EXPECT_LT(TagGetValues(tag.get(), -1, ZAM_LONG, 1, values), 0);
    EXPECT_LT(TagGetValues(tag.get(), 0, ZAM_LONG, 2, values), 0);
    EXPECT_LT(TagGetValues(tag.get(), 0, ZAM_SHORT, 1, values), 0) << "wrong type";
    EXPECT_LT(TagSetValues(tag.get(), 0, ZAM_ASCII, 0, "x"), 0) << "wrong type";
    EXPECT_LT(TagGetValues(tag.get(), 0, ZAM_ASCII, sizeof(text), text), 0);
    EXPECT_LT(TagSetValues(tag.get(), -1, ZAM_LONG, 1, values), 0);
    EXPECT_LT(TagSetValues(tag.get(), 0x7FFFFFFF, ZAM_LONG, 2, values), 0) << "index overflow";
    EXPECT_LT(TagSetCount(tag.get(), -1), 0);
    int32_t out = 0;
    EXPECT_LT(TagGetValue(nullptr, &out), 0);
    EXPECT_LT(TagSetValue(nullptr, 1), 0);
    EXPECT_LT(TagGetCount(nullptr, &out), 0);
    EXPECT_LT(TagGetValues(nullptr, 0, ZAM_LONG, 1, values), 0);
    EXPECT_LT(TagGetFlags(nullptr, &out), 0);
    EXPECT_LT(TagListAdd(nullptr, tag.get()), 0);
    EXPECT_EQ(TagListFind(nullptr, 256), nullptr);
    EXPECT_EQ(TagCreate(256, 7, 0), nullptr) << "unknown field type";
}

TEST(TagLibrary, ListsOwnTheirTagsAndFindThemById) {
    ZamTagList* list = nullptr;
    ASSERT_EQ(TagListCreate(&list), 0);
    int32_t before = TagTestLiveObjects();
    ZamTag* width = TagCreate(256, ZAM_LONG, 0);
    ZamTag* height = TagCreate(257, ZAM_LONG, 0);
    ASSERT_EQ(TagListAdd(list, width), 0);
    ASSERT_EQ(TagListAdd(list, height), 0);
    EXPECT_LT(TagListAdd(list, width), 0) << "a tag belongs to one list";
    EXPECT_LT(TagDestroy(width), 0) << "a listed tag is destroyed with its list";
    EXPECT_EQ(TagListFind(list, 257), height);
    EXPECT_EQ(TagListFind(list, 258), nullptr);
    ASSERT_EQ(TagSetFlags(height, ZAMTAG_FLAG_IN_FILE), 0);
    int32_t flags = 0;
    ASSERT_EQ(TagGetFlags(height, &flags), 0);
    EXPECT_EQ(flags, ZAMTAG_FLAG_IN_FILE);
    EXPECT_EQ(TagTouch(height), 0);
    EXPECT_EQ(TagTouchCount(height), 1);
    EXPECT_EQ(TagTestLiveObjects(), before + 2);
    ASSERT_EQ(TagListDestroy(list), 0);
    EXPECT_EQ(TagTestLiveObjects(), before - 1);
}

}  // namespace
