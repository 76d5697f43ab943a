// The example host reading a file the driver wrote, checked against poppler and qpdf.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "InstallSupport.h"

namespace install {
namespace {

const std::string kPages = ZAMPDF_EXAMPLE;

// What poppler and qpdf say of each page's image: pdfimages -list for the object, qpdf for its
// dictionary, from which the compression the driver reports (ZAMPDF_TAG_COMPRESSION) follows.
struct ImageFacts {
    int page = 0;
    int object = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int samples = 0;
    int compression = 0;
};

std::vector<ImageFacts> ImagesOf(const std::string& pdf) {
    std::vector<ImageFacts> images;
    Result list = Shell("pdfimages -list " + Quoted(pdf));
    EXPECT_EQ(list.status, 0) << list.output;
    // page num type width height color comp bpc enc interp object ...
    static const std::regex row(
        R"(^\s*(\d+)\s+\d+\s+image\s+(\d+)\s+(\d+)\s+\S+\s+(\d+)\s+(\d+)\s+\S+\s+\S+\s+(\d+)\s)");
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        ImageFacts facts;
        facts.page = std::stoi(m[1]);
        facts.width = std::stoi(m[2]);
        facts.height = std::stoi(m[3]);
        facts.samples = std::stoi(m[4]);
        facts.bits = std::stoi(m[5]);
        facts.object = std::stoi(m[6]);
        const std::string dictionary =
            Shell("qpdf --show-object=" + std::to_string(facts.object) + " " + Quoted(pdf)).output;
        if (dictionary.find("/CCITTFaxDecode") != std::string::npos)
            facts.compression = std::regex_search(dictionary, std::regex(R"(/K -\d)")) ? 4 : 3;
        else if (dictionary.find("/DCTDecode") != std::string::npos)
            facts.compression = 6;
        else if (dictionary.find("/LZWDecode") != std::string::npos)
            facts.compression = 5;
        else if (dictionary.find("/FlateDecode") != std::string::npos)
            facts.compression = 50013;
        else
            facts.compression = 1;
        images.push_back(facts);
    }
    return images;
}

// The example's listing of pdf holds each image's page with the tags poppler and qpdf give,
// and the page 1 bytes it copied are the stored bytes of the first image.
void ExpectListing(const std::string& pdf, const std::vector<ImageFacts>& images, const std::string& out,
                   const std::string& copy) {
    EXPECT_NE(out.find("\nProducer: "), std::string::npos) << out;
    EXPECT_NE(out.find("\npages: " + std::to_string(images.size()) + "\n"), std::string::npos) << out;
    for (const ImageFacts& image : images) {
        const std::string head = "page " + std::to_string(image.page) + ":\n";
        const size_t start = out.find(head);
        ASSERT_NE(start, std::string::npos) << out;
        const size_t end = out.find("\npage ", start + head.size());
        const std::string tags = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        auto expectTag = [&](const std::string& line) {
            EXPECT_NE(tags.find("\n  " + line + "\n"), std::string::npos) << line << " in " << tags;
        };
        expectTag("256 LONG[1] " + std::to_string(image.width));
        expectTag("257 LONG[1] " + std::to_string(image.height));
        expectTag("258 LONG[1] " + std::to_string(image.bits));
        expectTag("277 LONG[1] " + std::to_string(image.samples));
        expectTag("259 LONG[1] " + std::to_string(image.compression));
    }
    const std::string stored =
        Shell("qpdf --show-object=" + std::to_string(images[0].object) + " --raw-stream-data " + Quoted(pdf)).output;
    const std::string copied = ReadText(copy);
    EXPECT_EQ(copied.size(), stored.size());
    EXPECT_TRUE(copied == stored) << "page 1's bytes differ from the file's image stream";
    EXPECT_NE(out.find("  " + std::to_string(stored.size()) + " image bytes written to " + copy), std::string::npos)
        << out;
}

// A file of another producer, read by the example: every page with its tags, and page 1's
// stored image bytes exactly as the file holds them. img2pdf carries JPEG, PNG and Group 4 TIFF
// data into the PDF as they are.
TEST(Example, ListsThePagesOfAPdfAndCopiesTheFirstImage) {
    TempDir dir;
    Result made = Shell("cd " + Quoted(dir.path()) +
                        " && convert -size 40x30 gradient: -colorspace gray a.jpg"
                        " && convert -size 16x12 gradient:red-blue -depth 8 -define png:color-type=2 b.png"
                        " && convert -size 64x48 pattern:checkerboard -monochrome -compress group4 c.tif"
                        " && img2pdf --title 'Three pages' a.jpg b.png c.tif -o in.pdf");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string pdf = dir.file("in.pdf");
    const std::vector<ImageFacts> images = ImagesOf(pdf);
    ASSERT_EQ(images.size(), 3u);

    Result listed = Shell(Quoted(kPages) + " " + Quoted(pdf) + " " + Quoted(dir.file("page1.bin")));
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("Title: Three pages\n"), std::string::npos) << listed.output;
    ExpectListing(pdf, images, listed.output, dir.file("page1.bin"));
    EXPECT_TRUE(ReadText(dir.file("page1.bin")) == ReadText(dir.file("a.jpg"))) << "the JPEG data is not the input's";
}

// The same for the five pages zampdf demo writes through the driver (CCITT G4, gray and RGB
// JPEG, an 8-bit palette in Flate, a turned page): the driver reads back what it wrote.
TEST(Example, ListsThePagesOfAFileTheDriverWrote) {
    TempDir dir;
    Result demo = Shell(Quoted(ZAMPDF_PROGRAM) + " demo " + Quoted(dir.path()));
    ASSERT_EQ(demo.status, 0) << demo.output;
    const std::string pdf = dir.file("demo.pdf");
    const std::vector<ImageFacts> images = ImagesOf(pdf);
    ASSERT_GE(images.size(), 5u);
    Result listed = Shell(Quoted(kPages) + " " + Quoted(pdf) + " " + Quoted(dir.file("page1.bin")));
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_NE(listed.output.find("Title: zampdf demo\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("\n  320 SHORT[768] "), std::string::npos) << "the palette page's colour map";
    ExpectListing(pdf, images, listed.output, dir.file("page1.bin"));
}

// A page whose image the driver does not read (a CMYK JPEG renamed into DeviceN, the same length
// so that the offsets hold) is named with the driver's code; the pages around it are listed all
// the same.
TEST(Example, NamesAPageItCannotReadAndListsTheOthers) {
    TempDir dir;
    Result made = Shell("cd " + Quoted(dir.path()) +
                        " && convert -size 40x30 gradient: -colorspace gray a.jpg"
                        " && convert -size 20x20 xc:blue -colorspace CMYK cmyk.jpg"
                        " && convert -size 64x48 pattern:checkerboard -monochrome -compress group4 c.tif"
                        " && img2pdf a.jpg cmyk.jpg c.tif -o mixed.pdf"
                        " && perl -pi -e 's{/DeviceCMYK}{/DeviceN   }' mixed.pdf");
    ASSERT_EQ(made.status, 0) << made.output;
    Result listed = Shell(Quoted(kPages) + " " + Quoted(dir.file("mixed.pdf")));
    EXPECT_EQ(listed.status, 2) << listed.output;
    EXPECT_NE(listed.output.find("pages: cannot open page 2 (-4457)\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("page 1:\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("page 3:\n  "), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find("page 2:\n"), std::string::npos) << listed.output;
}

}  // namespace
}  // namespace install
