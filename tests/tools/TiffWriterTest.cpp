// One-strip TIFF files written through libtiff: every tag given comes back as it was given, the
// strip's pieces come back as one strip byte for byte, and the file lies as extract's readers
// expect it: the header, the strip from byte 8, the directory after it on a word boundary.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "tools/zampdf/output/TiffWriter.h"

namespace zampdf {
namespace {

// A file in memory, written at any offset.
class MemoryDestination : public TiffDestination {
public:
    // A write that would end beyond failAt is refused whole and leaves the bytes as they were; one
    // ending exactly there succeeds. Any gap before the offset is filled with zeros, and earlier
    // bytes can be overwritten, so writes need not arrive in order.
    Status writeAt(uint64_t offset, const uint8_t* data, size_t size) override {
        if (failAt != 0 && offset + size > failAt) return Status::inputError("the disk is full");
        if (bytes.size() < offset + size) bytes.resize(offset + size, 0);
        std::memcpy(bytes.data() + offset, data, size);
        return Status::success();
    }
    std::vector<uint8_t> bytes;
    uint64_t failAt = 0;  // 0: never
};

// Reads four bytes, lowest first; the caller must make sure they exist. The top byte is widened to
// uint32_t before the shift because as an int a value of 0x80 or more would run into the sign bit.
uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

// TIFFGetField takes untyped variable arguments and writes through the pointer with the tag's own
// width. The tags listed here need a uint32_t and the others asked for in this file a uint16_t, so
// a new 32-bit tag has to join the list. A tag that is not set fails the expectation and yields 0.
uint32_t TagValue(TIFF* tiff, ttag_t tag) {
    uint32_t value = 0;
    if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH || tag == TIFFTAG_ROWSPERSTRIP ||
        tag == TIFFTAG_GROUP3OPTIONS) {
        EXPECT_EQ(TIFFGetField(tiff, tag, &value), 1) << tag;
        return value;
    }
    uint16_t shortValue = 0;
    EXPECT_EQ(TIFFGetField(tiff, tag, &shortValue), 1) << tag;
    return shortValue;
}

// Writes each image into memory, checks the layout of the raw bytes, then lets libtiff open a copy
// on disk and compares the tags and the strip with what was given.
TEST(TiffWriter, TagsAndStripComeBackAsGiven) {
    struct Case {
        const char* what;
        TiffImage image;
    };
    auto image = [](uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t compression,
                    uint16_t photometric) {
        TiffImage t;
        t.width = width;
        t.height = height;
        t.bitsPerSample = bits;
        t.samplesPerPixel = samples;
        t.compression = compression;
        t.photometric = photometric;
        t.orientation = ORIENTATION_TOPLEFT;
        t.resolution = 300;
        return t;
    };
    // The lines after the table change cases by index, so their order matters. The width of 70000
    // is deliberate in its effect: it does not fit in 16 bits, so a width cut to a short would not
    // come back.
    std::vector<Case> cases = {
        {"Group 4", image(1728, 2200, 1, 1, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE)},
        {"Group 3 with its options", image(1728, 1100, 1, 1, COMPRESSION_CCITTFAX3, PHOTOMETRIC_MINISWHITE)},
        {"LZW with horizontal differencing", image(70000, 3, 8, 1, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK)},
        {"Deflate RGB", image(90, 70, 8, 3, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB)},
        {"uncompressed, turned", image(5, 3, 8, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK)},
        {"palette of 4 bits", image(16, 2, 4, 1, COMPRESSION_NONE, PHOTOMETRIC_PALETTE)},
        {"palette of 8 bits", image(16, 2, 8, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_PALETTE)},
    };
    cases[1].image.t4Options = GROUP3OPT_FILLBITS;
    cases[2].image.predictor = PREDICTOR_HORIZONTAL;
    cases[4].image.orientation = ORIENTATION_RIGHTTOP;
    cases[4].image.resolution = 72;
    for (Case* c : {&cases[5], &cases[6]}) {
        const size_t entries = size_t(1) << c->image.bitsPerSample;
        // Gives 48 values for 4 bits and 768 for 8 bits, wrapping at 65536: value 300 is 77100 -
        // 65536 = 11564. The three planes differ from each other, so exchanged planes would be
        // noticed.
        for (size_t i = 0; i < 3 * entries; ++i) c->image.colorMap.push_back(static_cast<uint16_t>(i * 257 % 65536));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd strip length in pieces of odd sizes: the directory goes on the word after it.
        std::vector<uint8_t> strip(1001);
        // The bytes are arbitrary and not valid data for the compressions named in the tags. That
        // is enough because the strip is handed over ready-made and read back raw, without
        // decoding.
        for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i * 131 + 7);
        MemoryDestination destination;
        {
            // The inner scope ends the writer's life before the bytes are examined, while the
            // destination it refers to lives on.
            TiffWriter writer(destination);
            ASSERT_TRUE(writer.open(c.image, "x.tif").ok());
            // 1001 bytes in steps of 333 make three full pieces and a last one of 2.
            for (size_t at = 0; at < strip.size(); at += 333) {
                const size_t piece = std::min<size_t>(333, strip.size() - at);
                ASSERT_TRUE(writer.appendStrip(strip.data() + at, piece).ok());
            }
            Status status = writer.finish();
            ASSERT_TRUE(status.ok()) << status.message();
        }
        const std::vector<uint8_t>& file = destination.bytes;
        // A fatal check, because the ranges below would run past the end of a shorter file.
        ASSERT_GT(file.size(), 8 + strip.size());
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 4), (std::vector<uint8_t>{'I', 'I', 42, 0}));
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 8, file.begin() + 8 + strip.size()), strip);
        // The strip ends at 8 + 1001 = 1009, an odd offset, so the directory moves up one byte to
        // 1010. The header holds that offset in its bytes 4 to 7.
        EXPECT_EQ(Little32(file, 4), 8 + strip.size() + 1) << "the directory right after the strip, on a word";

        testing::TempDir dir;
        const std::string path = dir.file("x.tif");
        testing::WriteFile(path, file);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        const TiffImage& t = c.image;
        EXPECT_EQ(TagValue(tiff, TIFFTAG_IMAGEWIDTH), t.width);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_IMAGELENGTH), t.height);
        // As many rows per strip as the image has rows is what makes the file a single strip.
        EXPECT_EQ(TagValue(tiff, TIFFTAG_ROWSPERSTRIP), t.height);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_BITSPERSAMPLE), t.bitsPerSample);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_SAMPLESPERPIXEL), t.samplesPerPixel);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_COMPRESSION), t.compression);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_PHOTOMETRIC), t.photometric);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_PLANARCONFIG), PLANARCONFIG_CONTIG);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_ORIENTATION), t.orientation);
        EXPECT_EQ(TagValue(tiff, TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        float x = 0, y = 0;
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x), 1);
        EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y), 1);
        // Exact comparison of floats works here because 300 and 72 are whole numbers that a float
        // holds without rounding.
        EXPECT_EQ(x, static_cast<float>(t.resolution));
        EXPECT_EQ(y, static_cast<float>(t.resolution));
        if (t.t4Options) {
            EXPECT_EQ(TagValue(tiff, TIFFTAG_GROUP3OPTIONS), t.t4Options);
        }
        // libtiff knows the predictor tag through its LZW and Deflate codecs, so it is asked for
        // with these compressions alone.
        if (t.compression == COMPRESSION_LZW || t.compression == COMPRESSION_ADOBE_DEFLATE) {
            // Written only for horizontal differencing.
            uint16_t predictor = 0;
            const bool hasPredictor = TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor) == 1;
            EXPECT_EQ(hasPredictor, t.predictor != PREDICTOR_NONE);
            if (hasPredictor) {
                EXPECT_EQ(predictor, t.predictor);
            }
        }
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        const bool hasMap = TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 1;
        EXPECT_EQ(hasMap, !t.colorMap.empty());
        if (hasMap && !t.colorMap.empty()) {
            const size_t entries = size_t(1) << t.bitsPerSample;
            // The three pointers lead into memory owned by the open TIFF, so the values are copied
            // before it moves on or closes. Joined as red, green, blue they have the layout of
            // colorMap.
            std::vector<uint16_t> back(red, red + entries);
            back.insert(back.end(), green, green + entries);
            back.insert(back.end(), blue, blue + entries);
            EXPECT_EQ(back, t.colorMap);
        }
        EXPECT_EQ(TIFFNumberOfStrips(tiff), 1u);
        // The 16 spare bytes let a strip recorded as too long show up as a larger count instead of
        // being cut to the expected size.
        std::vector<uint8_t> raw(strip.size() + 16);
        EXPECT_EQ(TIFFReadRawStrip(tiff, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
                  static_cast<tmsize_t>(strip.size()));
        raw.resize(strip.size());
        EXPECT_EQ(raw, strip);
        // Returns 0 when no further directory follows the current one.
        EXPECT_EQ(TIFFReadDirectory(tiff), 0) << "one directory";
        TIFFClose(tiff);
    }
}

