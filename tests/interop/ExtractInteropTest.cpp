// `zampdf extract` on files of other producers and of `zampdf create`: every extracted file
// decodes (libtiff, libpng, libjpeg through ImageMagick) to the pixels pdfimages gives for the
// image, and what create passed through comes back with the same compressed bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ExtractedPixels.h"
#include "InteropSupport.h"
#include "testkit/LzwEncoder.h"
#include "testkit/PdfFileBuilder.h"

namespace interop {
namespace {

class ExtractInterop : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS("img2pdf", "tiff2pdf", "convert", "compare", "pdfimages", "tiffcp"); }

    // Extracts every page and compares each with pdfimages' picture of the page's image.
    void expectPdfimagesPixels(const std::string& pdf, const std::string& name) {
        SCOPED_TRACE(name);
        ExpectPixelsOfPdfimages(pdf, m_dir.file(name));
    }

    ScratchDir m_dir;
};

TEST_F(ExtractInterop, OtherProducersGiveThePixelsOfPdfimages) {
    const std::string gray = m_dir.file("gray.pgm"), rgb = m_dir.file("rgb.ppm"), bilevel = m_dir.file("bilevel.pbm");
    WritePnm(gray, Pattern(120, 90, 1, 1));
    WritePnm(rgb, Pattern(100, 70, 3, 2));
    WritePnm(bilevel, Pattern(320, 200, 1, 3), true);
    int made = 0;
    for (const char* compression : {"None", "RLE", "LZW", "Zip", "JPEG", "Group4"}) {
        for (const std::string* input : {&gray, &rgb, &bilevel}) {
            std::string name = "im" + std::to_string(made++);
            std::string pdf = m_dir.file(name + ".pdf");
            ASSERT_EQ(RunCommand("convert " + Quote(*input) + " -compress " + compression + " " + Quote(pdf)).exitCode, 0);
            expectPdfimagesPixels(pdf, name);
        }
    }
    const std::string png = m_dir.file("rgb.png"), palette = m_dir.file("palette.png"), g4 = m_dir.file("g4.tif");
    ASSERT_EQ(RunCommand("convert " + Quote(rgb) + " " + Quote(png)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(rgb) + " -colors 16 -type Palette " + Quote(palette)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(bilevel) + " -compress Group4 " + Quote(g4)).exitCode, 0);
    const std::string img2pdf = m_dir.file("img2pdf.pdf"), tiff2pdf = m_dir.file("tiff2pdf.pdf");
    ASSERT_EQ(RunCommand("img2pdf " + Quote(png) + " " + Quote(palette) + " -o " + Quote(img2pdf)).exitCode, 0);
    expectPdfimagesPixels(img2pdf, "img2pdf");
    ASSERT_EQ(RunCommand("tiff2pdf -o " + Quote(tiff2pdf) + " " + Quote(g4)).exitCode, 0);
    expectPdfimagesPixels(tiff2pdf, "tiff2pdf");
}

// Ghostscript writes small images inline, "ID" and one space before the data: the data starts
// after that space, as pdfimages reads it (G4 data shifted by a byte decodes to other rows).
TEST_F(ExtractInterop, GhostscriptInlineImagesGiveThePixelsOfPdfimages) {
    REQUIRE_TOOLS("gs", "qpdf");
    for (int width : {203, 64, 1}) {
        SCOPED_TRACE(width);
        const std::string name = "gs-g4-" + std::to_string(width);
        const std::string bilevel = m_dir.file(name + ".pbm"), g4 = m_dir.file(name + ".tif");
        const std::string tiff2pdf = m_dir.file(name + "-tiff2pdf.pdf"), pdf = m_dir.file(name + ".pdf");
        WritePnm(bilevel, Pattern(width, 97, 1, 5), true);
        ASSERT_EQ(RunCommand("convert " + Quote(bilevel) + " -compress Group4 " + Quote(g4)).exitCode, 0);
        ASSERT_EQ(RunCommand("tiff2pdf -o " + Quote(tiff2pdf) + " " + Quote(g4)).exitCode, 0);
        ASSERT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o " + Quote(pdf) + " " + Quote(tiff2pdf)).exitCode, 0);
        // The case is the inline one only when Ghostscript wrote it so.
        ASSERT_EQ(RunCommand("qpdf --qdf " + Quote(pdf) + " - | grep -a -q '^ID '").exitCode, 0);
        expectPdfimagesPixels(pdf, name);
    }
}

