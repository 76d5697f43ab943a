// What pages written by reportlab draw, read through the driver: its content and forms are
// written through ASCII85 over Flate, its rotations as a translate and a rotate before
// drawImage. The first drawn image of each page, its size, resolution per axis (as pdfimages
// -list gives them, within 1 dpi) and orientation (from the rotation the page was drawn with);
// every drawn image a page of its own, as pdfimages lists them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "InteropSupport.h"
#include "zampdf.h"

namespace interop {
namespace {

// Pages: a JPEG; a Flate (PNG) image; the JPEG translated and turned by 90, 180 and 270 degrees;
// the JPEG, then the PNG drawn over it.
const char* const kReportlabScript = R"(
import sys
from PIL import Image
from reportlab.pdfgen import canvas
folder = sys.argv[1]
picture = Image.new('RGB', (120, 80))
picture.putdata([(x * 2, y * 3, (x + y) % 256) for y in range(80) for x in range(120)])
picture.save(folder + '/photo.jpg', quality=90)
picture.convert('L').save(folder + '/gray.png')
c = canvas.Canvas(folder + '/reportlab.pdf', pagesize=(612, 792))
c.drawImage(folder + '/photo.jpg', 72, 72, width=240, height=160)
c.showPage()
c.drawImage(folder + '/gray.png', 72, 72, width=120, height=80)
c.showPage()
for angle in (90, 180, 270):
    c.saveState()
    c.translate(300, 400)
    c.rotate(angle)
    c.drawImage(folder + '/photo.jpg', 0, 0, width=240, height=80)
    c.restoreState()
    c.showPage()
c.drawImage(folder + '/photo.jpg', 72, 72, width=240, height=160)
c.drawImage(folder + '/gray.png', 400, 400, width=60, height=40)
c.showPage()
c.save()
)";

struct PageTags {
    int32_t result = 0;
    int32_t width = 0, height = 0, compression = 0, orientation = 0, xResolution = 0, yResolution = 0, drawn = 0;
};

int32_t Value(ZamTagList* tags, int32_t id) {
    ZamTag* tag = TagListFind(tags, id);
    int32_t value = -1;
    if (!tag || TagGetValue(tag, &value) < 0) return -1;
    return value;
}

// The tags of every page opened in the image mode.
std::vector<PageTags> PageTagsInMode(const std::string& pdf, int32_t mode) {
    std::vector<PageTags> pages;
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return pages;
    ZamTagList* tags = ZamPdfDocTags(document);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, pdf.c_str());
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_IMAGE_MODE), mode);
    if (ZamPdfDocOpen(document) == 0) {
        for (int32_t number = 1; number <= ZamPdfDocPageCount(document); ++number) {
            PageTags page;
            ZamPdfPage* handle = nullptr;
            page.result = ZamPdfPageOpen(document, &handle, number, 0);
            if (page.result == 0) {
                ZamTagList* own = ZamPdfPageTags(handle);
                page.width = Value(own, ZAMPDF_TAG_WIDTH);
                page.height = Value(own, ZAMPDF_TAG_HEIGHT);
                page.compression = Value(own, ZAMPDF_TAG_COMPRESSION);
                page.orientation = Value(own, ZAMPDF_TAG_ORIENTATION);
                page.xResolution = Value(own, ZAMPDF_TAG_X_RESOLUTION);
                page.yResolution = Value(own, ZAMPDF_TAG_Y_RESOLUTION);
                page.drawn = Value(own, ZAMPDF_TAG_DRAWN_IMAGES);
                ZamPdfPageClose(handle);
            }
            pages.push_back(page);
        }
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return pages;
}

TEST(DrawnImagesInterop, ReportlabPagesThroughFilterChains) {
    REQUIRE_TOOLS("pdfimages", "python3:reportlab", "python3:PIL");
    ScratchDir scratch;
    RunResult made = RunCommand("/usr/bin/python3 -c " + Quote(kReportlabScript) + " " + Quote(scratch.path()));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string pdf = scratch.file("reportlab.pdf");
    const std::vector<ListedImage> listed = PdfImagesList(pdf);
    const std::vector<PageTags> pages = PageTagsInMode(pdf, ZAMPDF_IMAGE_MODE_FIRST);
    ASSERT_EQ(pages.size(), 6u);
    // The turn each page was drawn with, as the orientation tag tells it, and how many images
    // it draws.
    const int32_t orientations[] = {1, 1, 2, 3, 4, 1};
    const int32_t drawn[] = {1, 1, 1, 1, 1, 2};
    for (size_t k = 0; k < pages.size(); ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const PageTags& page = pages[k];
        ASSERT_EQ(page.result, 0);
        const ListedImage* first = nullptr;
        for (const ListedImage& image : listed) {
            if (image.page == static_cast<int>(k + 1)) {
                first = &image;
                break;
            }
        }
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(page.drawn, drawn[k]);
        EXPECT_EQ(page.width, first->width);
        EXPECT_EQ(page.height, first->height);
        EXPECT_EQ(page.compression == ZAMPDF_COMPRESSION_JPEG, first->encoding == "jpeg");
        EXPECT_LE(std::abs(page.xResolution - first->xPpi), 1) << page.xResolution << " x " << first->xPpi;
        EXPECT_LE(std::abs(page.yResolution - first->yPpi), 1) << page.yResolution << " y " << first->yPpi;
        EXPECT_EQ(page.orientation, orientations[k]);
    }
    // Every drawn image a page: those pdfimages lists, in its order.
    const std::vector<PageTags> images = PageTagsInMode(pdf, ZAMPDF_IMAGE_MODE_EVERY_IMAGE);
    ASSERT_EQ(images.size(), listed.size());
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE("image " + std::to_string(k + 1));
        ASSERT_EQ(images[k].result, 0);
        EXPECT_EQ(images[k].width, listed[k].width);
        EXPECT_EQ(images[k].height, listed[k].height);
        EXPECT_EQ(images[k].compression == ZAMPDF_COMPRESSION_JPEG, listed[k].encoding == "jpeg");
        EXPECT_LE(std::abs(images[k].xResolution - listed[k].xPpi), 1);
        EXPECT_LE(std::abs(images[k].yResolution - listed[k].yPpi), 1);
    }
}

}  // namespace
}  // namespace interop
