// Files written by `zampdf create` from inputs made here (by ImageMagick, libtiff's tools,
// libjpeg's cjpeg and our own code), checked by qpdf, pdfimages, pdfinfo, pdftoppm and mutool.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <fstream>
#include <regex>

#include "InteropSupport.h"
#include "testkit/SampleData.h"

namespace interop {
namespace {

#define REQUIRE_CREATE_TOOLS()                                                                              \
    REQUIRE_TOOLS("qpdf", "pdfimages", "pdfinfo", "pdftoppm", "mutool", "convert", "tiffcp", "tiffset", "cjpeg", \
                  "djpeg", "python3:pypdf", "python3:pikepdf")

// Runs a command that makes an input; the test fails when it does not.
#define MAKE(command)                                                              \
    do {                                                                           \
        RunResult made_ = RunCommand(command);                                            \
        ASSERT_EQ(made_.exitCode, 0) << (command) << "\n" << made_.err;            \
    } while (0)

Raster Threshold(const Raster& gray) {
    Raster out = gray;
    for (uint8_t& v : out.pixels) v = v < 128 ? 0 : 255;
    return out;
}

Raster Inverted(const Raster& raster) {
    Raster out = raster;
    for (uint8_t& v : out.pixels) v = static_cast<uint8_t>(255 - v);
    return out;
}

// An uncompressed min-is-white bilevel TIFF of the picture: ImageMagick writes min-is-black,
// so it gets the inverted picture and tiffset turns its interpretation round.
std::string MinIsWhiteTiff(const Raster& bilevel, int dpi, const ScratchDir& dir, const std::string& name) {
    const std::string pbm = dir.file(name + ".pbm"), tif = dir.file(name + ".tif");
    WritePnm(pbm, Inverted(bilevel), true);
    return "convert " + Quote(pbm) + " -units PixelsPerInch -density " + std::to_string(dpi) + " -compress None " +
           Quote(tif) + " && tiffset -s 262 0 " + Quote(tif);
}

// An RGB picture of exactly `colours` colours.
Raster FewColours(int width, int height, int colours, int salt) {
    Raster raster;
    raster.width = width;
    raster.height = height;
    raster.channels = 3;
    raster.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int index = (x / 7 + (y / 5) * 11 + salt) % colours;
            uint8_t* p = raster.at(x, y);
            p[0] = static_cast<uint8_t>(index * 37 % 256);
            p[1] = static_cast<uint8_t>(index * 91 % 256);
            p[2] = static_cast<uint8_t>(255 - index * 5 % 256);
        }
    return raster;
}

struct ExpectedPage {
    std::string name;
    std::string file;
    Raster shown;  // the picture as a viewer shows it
    int dpi;
    std::string colour;  // pdfimages: gray, rgb, index
    int bits;
    std::string encoding;  // pdfimages: ccitt, image, jpeg
};

// The checks every written file gets: qpdf, pypdf and pikepdf, the image list, the page sizes,
// and both renderers giving the pictures (exactly, or within maxDifference for JPEG).
void CheckDocument(const std::string& pdf, const std::vector<ExpectedPage>& pages, const ScratchDir& dir,
                   int maxDifference = 0) {
    std::string report;
    EXPECT_TRUE(QpdfAccepts(pdf, &report)) << report;
    EXPECT_TRUE(PythonReadersAccept(pdf, static_cast<int>(pages.size()), &report)) << report;
    std::vector<ListedImage> images = PdfImagesList(pdf);
    std::vector<PageSize> sizes = PdfInfoPageSizes(pdf);
    ASSERT_EQ(images.size(), pages.size());
    ASSERT_EQ(sizes.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const ExpectedPage& page = pages[i];
        const ListedImage& image = images[i];
        const bool turned = page.shown.width != image.width;
        EXPECT_EQ(image.page, static_cast<int>(i + 1)) << page.name;
        EXPECT_EQ(turned ? image.height : image.width, page.shown.width) << page.name;
        EXPECT_EQ(turned ? image.width : image.height, page.shown.height) << page.name;
        EXPECT_EQ(image.colour, page.colour) << page.name;
        EXPECT_EQ(image.bits, page.bits) << page.name;
        EXPECT_EQ(image.encoding, page.encoding) << page.name;
        EXPECT_EQ(image.components, page.colour == "rgb" ? 3 : 1) << page.name;
        // The driver rounds the media box up to whole points.
        EXPECT_EQ(sizes[i].width, std::ceil(page.shown.width * 72.0 / page.dpi)) << page.name;
        EXPECT_EQ(sizes[i].height, std::ceil(page.shown.height * 72.0 / page.dpi)) << page.name;
        for (Renderer renderer : {Renderer::kPoppler, Renderer::kMuPdf}) {
            int uneven = 0;
            Raster rendered = Render(pdf, static_cast<int>(i + 1), page.dpi, renderer, dir.path(), &uneven);
            Difference d = Compare(rendered, page.shown);
            EXPECT_TRUE(d.sameSize) << page.name << " " << RendererName(renderer) << ": " << rendered.width << "x"
                                    << rendered.height;
            EXPECT_LE(d.largest, maxDifference) << page.name << " " << RendererName(renderer) << " mean " << d.mean;
        }
    }
}

int ObjectOfImage(const std::string& pdf, int page) {
    RunResult list = RunCommand("pdfimages -list " + Quote(pdf));
    std::regex row("^ +" + std::to_string(page) + R"( +\d+ +image +\d+ +\d+ +\w+ +\d+ +\d+ +\w+ +\w+ +(\d+) +0 )");
    std::smatch match;
    std::istringstream lines(list.out);
    std::string line;
    while (std::getline(lines, line))
        if (std::regex_search(line, match, row)) return std::stoi(match[1]);
    return 0;
}

std::vector<uint8_t> RawStream(const std::string& pdf, int object, const ScratchDir& dir) {
    const std::string file = dir.file("raw-" + std::to_string(object));
    RunCommand("qpdf --show-object=" + std::to_string(object) + " --raw-stream-data " + Quote(pdf) + " >" + Quote(file));
    return ReadBytes(file);
}

std::vector<uint8_t> TiffStrip(const std::string& path) {
    std::vector<uint8_t> bytes;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) return bytes;
    if (TIFFNumberOfStrips(tiff) == 1) {
        bytes.resize(static_cast<size_t>(TIFFGetStrileByteCount(tiff, 0)));
        if (TIFFReadRawStrip(tiff, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0) bytes.clear();
    }
    TIFFClose(tiff);
    return bytes;
}

TEST(CreateInterop, LosslessInputsRenderToTheirPixels) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    const Raster bilevel = Threshold(Pattern(625, 400, 1, 3));
    const Raster gray = Pattern(250, 150, 1, 1);
    const Raster rgb = Pattern(250, 200, 3, 2);
    const Raster palette8 = FewColours(250, 100, 200, 4);
    const Raster palette4 = FewColours(144, 80, 12, 5);
    WritePnm(dir.file("bilevel.pbm"), bilevel, true);
    WritePnm(dir.file("gray.pgm"), gray);
    WritePnm(dir.file("rgb.ppm"), rgb);
    WritePnm(dir.file("palette8.ppm"), palette8);
    WritePnm(dir.file("palette4.ppm"), palette4);
    auto im = [&](const std::string& in, const std::string& options, const std::string& out) {
        return "convert " + Quote(dir.file(in)) + " " + options + " " + Quote(dir.file(out));
    };
    auto tiffcp = [&](const std::string& in, const std::string& options, const std::string& out) {
        return "tiffcp " + options + " " + Quote(dir.file(in)) + " " + Quote(dir.file(out));
    };
    const std::string inch = "-units PixelsPerInch -density ";
    MAKE(MinIsWhiteTiff(bilevel, 300, dir, "bilevel-base"));
    MAKE(tiffcp("bilevel-base.tif", "-c g4 -r 100000", "bilevel-g4.tif"));
    MAKE(tiffcp("bilevel-base.tif", "-c g3:1d:fill -r 100000", "bilevel-g3.tif"));
    MAKE(tiffcp("bilevel-base.tif", "-c g4 -r 16", "bilevel-g4-strips.tif"));
    MAKE(im("bilevel.pbm", inch + "300 -define png:bit-depth=1 -define png:color-type=0", "bilevel.png"));
    MAKE(im("gray.pgm", inch + "150 -define png:color-type=0", "gray.png"));
    MAKE(im("gray.pgm", inch + "150 -compress None", "gray-base.tif"));
    MAKE(tiffcp("gray-base.tif", "-c lzw -r 100000", "gray-lzw.tif"));
    MAKE(tiffcp("gray-base.tif", "-c zip:2 -r 100000", "gray-zip-predictor.tif"));
    MAKE(im("rgb.ppm", inch + "200 -define png:color-type=2", "rgb.png"));
    MAKE(im("rgb.ppm", inch + "200 -depth 16 -define png:color-type=2", "rgb16.png"));
    MAKE(im("rgb.ppm", inch + "200 -compress None", "rgb-base.tif"));
    MAKE(tiffcp("rgb-base.tif", "-c lzw -r 100000", "rgb-lzw.tif"));
    MAKE(tiffcp("rgb-base.tif", "-c zip -r 100000", "rgb-zip.tif"));
    MAKE(tiffcp("rgb-base.tif", "-c zip -t -w 64 -l 64", "rgb-tiled.tif"));
    MAKE(im("palette8.ppm", inch + "72 -define png:color-type=3 -define png:bit-depth=8", "palette8.png"));
    MAKE(im("palette4.ppm", inch + "72 -define png:color-type=3 -define png:bit-depth=4", "palette4.png"));
    MAKE(im("palette8.ppm", inch + "72 -type Palette -compress None", "palette8-base.tif"));
    MAKE(tiffcp("palette8-base.tif", "-c lzw -r 100000", "palette8-lzw.tif"));