// tiff2pdf bases the palette of a TIFF that gives a white point on CalRGB; the page is read as
// a palette over RGB, the TIFF's own colours within the 8 bits a PDF palette keeps of the
// TIFF's 16 (pdfimages converts CalRGB, a step off in places).
TEST_F(ExtractInterop, Tiff2pdfPalettesOnCalRgbGiveTheColoursOfTheTiff) {
    REQUIRE_TOOLS("tiffset", "qpdf");
    const std::string rgb = m_dir.file("rgb.ppm"), palette = m_dir.file("palette.tif"), pdf = m_dir.file("palette.pdf");
    WritePnm(rgb, Pattern(90, 60, 3, 7));
    for (const char* compression : {"LZW", "Zip", "None"}) {
        SCOPED_TRACE(compression);
        ASSERT_EQ(RunCommand("convert " + Quote(rgb) + " -colors 40 -type Palette -compress " + compression + " " +
                             Quote(palette)).exitCode, 0);
        ASSERT_EQ(RunCommand("tiffset -s 318 0.3127 0.329 " + Quote(palette)).exitCode, 0);
        ASSERT_EQ(RunCommand("tiff2pdf -o " + Quote(pdf) + " " + Quote(palette)).exitCode, 0);
        ASSERT_EQ(RunCommand("qpdf --qdf " + Quote(pdf) + " - | grep -a -q '/CalRGB'").exitCode, 0);
        const std::string root = m_dir.file(std::string("palette-") + compression);
        RunResult run = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(root));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Differences(root + "-001.tif", palette, "1"), "0");
    }
}

// The orientations `zampdf info` reports for the pages, in order.
std::vector<int> InfoOrientations(const std::string& pdf) {
    std::vector<int> values;
    const std::string out = RunCommand(Zampdf() + " info " + Quote(pdf)).out;
    for (size_t at = out.find(", orientation "); at != std::string::npos; at = out.find(", orientation ", at + 1)) {
        values.push_back(std::atoi(out.c_str() + at + 14));
    }
    return values;
}

// The orientation is that of the transformation in force where the page draws its image: files
// rewritten by producers that flip the y axis first (mutool convert, pdftocairo) or scale the page
// first (Ghostscript's 0.1) keep the orientations of the pages as zampdf wrote them (a first cm
// read alone gave 7 for every mutool and cairo page, and 1 for every Ghostscript page).
TEST_F(ExtractInterop, OrientationsSurviveRewritesByOtherProducers) {
    REQUIRE_TOOLS("gs", "mutool", "pdftocairo", "tiffset", "qpdf");
    // Seeded noise of 200 x 150 stays an XObject in Ghostscript's file; 24 x 18 becomes an
    // inline image there, which lies by the cm before its BI as an XObject does.
    for (int width : {200, 24}) {
        SCOPED_TRACE(width);
        const std::string name = "size" + std::to_string(width);
        const std::string base = m_dir.file(name + ".pgm"), pdf = m_dir.file(name + ".pdf");
        WritePnm(base, Pattern(width, width * 3 / 4, 1, 8));
        std::string inputs;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string tiff = m_dir.file(name + "-o" + std::to_string(orientation) + ".tif");
            ASSERT_EQ(RunCommand("convert " + Quote(base) + " -compress Zip " + Quote(tiff)).exitCode, 0);
            ASSERT_EQ(RunCommand("tiffset -s 274 " + std::to_string(orientation) + " " + Quote(tiff)).exitCode, 0);
            inputs += " " + Quote(tiff);
        }
        ASSERT_EQ(RunCommand(Zampdf() + " create --quiet " + Quote(pdf) + inputs).exitCode, 0);
        const std::vector<int> written = InfoOrientations(pdf);
        ASSERT_EQ(written, (std::vector<int>{1, 5, 3, 7, 6, 4, 8, 2}));  // the driver's numbering of TIFF's 1..8
        const struct {
            const char* name;
            std::string command;
        } producers[] = {
            {"gs", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dAutoRotatePages=/None -o %OUT% %IN%"},
            {"pdftocairo", "pdftocairo -pdf %IN% %OUT%"},
            {"mutool", "mutool convert -o %OUT% %IN%"},
        };
        for (const auto& producer : producers) {
            SCOPED_TRACE(producer.name);
            const std::string out = m_dir.file(name + "-" + producer.name + ".pdf");
            std::string command = producer.command;
            command.replace(command.find("%OUT%"), 5, Quote(out));
            command.replace(command.find("%IN%"), 4, Quote(pdf));
            ASSERT_EQ(RunCommand(command).exitCode, 0) << command;
            EXPECT_EQ(InfoOrientations(out), written);
        }
        const bool inlined = RunCommand("qpdf --qdf " + Quote(m_dir.file(name + "-gs.pdf")) + " - | grep -a -q '^BI'").exitCode == 0;
        EXPECT_EQ(inlined, width == 24) << "Ghostscript's inline images are the case of the small size";
    }
}

