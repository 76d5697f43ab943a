// The page object of a page opened for reading: /Resources, /MediaBox and /Rotate taken from the
// nearest /Pages ancestor that has them, over files built object by object in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/SampleData.h"
#include "tests/reader/PageReadFixture.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using PageObject = pagereadtest::PageRead;
using pagereadtest::kUpright;

// A page without its own /Resources, /MediaBox or /Rotate takes them from the nearest /Pages
// ancestor that has them; a page with its own keeps it; a /Parent loop finds nothing.
TEST_F(PageObject, InheritedResourcesBoxAndRotation) {
    const std::string data = SeededString(200, 4);
    image(5, 20, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    image(6, 10, 20, "/BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(200, 5));
    stream(7, "", "q 144 0 0 72 0 0 cm /Im0 Do Q");
    // Root 1: resources with image 5, a box, a rotation; node 2 below it overrides the box.
    object(1, "<< /Type /Pages /Kids [2 0 R 12 0 R 13 0 R] /Count 4 /Resources << /XObject << /Im0 5 0 R >> >> "
              "/MediaBox [0 0 144 72] /Rotate 90 >>");
    object(2, "<< /Type /Pages /Parent 1 0 R /Kids [10 0 R 11 0 R] /Count 2 /MediaBox 3 0 R >>");
    object(3, "[0 0 288 144]");
    // Page 10 inherits everything (the box from node 2); page 11 has its own of each.
    object(10, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    object(11, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /MediaBox [0 0 72 72] /Rotate 0 "
               "/Resources << /XObject << /Im0 6 0 R >> >> >>");
    // Page 12 under the root directly; page 13 whose parent chain loops (14 -> 15 -> 14).
    object(12, "<< /Type /Page /Parent 1 0 R /Contents 7 0 R >>");
    object(13, "<< /Type /Page /Parent 14 0 R /Contents 7 0 R >>");
    object(14, "<< /Type /Pages /Parent 15 0 R >>");
    object(15, "<< /Type /Pages /Parent 14 0 R >>");
    open({10, 11, 12, 13});

    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 288);
    EXPECT_EQ(m_page->reading.pageHeight, 144);
    EXPECT_EQ(m_page->reading.rotate, 90);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 20);
    EXPECT_EQ(readAll(64), data);

    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 72);
    EXPECT_EQ(m_page->reading.rotate, 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 10);

    ASSERT_EQ(openPage(3), 0);
    EXPECT_EQ(m_page->reading.pageWidth, 144);
    EXPECT_EQ(m_page->reading.pageHeight, 72);
    EXPECT_EQ(m_page->reading.rotate, 90);
    EXPECT_EQ(readAll(64), data);

    // No image anywhere up the looping chain: the content holds no inline image either.
    EXPECT_EQ(openPage(4), ZAMPDF_ERR_FORMAT);
}

}  // namespace