    const std::vector<ExpectedPage> pages = {
        {"PBM", "bilevel.pbm", bilevel, 300, "gray", 1, "ccitt"},
        {"TIFF G4, passed through", "bilevel-g4.tif", bilevel, 300, "gray", 1, "ccitt"},
        {"TIFF G3, passed through", "bilevel-g3.tif", bilevel, 300, "gray", 1, "ccitt"},
        {"TIFF G4 in strips", "bilevel-g4-strips.tif", bilevel, 300, "gray", 1, "ccitt"},
        {"PNG 1-bit", "bilevel.png", bilevel, 300, "gray", 1, "ccitt"},
        {"PNG gray", "gray.png", gray, 150, "gray", 8, "image"},
        {"TIFF gray LZW, passed through", "gray-lzw.tif", gray, 150, "gray", 8, "image"},
        {"TIFF gray Deflate with a predictor", "gray-zip-predictor.tif", gray, 150, "gray", 8, "image"},
        {"PNG RGB", "rgb.png", rgb, 200, "rgb", 8, "image"},
        {"PNG RGB 16-bit", "rgb16.png", rgb, 200, "rgb", 8, "image"},
        {"TIFF RGB LZW, passed through", "rgb-lzw.tif", rgb, 200, "rgb", 8, "image"},
        {"TIFF RGB Deflate, passed through", "rgb-zip.tif", rgb, 200, "rgb", 8, "image"},
        {"TIFF RGB tiled", "rgb-tiled.tif", rgb, 200, "rgb", 8, "image"},
        {"PNG 8-bit palette", "palette8.png", palette8, 72, "index", 8, "image"},
        {"PNG 4-bit palette", "palette4.png", palette4, 72, "index", 4, "image"},
        {"TIFF 8-bit palette LZW, passed through", "palette8-lzw.tif", palette8, 72, "index", 8, "image"},
    };
    std::string command = Zampdf() + " create " + Quote(dir.file("out.pdf"));
    for (const ExpectedPage& page : pages) command += " " + Quote(dir.file(page.file));
    // The PBM gives no resolution of its own: --dpi sets it.
    RunResult created = RunCommand(command + " --dpi 300 --title 'Lossless inputs'");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    CheckDocument(dir.file("out.pdf"), pages, dir);

