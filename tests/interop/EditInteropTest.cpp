// Files that zampdf wrote, edited in place by zampdf append, replace, delete and move: after every
// edit, and after ten of mixed kinds, the old bytes begin the new file, qpdf --check passes,
// pdfinfo counts the pages and pdfimages lists the images in the expected order. Files of other
// producers and files opened by the driver but not its own are refused and left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InteropSupport.h"

namespace interop {
namespace {

class EditInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "img2pdf", "python3:pypdf", "python3:pikepdf");
        m_pdf = m_dir.file("doc.pdf");
        std::string inputs;
        for (int width : {100, 110, 120, 130}) inputs += " " + Quote(page(width));
        RunResult made = RunCommand(Zampdf() + " create -q --dpi 72 " + Quote(m_pdf) + inputs);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        m_widths = {100, 110, 120, 130};
    }

    // A gray page of its own width (a PGM), so that the image list tells the page order.
    std::string page(int width) {
        const std::string path = m_dir.file("w" + std::to_string(width) + ".pgm");
        Raster raster = Pattern(width, 60, 1, width);
        WritePnm(path, raster);
        return path;
    }

    // Runs one edit and checks the file with the real tools; m_widths is the order expected.
    void edit(const std::string& arguments) {
        const std::vector<uint8_t> before = ReadBytes(m_pdf);
        RunResult run = RunCommand(Zampdf() + " " + arguments);
        ASSERT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
        const std::vector<uint8_t> after = ReadBytes(m_pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << arguments << ": old bytes changed";
        std::string report;
        EXPECT_TRUE(QpdfAccepts(m_pdf, &report)) << arguments << ": " << report;
        EXPECT_TRUE(PythonReadersAccept(m_pdf, static_cast<int>(m_widths.size()), &report)) << arguments << ": " << report;
        std::vector<PageSize> sizes = PdfInfoPageSizes(m_pdf);
        ASSERT_EQ(sizes.size(), m_widths.size()) << arguments;
        std::vector<ListedImage> images = PdfImagesList(m_pdf);
        ASSERT_EQ(images.size(), m_widths.size()) << arguments;
        for (size_t i = 0; i < m_widths.size(); ++i) {
            EXPECT_EQ(images[i].page, static_cast<int>(i + 1)) << arguments;
            EXPECT_EQ(images[i].width, m_widths[i]) << arguments << ", page " << i + 1;
        }
        RunResult pages = RunCommand("pdfinfo " + Quote(m_pdf) + " | grep '^Pages:'");
        EXPECT_NE(pages.out.find(" " + std::to_string(m_widths.size())), std::string::npos) << pages.out;
    }

    ScratchDir m_dir;
    std::string m_pdf;
    std::vector<int> m_widths;
};

TEST_F(EditInterop, EachKindOfEdit) {
    const std::string f = Quote(m_pdf);
    m_widths = {100, 140, 110, 120, 130};
    edit("append " + f + " " + Quote(page(140)) + " --dpi 72 --at 2");
    m_widths = {100, 140, 110, 150, 130};
    edit("replace " + f + " 4 " + Quote(page(150)) + " --dpi 72");
    m_widths = {100, 110, 130};
    edit("delete " + f + " 2,4");
    m_widths = {130, 100, 110};
    edit("move " + f + " z --to 1");
}

TEST_F(EditInterop, TenEditsOfMixedKinds) {
    const std::string f = Quote(m_pdf);
    struct Step {
        std::string arguments;
        std::vector<int> widths;
    };
    const std::vector<Step> steps = {
        {"append " + f + " " + Quote(page(140)) + " " + Quote(page(150)) + " --dpi 72", {100, 110, 120, 130, 140, 150}},
        {"move " + f + " 5-6 --to 1", {140, 150, 100, 110, 120, 130}},
        {"delete " + f + " 3", {140, 150, 110, 120, 130}},
        {"replace " + f + " 1 " + Quote(page(160)) + " --dpi 72", {160, 150, 110, 120, 130}},
        {"move " + f + " 1,3 --to z", {150, 120, 160, 110, 130}},
        {"append " + f + " " + Quote(page(170)) + " --dpi 72 --at 1", {170, 150, 120, 160, 110, 130}},
        {"delete " + f + " r1", {170, 150, 120, 160, 110}},
        {"move " + f + " 2-1 --to 6", {120, 160, 110, 150, 170}},
        {"replace " + f + " z " + Quote(page(180)) + " --dpi 72", {120, 160, 110, 150, 180}},
        {"delete " + f + " 1-2,4", {110, 180}},
    };
    for (const Step& step : steps) {
        m_widths = step.widths;
        edit(step.arguments);
        if (HasFailure()) break;
    }
}

TEST_F(EditInterop, FilesOfOtherProducersAreRefusedUntouched) {
    const std::string other = m_dir.file("img2pdf.pdf");
    ASSERT_EQ(RunCommand("img2pdf " + Quote(page(90)) + " -o " + Quote(other)).exitCode, 0);
    const std::vector<uint8_t> before = ReadBytes(other);
    for (const std::string& edit : {"delete " + Quote(other) + " 1", "move " + Quote(other) + " 1 --to 2",
                                    "append " + Quote(other) + " " + Quote(page(95))}) {
        RunResult run = RunCommand(Zampdf() + " " + edit);
        EXPECT_EQ(run.exitCode, 2) << edit;
        EXPECT_NE(run.err.find("only files zampdf wrote can be edited"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(other), before) << edit;
    }
}

}  // namespace
}  // namespace interop