TEST(TiffWriter, TheDestinationsFailureIsTheOneReported) {
    // A full disk during the strip or the directory is reported in the destination's words, not
    // in libtiff's.
    for (uint64_t failAt : {100u, 8u + 600u}) {
        SCOPED_TRACE(failAt);
        MemoryDestination destination;
        // The strip occupies bytes 8 to 607. A limit of 100 refuses it, while a limit of 608 lets
        // it end exactly there and refuses what is written after it.
        destination.failAt = failAt;
        TiffWriter writer(destination);
        TiffImage image;
        image.width = 10;
        image.height = 60;
        image.bitsPerSample = 8;
        ASSERT_TRUE(writer.open(image, "x.tif").ok());
        const std::vector<uint8_t> strip(600, 0x55);
        Status status = writer.appendStrip(strip.data(), strip.size());
        // Either call may be the one that meets the limit, and finish() runs only if the strip
        // went through, so status holds the first failure.
        if (status.ok()) status = writer.finish();
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.message(), "the disk is full");
    }
}

TEST(TiffWriter, AColourMapOfAnotherSizeIsRefused) {
    MemoryDestination destination;
    TiffWriter writer(destination);
    TiffImage image;
    image.bitsPerSample = 4;
    image.width = image.height = 1;
    image.photometric = PHOTOMETRIC_PALETTE;
    // An image of 4 bits needs 3 * 16 = 48 values, but this map has the 768 of an 8-bit palette.
    // open() has to refuse it before any strip data is given.
    image.colorMap.assign(3 * 256, 0);
    Status status = writer.open(image, "x.tif");
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("x.tif: a colour map of 768 values, not three planes of 16"), std::string::npos)
        << status.message();
}

}  // namespace
}  // namespace zampdf