    // The passed-through pages carry the TIFF strip byte for byte.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].name.find("passed through") == std::string::npos) continue;
        int object = ObjectOfImage(dir.file("out.pdf"), static_cast<int>(i + 1));
        ASSERT_GT(object, 0) << pages[i].name;
        std::vector<uint8_t> strip = TiffStrip(dir.file(pages[i].file));
        ASSERT_FALSE(strip.empty()) << pages[i].name;
        EXPECT_EQ(RawStream(dir.file("out.pdf"), object, dir), strip) << pages[i].name;
    }
}

// Inserts an EXIF block with an orientation and a resolution after the SOI of a JPEG.
std::vector<uint8_t> WithExif(const std::vector<uint8_t>& jpeg, int orientation, int dpi) {
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3};
    auto u16 = [&](int v) { exif.insert(exif.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}); };
    auto u32 = [&](uint32_t v) {
        u16(static_cast<int>(v >> 16));
        u16(static_cast<int>(v & 0xFFFF));
    };
    u16(274), u16(3), u32(1), u16(orientation), u16(0);
    u16(282), u16(5), u32(1), u32(8 + 2 + 3 * 12 + 4);
    u16(296), u16(3), u32(1), u16(2), u16(0);
    u32(0);
    u32(static_cast<uint32_t>(dpi)), u32(1);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const size_t length = exif.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(CreateInterop, JpegFilesPassThroughUnchanged) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    const Raster gray = Pattern(300, 200, 1, 6);
    const Raster rgb = Pattern(250, 175, 3, 7);
    WritePnm(dir.file("gray.pgm"), gray);
    WritePnm(dir.file("rgb.ppm"), rgb);
    MAKE("cjpeg -quality 90 -grayscale " + Quote(dir.file("gray.pgm")) + " >" + Quote(dir.file("gray.jpg")));
    MAKE("cjpeg -quality 90 " + Quote(dir.file("rgb.ppm")) + " >" + Quote(dir.file("rgb.jpg")));
    MAKE("cjpeg -quality 90 -progressive " + Quote(dir.file("rgb.ppm")) + " >" + Quote(dir.file("progressive.jpg")));
    MAKE("convert " + Quote(dir.file("rgb.ppm")) + " -units PixelsPerInch -density 150 -quality 90 " +
         Quote(dir.file("density.jpg")));
    WriteBytes(dir.file("rotated.jpg"), WithExif(ReadBytes(dir.file("rgb.jpg")), 6, 100));
    const std::vector<std::string> files = {"gray.jpg", "rgb.jpg", "progressive.jpg", "density.jpg", "rotated.jpg"};
    std::string command = Zampdf() + " create " + Quote(dir.file("out.pdf"));
    for (const std::string& file : files) command += " " + Quote(dir.file(file));
    RunResult created = RunCommand(command + " --dpi 72");
    ASSERT_EQ(created.exitCode, 0) << created.err;

    // Each image stream is its JPEG file.
    MAKE("pdfimages -j " + Quote(dir.file("out.pdf")) + " " + Quote(dir.file("extracted")));
    for (size_t i = 0; i < files.size(); ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "extracted-%03zu.jpg", i);
        EXPECT_EQ(ReadBytes(dir.file(name)), ReadBytes(dir.file(files[i]))) << files[i];
    }
    // Renders match libjpeg's own decoding within its rounding.
    std::vector<ExpectedPage> pages;
    const int dpis[] = {72, 72, 72, 150, 100};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string decoded = dir.file(files[i] + ".pnm");
        MAKE("djpeg -pnm " + Quote(dir.file(files[i])) + " >" + Quote(decoded));
        Raster shown = ReadPnm(decoded);
        if (files[i] == "rotated.jpg") shown = Oriented(shown, 6);
        pages.push_back({files[i], files[i], shown, dpis[i], i == 0 ? "gray" : "rgb", 8, "jpeg"});
    }
    CheckDocument(dir.file("out.pdf"), pages, dir, 2);
}

