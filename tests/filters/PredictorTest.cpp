// The predictor decoder: PNG rows filtered by libpng with each filter type forced (and with its
// own choice per row), TIFF horizontal differences written by libtiff, both taken out of the
// files with zlib; sub-byte TIFF samples by hand; parameters refused; fed and drained in pieces.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "filters/Predictor.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of a picture that is smooth in places and noisy in others, so that every filter type
// has work to do.
Bytes Picture(size_t rowLength, size_t rows, uint32_t seed) {
    // The generator is seeded by the caller, so a case that fails gives the same bytes when it is
    // run again.
    std::mt19937 random(seed);
    Bytes data(rowLength * rows);
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < rowLength; ++x) {
            uint8_t smooth = static_cast<uint8_t>(x * 3 + y * 7);
            // Noise comes in runs of five bytes that move five bytes to the left from row to row:
            // in row 0 bytes 0 to 4 are noisy and 5 to 14 smooth, in row 1 bytes 10 to 14 are
            // noisy. The casts keep the low eight bits of both values.
            data[y * rowLength + x] = (x / 5 + y) % 3 == 0 ? static_cast<uint8_t>(random()) : smooth;
        }
    }
    return data;
}

Bytes Inflated(const Bytes& compressed, size_t size) {
    // One byte more than expected: with exactly size bytes of room, data that is too long could
    // only show as a zlib error. Here one byte too many inflates and shows in the length, and data
    // longer still fails the check on Z_OK.
    Bytes out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
    out.resize(length);
    return out;
}

// --- libpng: the filtered rows of an image, as the IDAT chunks hold them ---------------------

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    // libpng hands over the file in many small writes, so each is appended; the pointer is the
    // vector given to png_set_write_fn.
    out->insert(out->end(), data, data + length);
}

// Writes the image as a PNG file in memory, then walks its chunks and inflates the IDAT data. The
// result is what a PDF stream with a PNG predictor holds: for each row one filter type byte, then
// the filtered bytes of the row.
Bytes PngFilteredRows(const Bytes& pixels, int width, int height, int bitDepth, int colorType, int filters) {
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where setjmp then gives a value other
    // than 0. The jump target has to be set before the calls below, which may all fail that way.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng failed";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, AppendToVector, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The filters are a set of flags: a single one forces that type, several let libpng choose for
    // each row. They have to be set before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    size_t rowLength = pixels.size() / height;
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(&pixels[y * rowLength]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);

    Bytes idat;
    // The chunks start after the 8 bytes of the signature. Each has a 4-byte length, a 4-byte
    // type, its data and a 4-byte checksum, 12 bytes beside the data: the IHDR chunk at 8 with 13
    // bytes of data puts the next chunk at 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        // The length is stored big-endian. The bytes are widened to uint32_t first, as a top byte
        // shifted as an int could reach the sign bit.
        uint32_t length = (uint32_t(file[at]) << 24) | (uint32_t(file[at + 1]) << 16) | (uint32_t(file[at + 2]) << 8) |
                          file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            // The IDAT chunks of a file are cuts of one zlib stream, not streams of their own, so
            // they are joined before anything is inflated.
            idat.insert(idat.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    return Inflated(idat, (rowLength + 1) * height);
}

// Our decoder over the data, fed in pieces of inputPiece bytes and drained into outputs of
// outputPiece bytes.
Bytes Decode(Predictor& predictor, const Bytes& data, size_t inputPiece, size_t outputPiece, int32_t* result) {
    Bytes out;
    // outputPiece has to be above 0, since the inner loop ends only when a call leaves room.
    // inputPiece may be 0 only for empty data, or the outer loop would not advance.
    Bytes space(outputPiece);
    *result = 0;
    size_t at = 0;
    // The body runs once even for empty data, which lets a test collect output the predictor still
    // holds from an earlier call.
    do {
        size_t piece = std::min(inputPiece, data.size() - at);
        const uint8_t* input = data.data() + at;
        size_t inputLeft = piece;
        // Drain until the piece is used and no output is left waiting.
        for (;;) {
            // Each call gets the whole space again. The decoder moves output forward and lowers
            // outputLeft, so the bytes from the start of space up to output are those of this
            // call.
            uint8_t* output = space.data();
            size_t outputLeft = space.size();
            *result = predictor.decode(input, inputLeft, output, outputLeft);
            // Appended before the result is looked at, so rows decoded ahead of an error are
            // returned together with the error.
            out.insert(out.end(), space.data(), output);
            if (*result) return out;
            // A full output may mean that more is waiting, even with the input used up, so only
            // room left over proves the predictor drained. When the last byte fills the output
            // exactly, one more call with no input follows.
            if (inputLeft == 0 && outputLeft != 0) break;
        }
        at += piece;
    } while (at < data.size());
    return out;
}

struct PngKind {
    const char* name;
    int colorType;
    // Samples per pixel, which has to agree with colorType: libpng is told the colour type, the
    // predictor this count.
    int colors;
    int bitDepth;
};

// From pixels smaller than a byte up to 8 bytes (rgba16: 4 samples of 2 bytes), because Sub,
// Average and Paeth look back by a whole pixel, or by one byte where pixels are smaller than that.
const PngKind kPngKinds[] = {
    {"gray1", PNG_COLOR_TYPE_GRAY, 1, 1},        {"gray2", PNG_COLOR_TYPE_GRAY, 1, 2},
    {"gray4", PNG_COLOR_TYPE_GRAY, 1, 4},        {"gray8", PNG_COLOR_TYPE_GRAY, 1, 8},
    {"gray16", PNG_COLOR_TYPE_GRAY, 1, 16},      {"grayalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 2, 8},
    {"grayalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 2, 16}, {"rgb8", PNG_COLOR_TYPE_RGB, 3, 8},
    {"rgb16", PNG_COLOR_TYPE_RGB, 3, 16},        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 4, 8},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 4, 16},
};

const struct {
    const char* name;
    int filters;
} kPngFilters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},     {"up", PNG_FILTER_UP},
                   {"average", PNG_FILTER_AVG}, {"paeth", PNG_FILTER_PAETH}, {"all", PNG_ALL_FILTERS}};