// The resolutions `zampdf info` reports for the pages, in order.
std::vector<int> InfoResolutions(const std::string& pdf) {
    std::vector<int> values;
    const std::string out = RunCommand(Zampdf() + " info " + Quote(pdf)).out;
    for (size_t at = out.find(" dpi,"); at != std::string::npos; at = out.find(" dpi,", at + 1)) {
        size_t start = out.rfind(' ', at - 1);
        values.push_back(std::atoi(out.c_str() + start + 1));
    }
    return values;
}

// Scans whose page is not a whole number of points wide (A4 is 595.28 points; img2pdf and
// tiff2pdf write 595.2) have the resolution they were scanned at, as pdfimages gives it: the
// width cut to 595 points made every A4 scan at 300 dpi 301 dpi, and at 150 dpi 151.
TEST_F(ExtractInterop, ScansOnPagesOfFractionalWidthHaveTheirResolution) {
    const std::string bilevel = m_dir.file("a4.pbm"), tiff = m_dir.file("a4.tif");
    WritePnm(bilevel, Pattern(1240, 1754, 1, 9), true);
    ASSERT_EQ(RunCommand("convert " + Quote(bilevel) + " -density 150 -units PixelsPerInch -compress Group4 " + Quote(tiff)).exitCode, 0);
    const struct {
        const char* name;
        std::string command;
    } producers[] = {
        {"img2pdf", "img2pdf " + Quote(tiff) + " -o %OUT%"},
        {"tiff2pdf", "tiff2pdf -o %OUT% " + Quote(tiff)},
        {"convert", "convert " + Quote(tiff) + " -compress Group4 %OUT%"},
    };
    for (const auto& producer : producers) {
        SCOPED_TRACE(producer.name);
        const std::string out = m_dir.file(std::string(producer.name) + ".pdf");
        std::string command = producer.command;
        command.replace(command.find("%OUT%"), 5, Quote(out));
        ASSERT_EQ(RunCommand(command).exitCode, 0) << command;
        const std::string listed = RunCommand("pdfimages -list " + Quote(out) + " | tail -n 1 | awk '{print $13}'").out;
        ASSERT_EQ(listed, "150\n");
        EXPECT_EQ(InfoResolutions(out), (std::vector<int>{150}));
    }
}

// zampdf puts an image under an inch on a page one inch square and draws it at its size there:
// its resolution is that of the drawn rows, as pdfimages gives it (the box alone gave 72 dpi).
TEST_F(ExtractInterop, ImagesUnderAnInchHaveTheResolutionTheyAreDrawnAt) {
    const struct {
        int width, height, dpi;
    } cases[] = {{200, 150, 300}, {100, 100, 300}, {120, 60, 240}, {60, 120, 720}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        const std::string gray = m_dir.file(name + ".pgm"), pdf = m_dir.file(name + ".pdf");
        WritePnm(gray, Pattern(c.width, c.height, 1, 10));
        ASSERT_EQ(RunCommand(Zampdf() + " create --quiet --dpi " + std::to_string(c.dpi) + " " + Quote(pdf) + " " +
                             Quote(gray)).exitCode, 0);
        const std::string listed = RunCommand("pdfimages -list " + Quote(pdf) + " | tail -n 1 | awk '{print $13}'").out;
        ASSERT_EQ(listed, std::to_string(c.dpi) + "\n");
        EXPECT_EQ(InfoResolutions(pdf), (std::vector<int>{c.dpi}));
    }
}

