// What `zampdf extract` writes for JPEG 2000, JBIG2 and CMYK pages, checked by the real tools:
// JPEG 2000 from opj_compress embedded by img2pdf comes back as the very file; JBIG2 (a page's
// MMR generic region, with and without globals) as a standalone file jbig2dec decodes to the
// pixels pdfimages gives; CMYK Flate of ImageMagick as a separated TIFF whose samples libtiff
// and ImageMagick read as qpdf decodes the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ExtractedPixels.h"
#include "InteropSupport.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/pages/Encoders.h"
#include "tools/zampdf/pages/Image.h"

namespace {

using interop::Quote;
using interop::RunCommand;
using interop::RunResult;
using interop::Zampdf;

class ExtractContainersInterop : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS("img2pdf", "opj_compress", "jbig2dec", "convert", "compare", "pdfimages", "qpdf", "tiffcp",
                      "tiffinfo");
    }
    interop::ScratchDir m_dir;
};

std::string Long(uint32_t value) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
    return bytes;
}

// A segment of the embedded organisation: header (number, type, no referred-to segments, a
// one-byte page association, data length) and data.
std::string Segment(uint32_t number, uint8_t type, uint8_t page, const std::string& data) {
    return Long(number) + static_cast<char>(type) + '\0' + static_cast<char>(page) +
           Long(static_cast<uint32_t>(data.size())) + data;
}

// A page's segments: its page information and an immediate generic region coded with MMR of
// rows with 1 for black.
std::string Jbig2Page(uint32_t width, uint32_t height, const std::vector<uint8_t>& black, uint32_t firstNumber) {
    const size_t rowBytes = (width + 7) / 8;
    zampdf::MemorySink sink;
    zampdf::G4Encoder encoder(sink, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(black.begin() + y * rowBytes, black.begin() + (y + 1) * rowBytes);
        for (uint8_t& byte : row) byte = static_cast<uint8_t>(~byte);  // the encoder takes 1 for white
        EXPECT_TRUE(encoder.writeRow(row.data()).ok());
    }
    EXPECT_TRUE(encoder.finish().ok());
    const std::string mmr(sink.bytes.begin(), sink.bytes.end());
    const std::string info = Long(width) + Long(height) + Long(0) + Long(0) + std::string(3, '\0');
    const std::string region = Long(width) + Long(height) + Long(0) + Long(0) + std::string(1, '\0') + "\x01" + mmr;
    return Segment(firstNumber, 48, 1, info) + Segment(firstNumber + 1, 38, 1, region);
}

TEST_F(ExtractContainersInterop, Jbig2PagesBecomeFilesJbig2decDecodesToThePixelsOfPdfimages) {
    const uint32_t width = 203, height = 61;
    std::vector<uint8_t> black = sampledata::SeededBytes(((width + 7) / 8) * height, 31);
    // A comment (an extension segment of page 0) as the globals: segments a page may use.
    const std::string globals = Segment(0, 62, 0, Long(0x20000000) + std::string("Title\0zampdf\0\0", 14));
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 203 61] >>");
    for (int k = 0; k < 2; ++k)
        file.object(3 + k, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im0 " +
                               std::to_string(20 + k) + " 0 R >> >> >>");
    file.stream(10, "", "q 203 0 0 61 0 0 cm /Im0 Do Q");
    const std::string image = "/Type /XObject /Subtype /Image /Width 203 /Height 61 /BitsPerComponent 1 "
                              "/ColorSpace /DeviceGray /Filter /JBIG2Decode";
    file.stream(20, image, Jbig2Page(width, height, black, 0));
    file.stream(21, image + " /DecodeParms << /JBIG2Globals 30 0 R >>", Jbig2Page(width, height, black, 1));
    file.stream(30, "", globals);
    file.section("/Root 1 0 R");
    const std::string bytes = file.bytes();
    const std::string pdf = m_dir.file("jbig2.pdf");
    interop::WriteBytes(pdf, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    const std::string root = m_dir.file("jb");
    RunResult extract = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(root));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    ASSERT_EQ(RunCommand("pdfimages -png -p " + Quote(pdf) + " " + Quote(root + "-pi")).exitCode, 0);
    for (const char* page : {"001", "002"}) {
        SCOPED_TRACE(page);
        const std::string jb2 = root + "-" + page + ".jb2", pbm = root + "-" + page + ".pbm";
        ASSERT_EQ(RunCommand("jbig2dec -t pbm -o " + Quote(pbm) + " " + Quote(jb2)).exitCode, 0);
        const std::string expected = RunCommand("ls " + Quote(root + "-pi-" + page) + "-*.png | head -n 1").out;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(interop::Differences(pbm, expected.substr(0, expected.size() - 1)), "0");
    }
    // The file is the header, then the globals' segments and the page's as stored.
    const std::vector<uint8_t> second = interop::ReadBytes(root + "-002.jb2");
    const std::string stored = globals + Jbig2Page(width, height, black, 1);
    ASSERT_EQ(second.size(), 13 + stored.size());
    EXPECT_EQ(std::string(second.begin() + 13, second.end()), stored);
}

