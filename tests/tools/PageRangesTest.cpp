// Page lists as the edit commands and extract take them: numbers, "z", "rN" and ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/zampdf/cli/PageRanges.h"

namespace zampdf {
namespace {

// Runs ParsePageList over lists that must expand to exact pages, in the order written, and over
// lists it must refuse, then checks ParsePageNumber against its two limits.
TEST(PageRanges, ListsAsQpdfWritesThem) {
    const struct {
        const char* text;
        int32_t count;
        std::vector<int32_t> pages;
    } cases[] = {
        {"1", 3, {1}},
        {"1-3", 3, {1, 2, 3}},
        {"3-1", 3, {3, 2, 1}},
        {"1-2,z", 5, {1, 2, 5}},
        {"r1", 4, {4}},
        {"r2-z", 4, {3, 4}},
        {"2,4-z", 6, {2, 4, 5, 6}},
        {"z-1", 2, {2, 1}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> pages;
        Status status = ParsePageList(c.text, c.count, &pages);
        EXPECT_TRUE(status.ok()) << c.text << ": " << status.message();
        EXPECT_EQ(pages, c.pages) << c.text;
    }
    // With three pages, 4 and r4 fall outside, and 1,1 and 1-3,2 are refused because they name a
    // page twice.
    for (const char* bad : {"", "0", "4", "1,,2", "1-", "-2", "x", "r0", "r4", "1,1", "1-3,2", "2a", "99999999999", ","}) {
        std::vector<int32_t> pages;
        EXPECT_FALSE(ParsePageList(bad, 3, &pages).ok()) << bad;
    }
    int32_t page = 0;
    // A number may reach the last argument, here 4, while z still means the count, 3.
    EXPECT_TRUE(ParsePageNumber("4", 3, 4, &page).ok());
    EXPECT_EQ(page, 4);
    EXPECT_FALSE(ParsePageNumber("4", 3, 3, &page).ok());
    EXPECT_TRUE(ParsePageNumber("z", 3, 4, &page).ok());
    EXPECT_EQ(page, 3);
}

}  // namespace
}  // namespace zampdf