TEST(CreateInterop, EveryOrientationShowsThePictureAsTheTagSays) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    const Raster rgb = Pattern(150, 100, 3, 8);  // 72 dpi: above an inch
    const Raster bilevel = Threshold(Pattern(200, 120, 1, 9));
    WritePnm(dir.file("rgb.ppm"), rgb);
    WritePnm(dir.file("bilevel.pbm"), bilevel, true);
    MAKE("convert " + Quote(dir.file("rgb.ppm")) + " -units PixelsPerInch -density 72 -compress None " +
         Quote(dir.file("rgb-base.tif")));
    MAKE(MinIsWhiteTiff(bilevel, 72, dir, "bilevel-base"));
    std::vector<ExpectedPage> pages;
    std::string command = Zampdf() + " create " + Quote(dir.file("out.pdf"));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (bool g4 : {false, true}) {
            const std::string file = (g4 ? "bilevel-" : "rgb-") + std::to_string(orientation) + ".tif";
            MAKE("tiffcp " + std::string(g4 ? "-c g4" : "-c lzw") + " -r 100000 " +
                 Quote(dir.file(g4 ? "bilevel-base.tif" : "rgb-base.tif")) + " " + Quote(dir.file(file)));
            MAKE("tiffset -s 274 " + std::to_string(orientation) + " " + Quote(dir.file(file)));
            command += " " + Quote(dir.file(file));
            pages.push_back({file, file, Oriented(g4 ? bilevel : rgb, orientation), 72, g4 ? "gray" : "rgb",
                             g4 ? 1 : 8, g4 ? "ccitt" : "image"});
        }
    }
    RunResult created = RunCommand(command);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    CheckDocument(dir.file("out.pdf"), pages, dir);
}