TEST_F(ExtractContainersInterop, JpegTwoThousandFromImg2pdfComesBackAsTheFileItWas) {
    const std::string ppm = m_dir.file("colour.ppm"), jp2 = m_dir.file("colour.jp2"), pdf = m_dir.file("jpx.pdf");
    interop::WritePnm(ppm, interop::Pattern(64, 48, 3, 7));
    ASSERT_EQ(RunCommand("opj_compress -i " + Quote(ppm) + " -o " + Quote(jp2)).exitCode, 0);
    ASSERT_EQ(RunCommand("img2pdf " + Quote(jp2) + " -o " + Quote(pdf)).exitCode, 0);
    RunResult extract = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(m_dir.file("x")));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(interop::ReadBytes(m_dir.file("x-001.jp2")), interop::ReadBytes(jp2));
    // info's digest is that of the file.
    RunResult info = RunCommand(Zampdf() + " info --digest " + Quote(pdf));
    const std::string sha = RunCommand("sha256sum " + Quote(jp2)).out.substr(0, 64);
    EXPECT_NE(info.out.find("compression 34712 (jpx)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("sha256 " + sha), std::string::npos) << info.out;
}

TEST_F(ExtractContainersInterop, CmykFlateBecomesASeparatedTiffOfTheStoredSamples) {
    const std::string ppm = m_dir.file("colour.ppm"), pdf = m_dir.file("cmyk.pdf");
    interop::WritePnm(ppm, interop::Pattern(40, 30, 3, 9));
    ASSERT_EQ(RunCommand("convert " + Quote(ppm) + " -colorspace CMYK -compress Zip " + Quote(pdf)).exitCode, 0);
    const std::vector<interop::ListedImage> listed = interop::PdfImagesList(pdf);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].colour, "cmyk");
    RunResult extract = RunCommand(Zampdf() + " extract " + Quote(pdf) + " " + Quote(m_dir.file("c")));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    const std::string tif = m_dir.file("c-001.tif");
    const std::string tags = RunCommand("tiffinfo " + Quote(tif)).out;
    EXPECT_NE(tags.find("Photometric Interpretation: separated"), std::string::npos) << tags;
    EXPECT_NE(tags.find("InkSet: 1"), std::string::npos) << tags;
    // The image's object, as pdfimages lists it, decoded by qpdf.
    const std::string object =
        RunCommand("pdfimages -list " + Quote(pdf) + " | awk 'NR == 3 { print $11 }'").out;
    ASSERT_FALSE(object.empty());
    const std::string samples =
        RunCommand("qpdf --show-object=" + object.substr(0, object.size() - 1) + " --filtered-stream-data " + Quote(pdf)).out;
    ASSERT_EQ(samples.size(), 40u * 30u * 4u);
    ASSERT_EQ(RunCommand("tiffcp -c none " + Quote(tif) + " " + Quote(m_dir.file("plain.tif"))).exitCode, 0);
    const std::vector<uint8_t> strip = interop::RawStrip(m_dir.file("plain.tif"));
    EXPECT_EQ(std::string(strip.begin(), strip.end()), samples);
    EXPECT_EQ(RunCommand("convert " + Quote(tif) + " -depth 8 cmyk:-").out, samples);
}

