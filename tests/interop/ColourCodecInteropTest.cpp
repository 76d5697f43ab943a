// CMYK, 16-bit, JPEG 2000 and wrapped-codec pages other producers wrote, read through the driver:
// every page's tags (samples, bits, photometric, compression, the byte order of 16-bit samples,
// DotRange of an inverting /Decode) and its delivered bytes, against the image object as qpdf
// shows it: its stored data where the driver keeps the compression, its decoded data where there
// is none, and for a codec behind a text encoding or Flate the codec's own file.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "InteropSupport.h"
#include "zampdf.h"

namespace interop {
namespace {

struct DriverPage {
    int32_t result = 0;
    int32_t width = 0, height = 0, bits = 0, compression = 0, photometric = 0, samples = 0, byteOrder = 0;
    std::vector<int32_t> dotRange;
    std::string data;
    int32_t readError = 0;
};

// Every page of the file in the first-image mode, read in pieces of seeded sizes.
std::vector<DriverPage> ReadWithDriver(const std::string& pdf, int32_t* openResult) {
    std::vector<DriverPage> pages;
    for (const DeliveredPage& delivered :
         ReadThroughDriver(pdf, ZAMPDF_IMAGE_MODE_FIRST,
                           {ZAMPDF_TAG_WIDTH, ZAMPDF_TAG_HEIGHT, ZAMPDF_TAG_BITS_PER_SAMPLE, ZAMPDF_TAG_COMPRESSION,
                            ZAMPDF_TAG_PHOTOMETRIC, ZAMPDF_TAG_SAMPLES_PER_PIXEL, ZAMPDF_TAG_BYTE_ORDER},
                           11, 65536, openResult)) {
        DriverPage page;
        page.result = delivered.result;
        if (delivered.result == 0) {
            page.width = delivered.tags.at(ZAMPDF_TAG_WIDTH);
            page.height = delivered.tags.at(ZAMPDF_TAG_HEIGHT);
            page.bits = delivered.tags.at(ZAMPDF_TAG_BITS_PER_SAMPLE);
            page.compression = delivered.tags.at(ZAMPDF_TAG_COMPRESSION);
            page.photometric = delivered.tags.at(ZAMPDF_TAG_PHOTOMETRIC);
            page.samples = delivered.tags.at(ZAMPDF_TAG_SAMPLES_PER_PIXEL);
            page.byteOrder = delivered.tags.at(ZAMPDF_TAG_BYTE_ORDER);
        }
        page.dotRange = delivered.dotRange;
        page.data = delivered.data;
        page.readError = delivered.readError;
        pages.push_back(page);
    }
    return pages;
}

// The object number of each page's first image as qpdf lists them, and that object shown.
struct QpdfImage {
    int32_t object = 0;
    std::string dictionary;
};
std::vector<QpdfImage> QpdfFirstImages(const std::string& pdf) {
    std::vector<QpdfImage> images;
    const RunResult run = RunCommand("qpdf --show-pages --with-images " + Quote(pdf));
    const std::regex pageLine("^page [0-9]+:"), imageLine("^ +/[^:]+: ([0-9]+) 0 R");
    std::istringstream lines(run.out);
    std::string line;
    bool wanted = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, pageLine)) {
            wanted = true;
        } else if (wanted && std::regex_search(line, match, imageLine)) {
            QpdfImage image;
            image.object = std::stoi(match[1]);
            image.dictionary = RunCommand("qpdf --show-object=" + std::to_string(image.object) + " " + Quote(pdf)).out;
            images.push_back(image);
            wanted = false;
        }
    }
    return images;
}