TEST_F(ExtractInterop, CreateThenExtractGivesTheSameCompressedBytes) {
    const std::string gray = m_dir.file("gray.pgm"), bilevel = m_dir.file("bilevel.pbm"), base = m_dir.file("base.tif");
    WritePnm(gray, Pattern(160, 120, 1, 4));
    WritePnm(bilevel, Pattern(400, 300, 1, 5), true);
    const std::string jpeg = m_dir.file("photo.jpg");
    ASSERT_EQ(RunCommand("convert " + Quote(gray) + " -quality 80 " + Quote(jpeg)).exitCode, 0);
    ASSERT_EQ(RunCommand("convert " + Quote(gray) + " -compress none " + Quote(base)).exitCode, 0);
    // Bilevel data 0 is white, as create passes it through; ImageMagick's Group 4 writes it so.
    const std::string white = m_dir.file("white-g4.tif"), bilevelTiff = m_dir.file("bilevel.tif");
    ASSERT_EQ(RunCommand("convert " + Quote(bilevel) + " -compress Group4 " + Quote(white)).exitCode, 0);
    ASSERT_EQ(RunCommand("tiffcp -c none " + Quote(white) + " " + Quote(bilevelTiff)).exitCode, 0);
    struct Input {
        std::string file, command;
        bool passedThrough;  // create re-encodes two-dimensional Group 3 as Group 4
    };
    const std::vector<Input> inputs = {
        {"g4.tif", "tiffcp -c g4 -r 100000 " + Quote(bilevelTiff), true},
        {"g3.tif", "tiffcp -c g3 -r 100000 " + Quote(bilevelTiff), true},
        {"g3-2d.tif", "tiffcp -c g3:2d -r 100000 " + Quote(bilevelTiff), false},
        {"lzw.tif", "tiffcp -c lzw -r 100000 " + Quote(base), true},
        {"zip.tif", "tiffcp -c zip -r 100000 " + Quote(base), true},
        {"lzw-predicted.tif", "tiffcp -c lzw:2 -r 100000 " + Quote(base), true},
        {"zip-predicted.tif", "tiffcp -c zip:2 -r 100000 " + Quote(base), true},
    };
    std::string files;
    for (const Input& input : inputs) {
        ASSERT_EQ(RunCommand(input.command + " " + Quote(m_dir.file(input.file))).exitCode, 0) << input.command;
        files += " " + Quote(m_dir.file(input.file));
    }
    const std::string pdf = m_dir.file("made.pdf");
    RunResult created = RunCommand(Zampdf() + " create " + Quote(pdf) + " " + Quote(jpeg) + files);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    const std::string root = m_dir.file("back");
    RunResult extracted = RunCommand(Zampdf() + " extract --quiet " + Quote(pdf) + " " + Quote(root));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(ReadBytes(root + "-001.jpg"), ReadBytes(jpeg)) << "JPEG bytes unchanged";
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].file);
        char name[32];
        std::snprintf(name, sizeof name, "-%03zu.tif", i + 2);
        std::vector<uint8_t> back = RawStrip(root + name);
        EXPECT_FALSE(back.empty());
        if (inputs[i].passedThrough) {
            EXPECT_TRUE(back == RawStrip(m_dir.file(inputs[i].file))) << "strip bytes differ";
        }
        EXPECT_EQ(Differences(root + name, m_dir.file(inputs[i].file)), "0");
    }
    // An existing file is never replaced without --force.
    RunResult again = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(root));
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    EXPECT_EQ(RunCommand(Zampdf() + " extract --quiet --force --pages 2-3 " + Quote(pdf) + " " + Quote(root)).exitCode, 0);
}