TEST(Predictor, PngRowsFilteredByLibpng) {
    for (const PngKind& kind : kPngKinds) {
        for (int width : {1, 3, 17, 61}) {
            // Rounded up to whole bytes: 17 pixels of gray2 are 34 bits and take 5 bytes. Picture
            // fills the unused bits of the last byte too, and the comparison below includes them.
            const size_t rowLength = (size_t(width) * kind.colors * kind.bitDepth + 7) / 8;
            const int height = 9;
            Bytes pixels = Picture(rowLength, height, 42 + width);
            for (const auto& filter : kPngFilters) {
                Bytes filtered = PngFilteredRows(pixels, width, height, kind.bitDepth, kind.colorType, filter.filters);
                ASSERT_EQ(filtered.size(), (rowLength + 1) * height) << kind.name;
                // The predictor value of the file is only a hint: 10 to 15 all read the row bytes.
                for (int32_t value : {10, 12, 15}) {
                    Predictor predictor;
                    ASSERT_EQ(predictor.init(value, kind.colors, kind.bitDepth, width), 0);
                    // The length of a decoded row, without the filter type byte in front of the
                    // encoded one.
                    EXPECT_EQ(predictor.rowLength(), rowLength);
                    int32_t result = 0;
                    // All the input at once and more room than the output needs; the cuts between
                    // calls have a test of their own below.
                    Bytes decoded = Decode(predictor, filtered, filtered.size(), filtered.size() + 64, &result);
                    EXPECT_EQ(result, 0);
                    EXPECT_EQ(decoded, pixels) << kind.name << " width " << width << " " << filter.name;
                    // After a whole number of rows, all handed out, neither input nor output may
                    // be left inside.
                    EXPECT_FALSE(predictor.pending());
                }
            }
        }
    }
}

TEST(Predictor, PiecesOfAnySizeGiveTheSameBytes) {
    const int width = 23;
    // 69 bytes, so an encoded row is 70 with its filter type byte. The input pieces below fall
    // just short of a row, on it and just past it, and the output of 69 is filled exactly by one
    // row. Pieces of one byte part the filter type from its row, and 1000 is more than all 840
    // bytes.
    const size_t rowLength = width * 3;
    Bytes pixels = Picture(rowLength, 12, 7);
    Bytes filtered = PngFilteredRows(pixels, width, 12, 8, PNG_COLOR_TYPE_RGB, PNG_ALL_FILTERS);
    for (size_t inputPiece : {size_t(1), size_t(2), size_t(69), size_t(70), size_t(71), size_t(1000)}) {
        for (size_t outputPiece : {size_t(1), size_t(5), size_t(69), size_t(4096)}) {
            Predictor predictor;
            ASSERT_EQ(predictor.init(11, 3, 8, width), 0);
            int32_t result = 0;
            EXPECT_EQ(Decode(predictor, filtered, inputPiece, outputPiece, &result), pixels)
                << inputPiece << " in, " << outputPiece << " out";
            EXPECT_EQ(result, 0);
        }
    }
}

