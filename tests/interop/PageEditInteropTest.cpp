// Pages deleted and moved before the close of a new document, driven through the driver's table
// as the command-line host drives it, and the written file checked by the real tools.
#include <gtest/gtest.h>

#include "InteropSupport.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/pages/Encoders.h"
#include "zampdf.h"

namespace interop {
namespace {

// A gray page of its own width, so that the image list shows the page order.
std::unique_ptr<zampdf::PageSource> GrayPage(const Raster& picture) {
    zampdf::MemorySink sink;
    zampdf::FlateEncoder encoder(sink);
    EXPECT_TRUE(encoder.write(picture.pixels.data(), picture.pixels.size()).ok());
    EXPECT_TRUE(encoder.finish().ok());
    zampdf::PageTags tags = zampdf::TagsFor(zampdf::PixelKind::kGray8, static_cast<uint32_t>(picture.width),
                                            static_cast<uint32_t>(picture.height), zampdf::kCompressionFlate);
    tags.resolution = 72;
    return std::make_unique<zampdf::MemoryPage>("page", tags, sink.bytes, "8-bit gray, Flate");
}

class PageEditInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_driver.load(std::string(ZAMPDF_LIB_DIR) + "/libzampdf.so").ok());
        for (int i = 0; i < 4; ++i) m_pictures.push_back(Pattern(100 + 25 * i, 80, 1, i));
    }

    // Writes the pages, runs the edit and closes the file.
    template <typename Edit>
    void write(const std::string& pdf, int pages, Edit edit) {
        zampdf::PdfOutput output(m_driver);
        ASSERT_TRUE(output.create(pdf, zampdf::DocumentInfo()).ok());
        for (int i = 0; i < pages; ++i) {
            auto page = GrayPage(m_pictures[i]);
            ASSERT_TRUE(output.addPage(*page).ok());
        }
        edit(output);
        zampdf::Status closed = output.close();
        ASSERT_TRUE(closed.ok()) << closed.message();
    }

    // The file shows the pictures in this order, each exactly.
    void expectPages(const std::string& pdf, const std::vector<int>& order) {
        std::string report;
        EXPECT_TRUE(QpdfAccepts(pdf, &report)) << report;
        std::vector<ListedImage> images = PdfImagesList(pdf);
        std::vector<PageSize> sizes = PdfInfoPageSizes(pdf);
        ASSERT_EQ(images.size(), order.size());
        ASSERT_EQ(sizes.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const Raster& picture = m_pictures[order[i]];
            EXPECT_EQ(images[i].width, picture.width) << "page " << i + 1;
            EXPECT_EQ(sizes[i].width, picture.width) << "page " << i + 1;
            EXPECT_EQ(sizes[i].height, picture.height) << "page " << i + 1;
            for (Renderer renderer : {Renderer::kPoppler, Renderer::kMuPdf}) {
                int uneven = 0;
                Raster rendered = Render(pdf, static_cast<int>(i + 1), 72, renderer, m_dir.path(), &uneven);
                Difference d = Compare(rendered, picture);
                EXPECT_TRUE(d.sameSize && d.largest == 0) << "page " << i + 1 << " " << RendererName(renderer);
            }
        }
    }

    ScratchDir m_dir;
    zampdf::DriverLibrary m_driver;
    std::vector<Raster> m_pictures;
};

TEST_F(PageEditInterop, DeleteThenMoveBeforeTheClose) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool");
    const std::string pdf = m_dir.file("edited.pdf");
    write(pdf, 4, [](zampdf::PdfOutput& output) {
        ASSERT_TRUE(output.deletePages(2, 2).ok());
        EXPECT_EQ(output.pageCount(), 3);
        ASSERT_TRUE(output.movePages(3, 3, 1).ok());
    });
    expectPages(pdf, {3, 0, 2});
}

TEST_F(PageEditInterop, MoveARangeForwards) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool");
    const std::string pdf = m_dir.file("moved.pdf");
    write(pdf, 3, [](zampdf::PdfOutput& output) { ASSERT_TRUE(output.movePages(1, 2, 4).ok()); });
    expectPages(pdf, {2, 0, 1});
}

TEST_F(PageEditInterop, RefusedEditsLeaveEveryPage) {
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool");
    const std::string pdf = m_dir.file("refused.pdf");
    write(pdf, 3, [](zampdf::PdfOutput& output) {
        for (auto range : {std::pair<int, int>{1, 3}, {0, 1}, {2, 4}}) {
            zampdf::Status status = output.deletePages(range.first, range.second);
            EXPECT_TRUE(status.isDriverError());
            EXPECT_EQ(status.driverCode(), ZAMPDF_ERR_RANGE) << range.first << "-" << range.second;
        }
        EXPECT_EQ(output.movePages(3, 2, 1).driverCode(), ZAMPDF_ERR_RANGE);
        EXPECT_EQ(output.pageCount(), 3);
    });
    expectPages(pdf, {0, 1, 2});
}

}  // namespace
}  // namespace interop