int32_t DictionaryNumber(const std::string& dictionary, const std::string& key) {
    std::smatch match;
    if (!std::regex_search(dictionary, match, std::regex(key + " ([0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

// Where the expected bytes come from.
enum class Expected {
    kStored,    // qpdf --raw-stream-data: the driver keeps the stream's only filter
    kDecoded,   // qpdf --filtered-stream-data: the stream has no compression
    kCodecFile  // the codec's own file, which the producer wrapped in other filters
};

struct Case {
    const char* name;
    // Shell lines run in the scratch folder; the last makes out.pdf. IN names the source
    // picture written for the case (in.ppm or in.pgm, of 16-bit samples where bits is 16).
    const char* commands;
    int channels;
    int32_t samples;
    int32_t bits;
    int32_t photometric;
    int32_t compression;
    Expected expected;
    const char* codecFile;  // for kCodecFile
};

// Rewrites the first image of out.pdf: its stored data (the codec's file) put behind the filters
// given, in front of the one it has.
const char* const kWrapScript = R"(
import base64, binascii, sys, zlib
import pikepdf
pdf, codec, outer, result = sys.argv[1:5]
data = open(codec, 'rb').read()
with pikepdf.open(pdf) as document:
    image = next(iter(document.pages[0].images.values()))
    inner = image.Filter
    encoded = data
    for name in reversed(outer.split(',')):
        if name == 'FlateDecode':
            encoded = zlib.compress(encoded)
        elif name == 'ASCIIHexDecode':
            encoded = binascii.hexlify(encoded) + b'>'
        elif name == 'ASCII85Decode':
            encoded = base64.a85encode(encoded, wrapcol=72) + b'~>'
        else:
            raise SystemExit('unknown filter ' + name)
    filters = [pikepdf.Name('/' + name) for name in outer.split(',')] + [inner]
    image.write(encoded, filter=pikepdf.Array(filters))
    document.save(result)
)";

// Rewrites the first image of the file with its data decoded and no filter.
const char* const kDecodeScript = R"(
import sys
import pikepdf
with pikepdf.open(sys.argv[1]) as document:
    image = next(iter(document.pages[0].images.values()))
    image.write(image.read_bytes())
    if '/DecodeParms' in image:
        del image['/DecodeParms']
    document.save(sys.argv[2], compress_streams=False)
)";

const Case kCases[] = {
    {"cmyk-jpeg-img2pdf", "convert in.ppm -colorspace CMYK -quality 90 cmyk.jpg && img2pdf cmyk.jpg -o out.pdf", 3, 4,
     8, ZAMPDF_PHOTOMETRIC_SEPARATED, ZAMPDF_COMPRESSION_JPEG, Expected::kStored, nullptr},
    {"cmyk-flate-imagemagick", "convert in.ppm -colorspace CMYK -compress Zip out.pdf", 3, 4, 8,
     ZAMPDF_PHOTOMETRIC_SEPARATED, ZAMPDF_COMPRESSION_FLATE, Expected::kStored, nullptr},
    {"cmyk-none-imagemagick", "convert in.ppm -colorspace CMYK -compress None out.pdf", 3, 4, 8,
     ZAMPDF_PHOTOMETRIC_SEPARATED, ZAMPDF_COMPRESSION_NONE, Expected::kDecoded, nullptr},
    {"gray16-png-img2pdf", "convert in.pgm gray16.png && img2pdf gray16.png -o out.pdf", 1, 1, 16,
     ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO, ZAMPDF_COMPRESSION_FLATE, Expected::kStored, nullptr},
    {"rgb16-png-img2pdf", "convert in.ppm rgb16.png && img2pdf rgb16.png -o out.pdf", 3, 3, 16,
     ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_COMPRESSION_FLATE, Expected::kStored, nullptr},
    {"gray16-uncompressed-pikepdf",
     "convert in.pgm gray16.png && img2pdf gray16.png -o plain.pdf && DECODE plain.pdf out.pdf",
     1, 1, 16, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO, ZAMPDF_COMPRESSION_NONE, Expected::kDecoded, nullptr},
    {"rgb16-uncompressed-pikepdf",
     "convert in.ppm rgb16.png && img2pdf rgb16.png -o plain.pdf && DECODE plain.pdf out.pdf",
     3, 3, 16, ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_COMPRESSION_NONE, Expected::kDecoded, nullptr},
    {"gray-jpeg-behind-flate",
     "convert in.pgm -quality 85 gray.jpg && img2pdf gray.jpg -o plain.pdf && "
     "WRAP plain.pdf gray.jpg FlateDecode out.pdf",
     1, 1, 8, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO, ZAMPDF_COMPRESSION_JPEG, Expected::kCodecFile, "gray.jpg"},
    {"rgb-jpeg-behind-ascii85-flate",
     "convert in.ppm -quality 85 rgb.jpg && img2pdf rgb.jpg -o plain.pdf && "
     "WRAP plain.pdf rgb.jpg ASCII85Decode,FlateDecode out.pdf",
     3, 3, 8, ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_COMPRESSION_JPEG, Expected::kCodecFile, "rgb.jpg"},
    {"cmyk-jpeg-behind-asciihex",
     "convert in.ppm -colorspace CMYK -quality 85 cmyk.jpg && img2pdf cmyk.jpg -o plain.pdf && "
     "WRAP plain.pdf cmyk.jpg ASCIIHexDecode out.pdf",
     3, 4, 8, ZAMPDF_PHOTOMETRIC_SEPARATED, ZAMPDF_COMPRESSION_JPEG, Expected::kCodecFile, "cmyk.jpg"},
    {"jpx-img2pdf", "opj_compress -i in.ppm -o rgb.jp2 >/dev/null && img2pdf rgb.jp2 -o out.pdf", 3, 3, 8,
     ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_COMPRESSION_JPX, Expected::kStored, nullptr},
    {"jpx-gray-img2pdf", "opj_compress -i in.pgm -o gray.jp2 >/dev/null && img2pdf gray.jp2 -o out.pdf", 1, 1, 8,
     ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO, ZAMPDF_COMPRESSION_JPX, Expected::kStored, nullptr},
    {"jpx-behind-flate",
     "opj_compress -i in.ppm -o rgb.jp2 >/dev/null && img2pdf rgb.jp2 -o plain.pdf && "
     "WRAP plain.pdf rgb.jp2 FlateDecode out.pdf",
     3, 3, 8, ZAMPDF_PHOTOMETRIC_RGB, ZAMPDF_COMPRESSION_JPX, Expected::kCodecFile, "rgb.jp2"},
};

class ColourCodecInterop : public ::testing::TestWithParam<Case> {};

TEST_P(ColourCodecInterop, DeliversTheCodecDataWithItsTags) {
    REQUIRE_TOOLS("convert", "img2pdf", "qpdf", "opj_compress", "python3:pikepdf");
    const Case& c = GetParam();
    ScratchDir scratch;
    const std::string source = scratch.file(c.channels == 1 ? "in.pgm" : "in.ppm");
    if (c.bits == 16) {
        WriteDeepPnm(source, 61, 43, c.channels);
    } else {
        WritePnm(source, Pattern(61, 43, c.channels, 5));
    }
    std::string commands = c.commands;
    const std::pair<std::string, const char*> scripts[] = {{"WRAP", kWrapScript}, {"DECODE", kDecodeScript}};
    for (const auto& script : scripts) {
        const std::string line = "/usr/bin/python3 -c " + Quote(script.second);
        for (size_t at = commands.find(script.first); at != std::string::npos;
             at = commands.find(script.first, at + line.size())) {
            commands.replace(at, script.first.size(), line);
        }
    }
    const RunResult made = RunCommand("cd " + Quote(scratch.path()) + " && " + commands);
    ASSERT_EQ(made.exitCode, 0) << commands << "\n" << made.err;
    const std::string pdf = scratch.file("out.pdf");

    const std::vector<QpdfImage> images = QpdfFirstImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    const QpdfImage& image = images[0];
    int32_t opened = 0;
    const std::vector<DriverPage> pages = ReadWithDriver(pdf, &opened);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(pages.size(), 1u);
    const DriverPage& page = pages[0];
    ASSERT_EQ(page.result, 0) << image.dictionary;
    EXPECT_EQ(page.readError, ZAMPDF_ERR_NO_DATA);

    EXPECT_EQ(page.width, DictionaryNumber(image.dictionary, "/Width"));
    EXPECT_EQ(page.height, DictionaryNumber(image.dictionary, "/Height"));
    EXPECT_EQ(page.bits, DictionaryNumber(image.dictionary, "/BitsPerComponent"));
    EXPECT_EQ(page.bits, c.bits);
    EXPECT_EQ(page.samples, c.samples);
    EXPECT_EQ(page.compression, c.compression);
    // Samples of 16 bits are told to come most significant byte first; others have no tag.
    EXPECT_EQ(page.byteOrder, c.bits == 16 ? ZAMPDF_BYTE_ORDER_MM : -1);
    // CMYK with an inverting /Decode (img2pdf writes one for Adobe's CMYK JPEGs) keeps its
    // samples and tells the inversion by DotRange; the photometric stays separated.
    EXPECT_EQ(page.photometric, c.photometric);
    const bool inverted = std::regex_search(image.dictionary, std::regex("/Decode \\[ *1 +0 "));
    if (c.photometric == ZAMPDF_PHOTOMETRIC_SEPARATED && inverted) {
        EXPECT_EQ(page.dotRange, std::vector<int32_t>({255, 0, 255, 0, 255, 0, 255, 0}));
    } else {
        EXPECT_TRUE(page.dotRange.empty());
    }

    std::string expected;
    const std::string object = std::to_string(image.object);
    switch (c.expected) {
        case Expected::kStored:
            expected = RunCommand("qpdf --show-object=" + object + " --raw-stream-data " + Quote(pdf)).out;
            break;
        case Expected::kDecoded:
            expected = RunCommand("qpdf --show-object=" + object + " --filtered-stream-data " + Quote(pdf)).out;
            break;
        case Expected::kCodecFile: {
            const std::vector<uint8_t> file = ReadBytes(scratch.file(c.codecFile));
            expected.assign(file.begin(), file.end());
            // The file is wrapped: what qpdf stores is not the codec's file.
            EXPECT_NE(RunCommand("qpdf --show-object=" + object + " --raw-stream-data " + Quote(pdf)).out, expected);
            break;
        }
    }
    ASSERT_FALSE(expected.empty());
    // The uncompressed and 16-bit cases: the data is rows of width * samples * bits / 8 bytes.
    if (c.compression == ZAMPDF_COMPRESSION_NONE) {
        EXPECT_EQ(expected.size(), static_cast<size_t>(page.width) * page.height * c.samples * c.bits / 8);
    }
    EXPECT_EQ(page.data.size(), expected.size());
    EXPECT_TRUE(page.data == expected) << "delivered bytes differ from the codec data";
}

// Replaces the first image's data of a file by a JPEG 2000 file (a JP2 file or a raw codestream)
// and leaves out /ColorSpace and /BitsPerComponent, which such an image may leave to its data.
const char* const kStripScript = R"(
import sys
import pikepdf
pdf, codec, result = sys.argv[1:4]
with pikepdf.open(pdf) as document:
    image = next(iter(document.pages[0].images.values()))
    image.write(open(codec, 'rb').read(), filter=pikepdf.Name('/JPXDecode'))
    for key in ('/ColorSpace', '/BitsPerComponent', '/DecodeParms'):
        if key in image:
            del image[key]
    document.save(result)
)";

// JPEG 2000 files of opj_compress embedded without /ColorSpace and /BitsPerComponent: the
// samples and bits are those opj_dump finds in the same file (and the source picture had), the
// photometric follows from them, and the delivered bytes are the file's.
TEST(ColourCodecJpx, ImagesWithoutColourSpaceOrBitsAreDescribedByTheirData) {
    REQUIRE_TOOLS("convert", "img2pdf", "opj_compress", "opj_dump", "python3:pikepdf");
    const struct {
        const char* name;
        int channels;
        int bits;
        const char* codec;
    } cases[] = {
        {"rgb-jp2", 3, 8, "in.jp2"},
        {"gray-jp2", 1, 8, "in.jp2"},
        {"gray16-jp2", 1, 16, "in.jp2"},
        {"rgb-codestream", 3, 8, "in.j2k"},
        {"gray16-codestream", 1, 16, "in.j2k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        // opj_compress reads 16-bit samples from a PNM file as ImageMagick lays it out.
        const std::string source = scratch.file(c.channels == 1 ? "in.pgm" : "in.ppm");
        const std::string picture = scratch.file(c.channels == 1 ? "eight.pgm" : "eight.ppm");
        WritePnm(c.bits == 16 ? picture : source, Pattern(61, 43, c.channels, 7));
        if (c.bits == 16) {
            ASSERT_EQ(RunCommand("convert " + Quote(picture) + " -depth 16 " + Quote(source)).exitCode, 0);
        }
        // The page img2pdf makes from an 8-bit picture of the size, its image then replaced.
        WritePnm(scratch.file("base.pgm"), Pattern(61, 43, 1, 3));
        const std::string commands = "opj_compress -i base.pgm -o base.jp2 >/dev/null && opj_compress -i " +
                                     Quote(source) + " -o " + c.codec + " >/dev/null && img2pdf base.jp2 -o base.pdf && " +
                                     "/usr/bin/python3 -c " + Quote(kStripScript) + " base.pdf " + c.codec + " out.pdf";
        const RunResult made = RunCommand("cd " + Quote(scratch.path()) + " && " + commands);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string pdf = scratch.file("out.pdf");
        const std::string dictionary = RunCommand("qpdf --qdf " + Quote(pdf) + " - | grep -a JPXDecode").out;
        ASSERT_NE(dictionary, "");
        ASSERT_EQ(dictionary.find("/BitsPerComponent"), std::string::npos) << dictionary;
        ASSERT_EQ(dictionary.find("/ColorSpace"), std::string::npos) << dictionary;

        const std::string dump = RunCommand("opj_dump -i " + Quote(scratch.file(c.codec)) + " 2>/dev/null").out;
        std::smatch components;
        ASSERT_TRUE(std::regex_search(dump, components, std::regex("numcomps=(\\d+)"))) << dump;
        std::smatch precision;
        ASSERT_TRUE(std::regex_search(dump, precision, std::regex("prec=(\\d+)"))) << dump;
        EXPECT_EQ(std::stoi(components[1]), c.channels);
        EXPECT_EQ(std::stoi(precision[1]), c.bits);

        int32_t opened = 0;
        const std::vector<DriverPage> pages = ReadWithDriver(pdf, &opened);
        ASSERT_EQ(opened, 0);
        ASSERT_EQ(pages.size(), 1u);
        const DriverPage& page = pages[0];
        ASSERT_EQ(page.result, 0);
        EXPECT_EQ(page.samples, std::stoi(components[1]));
        EXPECT_EQ(page.bits, std::stoi(precision[1]));
        EXPECT_EQ(page.compression, ZAMPDF_COMPRESSION_JPX);
        EXPECT_EQ(page.photometric, c.channels == 1 ? ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO : ZAMPDF_PHOTOMETRIC_RGB);
        const std::vector<uint8_t> file = ReadBytes(scratch.file(c.codec));
        EXPECT_TRUE(page.data == std::string(file.begin(), file.end())) << "delivered bytes differ from the codec file";
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, ColourCodecInterop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace interop