TEST_F(ExtractInterop, InfoShowsWhatTheDriverReportsOfEachImage) {
    const std::string rgb = m_dir.file("rgb.ppm"), gray = m_dir.file("gray.pgm");
    WritePnm(rgb, Pattern(100, 70, 3, 2));
    WritePnm(gray, Pattern(40, 30, 1, 3));
    const std::string pdf = m_dir.file("two.pdf");
    ASSERT_EQ(RunCommand("convert " + Quote(rgb) + " " + Quote(gray) + " -compress LZW " + Quote(pdf)).exitCode, 0);
    RunResult info = RunCommand(Zampdf() + " info --json " + Quote(pdf));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    const std::string raw = RunCommand("qpdf --show-object=8 --raw-stream-data " + Quote(pdf)).out;
    EXPECT_NE(info.out.find("\"imageMode\": \"first\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("{\"page\": 1, \"width\": 100, \"height\": 70, \"bitsPerSample\": 8, \"samplesPerPixel\": 3, "
                            "\"compression\": 5, \"photometric\": 2"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\"width\": 40, \"height\": 30, \"bitsPerSample\": 8, \"samplesPerPixel\": 1"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\"bytes\": " + std::to_string(raw.size()) + "}"), std::string::npos)
        << "the bytes of image 8 as qpdf gives them: " << raw.size() << "\n" << info.out;
    RunResult text = RunCommand(Zampdf() + " info --mode image " + Quote(pdf));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("images (mode image):\n  1: 100 x 70, 8 bits x 3, compression 5"), std::string::npos) << text.out;
    EXPECT_NE(RunCommand(Zampdf() + " info --mode sideways " + Quote(pdf)).exitCode, 0);
}

// A one-page file whose content is LZW data holding an inline image, and its xref table.
std::string LzwContentFile() {
    const std::string content = "q 8 0 0 4 0 0 cm BI /W 8 /H 4 /BPC 8 /CS /G ID\n" + std::string(32, 'z') + "\nEI Q";
    const lzwtest::Bytes encoded = lzwtest::Encode(lzwtest::Bytes(content.begin(), content.end()));
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 8 4] /Contents 4 0 R >>");
    file.stream(4, "/Filter /LZWDecode", std::string(encoded.begin(), encoded.end()));
    return file.section("/Root 1 0 R").bytes();
}

TEST_F(ExtractInterop, TheDriverFindsTheLzwLibraryNextToItsOwnFile) {
    const std::string pdf = m_dir.file("lzw-content.pdf");
    const std::string body = LzwContentFile();
    WriteBytes(pdf, std::vector<uint8_t>(body.begin(), body.end()));
    RunResult info = RunCommand(Zampdf() + " info --json " + Quote(pdf));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\"width\": 8, \"height\": 4"), std::string::npos) << info.out;

    // The program, the driver and the libraries copied to a folder of their own: the LZW library
    // is loaded from beside the driver's file.
    const std::string bin = m_dir.file("bin"), lib = m_dir.file("lib");
    std::string copy = "mkdir -p " + Quote(bin) + " " + Quote(lib) + " && cp " + Quote(Zampdf()) + " " + Quote(bin);
    // cp -L: the driver is found by its versioned name, a link in the build.
    for (const char* name : {"libzampdf.so*", "libzamtiffn.so", "libzamlocn.so", "libzamlzwn.so"}) {
        copy += " && cp -L " + std::string(ZAMPDF_LIB_DIR) + "/" + name + " " + Quote(lib);
    }
    ASSERT_EQ(RunCommand(copy).exitCode, 0);
    RunResult moved = RunCommand("LD_DEBUG=files " + Quote(bin + "/zampdf") + " info --json " + Quote(pdf));
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_NE(moved.out.find("\"width\": 8, \"height\": 4"), std::string::npos) << moved.out;
    // The loader names it as the driver's folder names it: bin/../lib.
    EXPECT_NE(moved.err.find("calling init: " + bin + "/../lib/libzamlzwn.so"), std::string::npos) << moved.err;
}

}  // namespace
}  // namespace interop