TEST(CreateInterop, MultiPageTiffGivesEveryPageInOrder) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    std::vector<ExpectedPage> pages;
    std::string command = "tiffcp";
    for (int i = 0; i < 3; ++i) {
        Raster gray = Pattern(100 + 25 * i, 80, 1, i);
        const std::string pgm = dir.file("page" + std::to_string(i) + ".pgm");
        const std::string tif = dir.file("page" + std::to_string(i) + ".tif");
        WritePnm(pgm, gray);
        MAKE("convert " + Quote(pgm) + " -units PixelsPerInch -density 72 -compress None " + Quote(tif));
        command += " " + Quote(tif);
        pages.push_back({"page " + std::to_string(i + 1), "", gray, 72, "gray", 8, "image"});
    }
    MAKE(command + " -c lzw:2 " + Quote(dir.file("multi.tif")));
    RunResult created = RunCommand(Zampdf() + " create " + Quote(dir.file("out.pdf")) + " " + Quote(dir.file("multi.tif")));
    ASSERT_EQ(created.exitCode, 0) << created.err;
    CheckDocument(dir.file("out.pdf"), pages, dir);
}

TEST(CreateInterop, InformationStringsArriveAsTyped) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    WritePnm(dir.file("gray.pgm"), Pattern(72, 72, 1, 0));
    const std::string title = "Scans (part 1) of A\\B: (unbalanced";
    RunResult created = RunCommand(Zampdf() + " create " + Quote(dir.file("out.pdf")) + " " + Quote(dir.file("gray.pgm")) +
                            " --title " + Quote(title) + " --author 'J. M\xC3\xBCller' --subject 'S)' --keywords 'a, b'");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    std::string report;
    EXPECT_TRUE(QpdfAccepts(dir.file("out.pdf"), &report)) << report;
    RunResult info = RunCommand("pdfinfo -enc UTF-8 " + Quote(dir.file("out.pdf")));
    EXPECT_NE(info.out.find("Title:           " + title + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Author:          J. M\xC3\xBCller\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Subject:         S)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Keywords:        a, b\n"), std::string::npos) << info.out;
}