// Pages that draw three images of one kind one above the other, the last shorter. pikepdf
// writes page 1 of Group 4 images (img2pdf's streams of PIL's Group 4 TIFFs) and page 2 of
// gray samples qpdf compresses with Flate, each drawn top first. reportlab (without ASCII85)
// writes a page of Flate images drawn from the bottom up: the last drawn, the shortest, on
// top; and the same page as it writes it by default, ASCII85 over Flate.
const char* const kStackScript = R"(
import random, subprocess, sys
from PIL import Image
import pikepdf
from reportlab import rl_config
rl_config.useA85 = 0
from reportlab.pdfgen import canvas
folder = sys.argv[1]
chance = random.Random(21)
heights = (48, 48, 24)
for i, h in enumerate(heights):
    bilevel = Image.new('1', (64, h))
    bilevel.putdata([255 if (x // 8 + y // 6 + chance.randrange(3)) % 3 else 0 for y in range(h) for x in range(64)])
    bilevel.save('%s/b%d.tif' % (folder, i), compression='group4')
    gray = Image.new('L', (64, h))
    gray.putdata([(x * 4 + y * 3 + chance.randrange(16)) % 256 for y in range(h) for x in range(64)])
    gray.save('%s/g%d.png' % (folder, i))
subprocess.run(['img2pdf'] + ['%s/b%d.tif' % (folder, i) for i in range(3)] + ['-o', folder + '/g4.pdf'], check=True)
source = pikepdf.open(folder + '/g4.pdf')
out = pikepdf.new()
def page(images):
    content, y = '', 792
    for i, (image, h) in enumerate(zip(images, heights)):
        y -= h * 5
        content += 'q 320 0 0 %d 0 %d cm /Im%d Do Q\n' % (h * 5, y, i)
    out.add_blank_page(page_size=(612, 792))
    out.pages[-1].Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(
        {'/Im%d' % i: image for i, image in enumerate(images)}))
    out.pages[-1].Contents = out.make_stream(content.encode())
page([out.copy_foreign(p.Resources.XObject[k]) for p in source.pages for k in p.Resources.XObject.keys()])
page([pikepdf.Stream(out, Image.open('%s/g%d.png' % (folder, i)).tobytes(), Type=pikepdf.Name.XObject,
                     Subtype=pikepdf.Name.Image, Width=64, Height=h, ColorSpace=pikepdf.Name.DeviceGray,
                     BitsPerComponent=8) for i, h in enumerate(heights)])
out.save(folder + '/pikepdf.pdf', compress_streams=True, static_id=True)
def reportlab(name):
    c = canvas.Canvas(folder + '/' + name, pagesize=(612, 792), invariant=1)
    y = 72
    for i, h in enumerate(heights):
        c.drawImage('%s/g%d.png' % (folder, i), 72, y, width=320, height=h * 5)
        y += h * 5
    c.showPage()
    c.save()
reportlab('reportlab.pdf')
rl_config.useA85 = 1
reportlab('reportlab-a85.pdf')
)";

// The gray samples of a picture as ImageMagick decodes them, 8 bits.
std::string GrayPixels(const std::string& path) {
    return RunCommand("convert " + Quote(path) + " -depth 8 gray:-").out;
}

// The stack of each page is one TIFF of a strip per image whose pixels are those pdfimages -png
// gives of the page's images, joined in their order (the drawing order); reportlab's stack
// drawn from the bottom up holds the bottom image first.
TEST_F(ExtractContainersInterop, StacksOfRealProducersAreOneTiffOfTheImagesInDrawingOrder) {
    REQUIRE_TOOLS("python3:pikepdf", "python3:reportlab", "python3:PIL");
    RunResult made = RunCommand("/usr/bin/python3 -c " + Quote(kStackScript) + " " + Quote(m_dir.path()));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Case {
        const char* pdf;
        int page;
        const char* encoding;     // as pdfimages -list names it
        const char* compression;  // as tiffinfo names it
    };
    const Case cases[] = {{"pikepdf.pdf", 1, "ccitt", "CCITT Group 4"},
                          {"pikepdf.pdf", 2, "image", "AdobeDeflate"},
                          {"reportlab.pdf", 1, "image", "AdobeDeflate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pdf) + " page " + std::to_string(c.page));
        const std::string pdf = m_dir.file(c.pdf), page = std::to_string(c.page);
        size_t drawn = 0;
        for (const interop::ListedImage& image : interop::PdfImagesList(pdf)) {
            if (image.page != c.page) continue;
            ++drawn;
            EXPECT_EQ(image.encoding, c.encoding);
        }
        ASSERT_EQ(drawn, 3u);
        const std::string root = m_dir.file("stack");
        RunResult extract = RunCommand(Zampdf() + " extract -q --mode stack --pages " + page + " " + Quote(pdf) + " " +
                                       Quote(root));
        ASSERT_EQ(extract.exitCode, 0) << extract.err;
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.tif", c.page);
        const std::string tif = root + name;
        const std::string info = RunCommand("tiffinfo -s " + Quote(tif)).out;
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.compression), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 64 Image Length: 120"), std::string::npos) << info;
        EXPECT_NE(info.find("3 Strips:"), std::string::npos) << info;
        RunResult read = RunCommand("tiffinfo -D " + Quote(tif) + " >/dev/null");
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.err, "") << "libtiff reads every strip without a word";
        const std::string peer = m_dir.file("peer");
        RunCommand("rm -f " + Quote(peer) + "-*.png");
        const std::string pdfimages = "pdfimages -png -f " + page + " -l " + page + " " + Quote(pdf) + " " + Quote(peer);
        ASSERT_EQ(RunCommand(pdfimages).exitCode, 0);
        std::string stacked;
        for (int k = 0; k < 3; ++k) stacked += GrayPixels(peer + "-00" + std::to_string(k) + ".png");
        const std::string ours = GrayPixels(tif);
        EXPECT_EQ(ours.size(), 64u * 120u);
        EXPECT_TRUE(ours == stacked) << "pixels differ from pdfimages' images stacked";
        std::remove(tif.c_str());
    }
    // reportlab drew g0 at the bottom first: the stack's first rows are g0's, its last g2's,
    // though g2 lies on top of the page.
    const std::string tif = m_dir.file("bottom-up");
    ASSERT_EQ(RunCommand(Zampdf() + " extract -q --mode stack " + Quote(m_dir.file("reportlab.pdf")) + " " + Quote(tif))
                  .exitCode,
              0);
    const std::string ours = GrayPixels(tif + "-001.tif");
    std::string drawn;
    for (const char* png : {"g0.png", "g1.png", "g2.png"}) drawn += GrayPixels(m_dir.file(png));
    EXPECT_TRUE(ours == drawn) << "the stack holds the images in drawing order";
    // Behind ASCII85 the Flate data's sizes are known only by decoding: the stack is refused in
    // words and leaves no file; every image apart decodes to pdfimages' pixels.
    const std::string a85 = m_dir.file("reportlab-a85.pdf"), apart = m_dir.file("apart");
    RunResult refused = RunCommand(Zampdf() + " extract --mode stack " + Quote(a85) + " " + Quote(apart));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("page 1 stacks 3 images of flate data behind filters the driver removes"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(RunCommand("test -e " + Quote(apart + "-001.tif")).exitCode, 0) << "no file is left";
    RunResult each = RunCommand(Zampdf() + " extract -q --mode image " + Quote(a85) + " " + Quote(apart));
    ASSERT_EQ(each.exitCode, 0) << each.err;
    std::string images;
    for (int k = 1; k <= 3; ++k) images += GrayPixels(apart + "-00" + std::to_string(k) + ".tif");
    EXPECT_TRUE(images == drawn);
}

}  // namespace