TEST(Predictor, PartialRowsWaitAndFilterTypesAboveFourFail) {
    const int width = 4;
    Bytes pixels = Picture(width, 3, 1);
    Bytes filtered = PngFilteredRows(pixels, width, 3, 8, PNG_COLOR_TYPE_GRAY, PNG_FILTER_SUB);
    Predictor predictor;
    ASSERT_EQ(predictor.init(10, 1, 8, width), 0);
    // A row and a half: the first row comes out, the half waits.
    Bytes half(filtered.begin(), filtered.begin() + 8);
    int32_t result = 0;
    // An encoded row is 5 bytes here, so the 8 bytes are the first row, then the filter type and
    // two bytes of the second. Those three give no output before the other two arrive.
    Bytes out = Decode(predictor, half, half.size(), 64, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, Bytes(pixels.begin(), pixels.begin() + width));
    EXPECT_TRUE(predictor.pending());
    // A whole row decoded with no room (and no buffer) waits for the next call.
    ASSERT_EQ(predictor.init(10, 1, 8, width), 0);
    // The init above also has to drop the three bytes kept from the half row, or the first two
    // bytes given now would complete that row.
    const uint8_t* input = filtered.data();
    size_t left = width + 1;
    uint8_t* none = nullptr;
    size_t noRoom = 0;
    EXPECT_EQ(predictor.decode(input, left, none, noRoom), 0);
    // The row is taken in although none of it can be written, so pending() covers decoded bytes
    // not yet handed out as well as an unfinished row.
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(predictor.pending());
    out = Decode(predictor, Bytes(), 0, 64, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, Bytes(pixels.begin(), pixels.begin() + width));

    // Filter type 5 is not PNG's: the decoding stops there, and stays stopped.
    Bytes bad = filtered;
    // Byte 5 is the filter type of the second row, as the first takes bytes 0 to 4; the first row
    // therefore still comes out before the error.
    bad[5] = 5;
    ASSERT_EQ(predictor.init(10, 1, 8, width), 0);
    out = Decode(predictor, bad, bad.size(), 64, &result);
    EXPECT_EQ(result, ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(out, Bytes(pixels.begin(), pixels.begin() + width));
    // A good row of filter type 0, which would decode if the predictor had forgotten its error.
    const uint8_t more[] = {0, 1, 2, 3, 4};
    input = more;
    left = sizeof more;
    uint8_t space[16];
    uint8_t* output = space;
    size_t room = sizeof space;
    EXPECT_EQ(predictor.decode(input, left, output, room), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(room, sizeof space);
}

// --- libtiff: horizontal differences of 8 and 16-bit samples ----------------------------------

Bytes TiffDifferences(const Bytes& pixels, int width, int height, int samples, int bits) {
    // mkstemp writes the name it chose over the X characters, so the path has to be an array that
    // can be changed.
    char path[] = "/tmp/zampdf-predictor-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // Only the name is needed from here on; libtiff opens the file itself.
    close(fd);
    // Big-endian, as PDF stores 16-bit samples.
    TIFF* tiff = TIFFOpen(path, "wb");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // The photometric value accounts for one gray or three colour samples. With 2 or 4 samples one
    // is left over, which has to be declared, here as alpha.
    if (samples == 2 || samples == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // libtiff knows the predictor tag only once a compression that supports it is set, so this
    // line has to follow the one above.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // All rows in one strip, hence one zlib stream, which is why reading strip 0 below gives the
    // whole image.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    size_t rowLength = pixels.size() / height;
    // libtiff takes 16-bit samples in the machine's order.
    Bytes native = pixels;
    if (bits == 16) {
        for (size_t i = 0; i + 1 < native.size(); i += 2) {
            // The two bytes are joined as big-endian and copied back in the machine's order: 12 34
            // in hex becomes 34 12 on a little-endian machine and stays as it is on a big-endian
            // one. libtiff then writes them big-endian again.
            uint16_t value = static_cast<uint16_t>((pixels[i] << 8) | pixels[i + 1]);
            std::memcpy(&native[i], &value, 2);
        }
    }
    for (int y = 0; y < height; ++y) TIFFWriteScanline(tiff, &native[y * rowLength], y, 0);
    TIFFClose(tiff);

    tiff = TIFFOpen(path, "r");
    EXPECT_NE(tiff, nullptr);
    tmsize_t rawSize = TIFFRawStripSize(tiff, 0);
    Bytes raw(rawSize);
    // The raw read gives the strip still compressed. A normal read would undo the differences as
    // well, and they are what the test needs.
    EXPECT_EQ(TIFFReadRawStrip(tiff, 0, raw.data(), rawSize), rawSize);
    TIFFClose(tiff);
    std::remove(path);
    // Unlike PNG rows these have no filter type byte, so the differences take exactly as many
    // bytes as the pixels.
    return Inflated(raw, pixels.size());
}

TEST(Predictor, TiffDifferencesWrittenByLibtiff) {
    for (int bits : {8, 16}) {
        for (int samples : {1, 2, 3, 4}) {
            for (int width : {1, 2, 19}) {
                const int height = 5;
                const size_t rowLength = size_t(width) * samples * bits / 8;
                Bytes pixels = Picture(rowLength, height, 3 + samples);
                Bytes differences = TiffDifferences(pixels, width, height, samples, bits);
                ASSERT_EQ(differences.size(), pixels.size());
                // If the samples were stored unchanged, the decoding below would prove nothing. A
                // row of one pixel has no left neighbour and is rightly unchanged, so for width 1
                // the comparison is with an empty vector, which differs in any case.
                EXPECT_NE(differences, width > 1 ? pixels : Bytes()) << "libtiff left the samples as they were";
                // Pieces of 1 and 7 bytes, and outputs of 3, cut through the two bytes of a 16-bit
                // sample.
                for (size_t piece : {size_t(1), size_t(7), differences.size()}) {
                    Predictor predictor;
                    ASSERT_EQ(predictor.init(2, samples, bits, width), 0);
                    int32_t result = 0;
                    EXPECT_EQ(Decode(predictor, differences, piece, 3, &result), pixels)
                        << bits << " bits, " << samples << " samples, width " << width << ", pieces " << piece;
                    EXPECT_EQ(result, 0);
                }
            }
        }
    }
}

// Sub-byte samples, which libtiff does not difference: each sample is the difference from the
// one a pixel to its left, modulo 2^bits; the padding bits of the row's last byte stay as stored.
TEST(Predictor, TiffDifferencesOfSubByteSamples) {
    struct Case {
        int colors;
        int bits;
        int columns;
        std::vector<unsigned> samples;  // row after row
    };
    // The first row of the last case, 5 12 7 in 4 bits, is stored as 5, 7 and 11, since 7 - 12 is
    // -5 and that is 11 modulo 16. With its padding it is 57 BF in hex and decodes to 5C 7F.
    const Case cases[] = {
        {1, 1, 10, {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, /**/ 0, 1, 1, 1, 1, 0, 1, 0, 0, 1}},
        {2, 2, 3, {3, 1, 0, 2, 2, 2, /**/ 1, 1, 3, 3, 0, 1}},
        {3, 4, 3, {15, 0, 7, 1, 2, 3, 9, 9, 9, /**/ 0, 0, 0, 15, 15, 15, 4, 5, 6}},
        {1, 4, 3, {5, 12, 7, /**/ 0, 15, 1}},
    };
    for (const Case& c : cases) {
        const size_t perRow = size_t(c.colors) * c.columns;
        const size_t rowLength = (perRow * c.bits + 7) / 8;
        const size_t rows = c.samples.size() / perRow;
        const unsigned mask = (1u << c.bits) - 1;
        Bytes plain(rowLength * rows, 0);
        Bytes stored(rowLength * rows, 0);
        for (size_t y = 0; y < rows; ++y) {
            for (size_t k = 0; k < perRow; ++k) {
                unsigned value = c.samples[y * perRow + k];
                // The first pixel of each row is stored as it is; nothing carries over from the
                // end of the row above.
                unsigned left = k >= size_t(c.colors) ? c.samples[y * perRow + k - c.colors] : 0;
                unsigned difference = (value - left) & mask;
                size_t bit = k * c.bits;
                // Samples are packed from the high bit down. Sample 5 of 2 bits starts at bit 10,
                // which is byte 1 with a shift of 8 - 2 - 2 = 4. Sizes of 1, 2 and 4 bits never
                // cross a byte.
                unsigned shift = 8 - c.bits - bit % 8;
                plain[y * rowLength + bit / 8] |= static_cast<uint8_t>(value << shift);
                stored[y * rowLength + bit / 8] |= static_cast<uint8_t>(difference << shift);
            }
            // Padding bits pass through.
            if (perRow * c.bits % 8) {
                // The padding is all ones, so a decoder that cleared it or added to it as if it
                // were a sample would show. A row of 10 bits leaves 6 bits, the value 63.
                uint8_t padding = static_cast<uint8_t>((1u << (8 - perRow * c.bits % 8)) - 1);
                plain[y * rowLength + rowLength - 1] |= padding;
                stored[y * rowLength + rowLength - 1] |= padding;
            }
        }
        Predictor predictor;
        ASSERT_EQ(predictor.init(2, c.colors, c.bits, c.columns), 0);
        int32_t result = 0;
        EXPECT_EQ(Decode(predictor, stored, 1, 1, &result), plain) << c.colors << " x " << c.bits;
        EXPECT_EQ(result, 0);
    }
}

TEST(Predictor, ParametersOutsideTheStandardAreRefused) {
    struct Case {
        int32_t predictor, colors, bits, columns;
        int32_t result;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0},          // no predictor: the other values do not matter
        {2, 1, 8, 1, 0},
        {10, 32, 16, 1, 0},
        {15, 1, 1, 1, 0},
        {0, 1, 8, 1, ZAMPDF_ERR_FORMAT},   {3, 1, 8, 1, ZAMPDF_ERR_FORMAT},   {9, 1, 8, 1, ZAMPDF_ERR_FORMAT},
        {16, 1, 8, 1, ZAMPDF_ERR_FORMAT},  {-1, 1, 8, 1, ZAMPDF_ERR_FORMAT},  {10, 0, 8, 1, ZAMPDF_ERR_FORMAT},
        {10, 33, 8, 1, ZAMPDF_ERR_FORMAT}, {10, 1, 3, 1, ZAMPDF_ERR_FORMAT},  {10, 1, 32, 1, ZAMPDF_ERR_FORMAT},
        {10, 1, 0, 1, ZAMPDF_ERR_FORMAT},  {10, 1, 8, 0, ZAMPDF_ERR_FORMAT},  {2, 1, 8, -5, ZAMPDF_ERR_FORMAT},
        // A row of 4 MiB is the longest.
        {10, 1, 8, 1 << 22, 0},
        {10, 2, 8, 1 << 22, ZAMPDF_ERR_FORMAT},
        {10, 32, 16, INT32_MAX, ZAMPDF_ERR_FORMAT},
    };
    // For INT32_MAX columns of 32 samples of 16 bits the row size does not fit in 32 bits, so the
    // limit has to hold for such products too.
    for (const Case& c : cases) {
        Predictor predictor;
        EXPECT_EQ(predictor.init(c.predictor, c.colors, c.bits, c.columns), c.result)
            << c.predictor << " " << c.colors << " " << c.bits << " " << c.columns;
    }
}

TEST(Predictor, NoPredictorCopiesAndMemoryFailureIsReported) {
    Predictor predictor;
    ASSERT_EQ(predictor.init(1, 1, 8, 1), 0);
    Bytes data = Picture(100, 1, 9);
    int32_t result = 0;
    EXPECT_EQ(Decode(predictor, data, 33, 7, &result), data);

    // Both counts must make init fail, so it has to allocate at least twice. With 2 the first
    // block already exists when the second is refused.
    for (int32_t n : {1, 2}) {
        int32_t live = MemTestLiveBlocks();
        Predictor failing;
        MemTestFailAfter(n);
        EXPECT_EQ(failing.init(12, 3, 8, 100), ZAMPDF_ERR_MEMORY) << n;
        // Switched off before the decode below, so that its error can only come from the failed
        // init.
        MemTestFailAfter(0);
        // Checked while the predictor still exists: init itself has to give back what it got, not
        // the destructor.
        EXPECT_EQ(MemTestLiveBlocks(), live);
        const uint8_t* input = data.data();
        size_t left = data.size();
        uint8_t space[16];
        uint8_t* output = space;
        size_t room = sizeof space;
        EXPECT_EQ(failing.decode(input, left, output, room), ZAMPDF_ERR_MEMORY);
    }
}

}  // namespace