TEST(CreateInterop, RefusedInputsExitOneAndWriteNothing) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    WritePnm(dir.file("rgb.ppm"), Pattern(40, 30, 3, 1));
    MAKE("convert " + Quote(dir.file("rgb.ppm")) + " -colorspace CMYK " + Quote(dir.file("cmyk.jpg")));
    MAKE("convert " + Quote(dir.file("rgb.ppm")) + " -colorspace CMYK -compress LZW " + Quote(dir.file("cmyk.tif")));
    MAKE("convert " + Quote(dir.file("rgb.ppm")) + " -alpha set -channel A -evaluate set 50% " +
         Quote(dir.file("alpha.png")));
    MAKE("convert -size 40x30 gradient:black-white -depth 16 -define png:color-type=0 " + Quote(dir.file("deep.png")));
    for (const char* file : {"cmyk.jpg", "cmyk.tif", "alpha.png", "deep.png"}) {
        RunResult result = RunCommand(Zampdf() + " create " + Quote(dir.file("out.pdf")) + " " + Quote(dir.file("rgb.ppm")) +
                               " " + Quote(dir.file(file)));
        EXPECT_EQ(result.exitCode, 1) << file << ": " << result.err;
        EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
        EXPECT_TRUE(ReadBytes(dir.file("out.pdf")).empty()) << file;
    }
}

TEST(CreateInterop, DriverErrorsExitTwoWithCodeAndText) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    WritePnm(dir.file("gray.pgm"), Pattern(40, 30, 1, 1));
    // Noise does not compress: past a file-size limit of 4 KiB the driver's writes fail.
    Raster noise = Pattern(200, 200, 1, 1);
    noise.pixels = sampledata::SeededBytes(noise.pixels.size(), 99);
    WritePnm(dir.file("noise.pgm"), noise);
    RunResult result = RunCommand("ulimit -f 4; " + Zampdf() + " create " + Quote(dir.file("out.pdf")) + " " +
                                  Quote(dir.file("noise.pgm")));
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(std::regex_search(result.err, std::regex(R"(driver error -\d+ \([a-z].*\))"))) << result.err;
    EXPECT_FALSE(std::ifstream(dir.file("out.pdf")).good());
    // A folder that does not exist is found before the driver is asked, and named with the reason.
    result = RunCommand(Zampdf() + " create " + Quote(dir.file("missing/out.pdf")) + " " + Quote(dir.file("gray.pgm")));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("cannot create a file in the folder " + dir.file("missing") + ": No such file or directory"),
              std::string::npos)
        << result.err;
}

TEST(CreateInterop, DemoWritesAFileQpdfAccepts) {
    REQUIRE_CREATE_TOOLS();
    ScratchDir dir;
    RunResult demo = RunCommand(Zampdf() + " demo " + Quote(dir.file("demo")));
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    EXPECT_NE(demo.out.find("wrote " + dir.file("demo/demo.pdf") + ": 5 pages"), std::string::npos) << demo.out;
    EXPECT_NE(demo.out.find("qpdf --check"), std::string::npos) << demo.out;
    std::string report;
    EXPECT_TRUE(QpdfAccepts(dir.file("demo/demo.pdf"), &report)) << report;
    EXPECT_NE(demo.out.find("exit status 0\n"), std::string::npos) << demo.out;
    EXPECT_TRUE(PythonReadersAccept(dir.file("demo/demo.pdf"), 5, &report)) << report;
    std::vector<ListedImage> images = PdfImagesList(dir.file("demo/demo.pdf"));
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[0].encoding, "ccitt");
    EXPECT_EQ(images[1].encoding, "jpeg");
    EXPECT_EQ(images[1].colour, "gray");
    EXPECT_EQ(images[2].encoding, "jpeg");
    EXPECT_EQ(images[2].colour, "rgb");
    EXPECT_EQ(images[3].colour, "index");
    std::vector<PageSize> sizes = PdfInfoPageSizes(dir.file("demo/demo.pdf"));
    ASSERT_EQ(sizes.size(), 5u);
    // The stored 1100 x 850 page at 100 dpi shows upright as a portrait letter page.
    EXPECT_EQ(sizes[4].width, 612);
    EXPECT_EQ(sizes[4].height, 792);
}

}  // namespace
}  // namespace interop

namespace interop {
namespace {

// A fax page of 1728 columns at 204 dpi and the given rows per inch, showing a ring of 2 inches
// radius: its pixels are not square, the ring in them is an ellipse.
Raster FaxRing(int rowsPerInch, int rows) {
    Raster raster;
    raster.width = 1728;
    raster.height = rows;
    raster.pixels.assign(static_cast<size_t>(raster.width) * rows, 255);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const double dx = (x + 0.5) / 204.0 - 4.2, dy = (y + 0.5) / rowsPerInch - 5.6;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > 1.9 && r < 2.1) *raster.at(x, y) = 0;
        }
    return raster;
}

TEST(CreateInterop, FaxPagesOfTwoResolutionsKeepTheirShape) {
    REQUIRE_CREATE_TOOLS();
    REQUIRE_TOOLS("img2pdf");
    struct Case {
        const char* name;
        int rowsPerInch;
        int rows;
        const char* coding;  // tiffcp's -c
    };
    const Case cases[] = {
        {"g3-1d-98", 98, 1100, "g3:1d"},
        {"g3-2d-98", 98, 1100, "g3:2d"},
        {"g3-1d-196", 196, 2200, "g3:1d"},
        {"g3-2d-196", 196, 2200, "g3:2d"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const Raster source = FaxRing(c.rowsPerInch, c.rows);
        const std::string tif = dir.file(std::string(c.name) + ".tif"), pdf = dir.file("ours.pdf");
        MAKE(MinIsWhiteTiff(source, 204, dir, "plain") + " && tiffset -s 283 " + std::to_string(c.rowsPerInch) + " " +
             Quote(dir.file("plain.tif")) + " && tiffcp -c " + c.coding + " -r 100000 " + Quote(dir.file("plain.tif")) +
             " " + Quote(tif));
        RunResult made = RunCommand(Zampdf() + " create " + Quote(pdf) + " " + Quote(tif));
        ASSERT_EQ(made.exitCode, 0) << c.name << ": " << made.err;
        EXPECT_TRUE(made.err.empty()) << made.err;
        // The page is as tall as img2pdf makes it, to the point.
        MAKE("img2pdf -o " + Quote(dir.file("img2pdf.pdf")) + " " + Quote(tif));
        const std::vector<PageSize> ours = PdfInfoPageSizes(pdf), theirs = PdfInfoPageSizes(dir.file("img2pdf.pdf"));
        ASSERT_EQ(ours.size(), 1u);
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_NEAR(ours[0].width, theirs[0].width, 1.0) << c.name;
        EXPECT_NEAR(ours[0].height, theirs[0].height, 1.0) << c.name;
        // Rendered at 204 dpi, the page is the source scaled to square pixels: each rendered row
        // is the source row at the same height.
        int uneven = 0;
        const Raster page = Render(pdf, 1, 204, Renderer::kMuPdf, dir.path(), &uneven);
        ASSERT_GT(page.width, 1700) << c.name;
        const double scale = c.rowsPerInch / 204.0;
        // The box is rounded up to whole points and the image drawn from its bottom: the rows it
        // leaves at the top are white.
        const int top = page.height - static_cast<int>(std::lround(c.rows / scale));
        long ring = 0, wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < std::min(page.width, source.width); ++x) {
                const int sy = static_cast<int>((y - top + 0.5) * scale);
                const bool expected = sy >= 0 && sy < source.height && *source.at(x, sy) == 0;
                const bool shown = page.at(x, y)[0] < 128;
                ring += expected;
                wrong += expected != shown;
            }
        ASSERT_GT(ring, 10000) << c.name;
        EXPECT_LT(static_cast<double>(wrong) / ring, 0.05) << c.name << ": " << wrong << " of " << ring;
    }
}

}  // namespace
}  // namespace interop
