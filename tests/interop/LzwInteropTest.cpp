// The LZW decoder library over data other encoders wrote: TIFF strips from libtiff's tiffcp and
// from ImageMagick (decoded by libtiff for the expected bytes) and LZWEncode streams from
// Ghostscript, through the driver's memory decoder.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "InteropSupport.h"
#include "platform/Module.h"
#include "filters/LzwDecoder.h"
#include "testkit/SampleData.h"

namespace {

using interop::Quote;
using interop::RunCommand;
using Bytes = std::vector<uint8_t>;

class LzwInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ReleaseLzwLibrary();
        platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
    }
    void TearDown() override {
        ReleaseLzwLibrary();
        platform::ModuleClearOverrides();
    }

    static Bytes decode(const Bytes& encoded, size_t capacity, int32_t* result) {
        Bytes out(capacity + 1);
        int32_t produced = -1;
        *result = LzwDecode(encoded.data(), static_cast<int32_t>(encoded.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &produced);
        out.resize(produced < 0 ? 0 : static_cast<size_t>(produced));
        return out;
    }

    // Every strip of an LZW TIFF: raw strip through our decoder against libtiff's decoding.
    // Returns the number of strips checked.
    static int checkStrips(const std::string& path, size_t* largestRaw) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (!tiff) {
            ADD_FAILURE() << "libtiff cannot open " << path;
            return 0;
        }
        uint16_t compression = 0, predictor = 1;
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
        EXPECT_EQ(compression, COMPRESSION_LZW);
        EXPECT_EQ(predictor, 1) << "the expected bytes are the undone LZW alone";
        int strips = static_cast<int>(TIFFNumberOfStrips(tiff));
        for (int strip = 0; strip < strips; ++strip) {
            SCOPED_TRACE("strip " + std::to_string(strip));
            uint64_t* counts = nullptr;
            TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts);
            Bytes raw(counts[strip]);
            tmsize_t got = TIFFReadRawStrip(tiff, static_cast<uint32_t>(strip), raw.data(),
                                            static_cast<tmsize_t>(raw.size()));
            EXPECT_EQ(got, static_cast<tmsize_t>(raw.size()));
            Bytes expected(static_cast<size_t>(TIFFStripSize(tiff)));
            tmsize_t decoded = TIFFReadEncodedStrip(tiff, static_cast<uint32_t>(strip), expected.data(),
                                                    static_cast<tmsize_t>(expected.size()));
            EXPECT_GT(decoded, 0);
            expected.resize(static_cast<size_t>(decoded));
            int32_t result = 0;
            EXPECT_EQ(decode(raw, expected.size(), &result), expected);
            EXPECT_EQ(result, 0);
            if (raw.size() > *largestRaw) *largestRaw = raw.size();

            // The same strip cut short gives a prefix of it.
            Bytes half(raw.begin(), raw.begin() + static_cast<long>(raw.size() / 2));
            Bytes prefix = decode(half, expected.size(), &result);
            EXPECT_EQ(result, 0);
            EXPECT_GT(prefix.size(), 0u);
            EXPECT_LT(prefix.size(), expected.size());
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), expected.begin()));
        }
        TIFFClose(tiff);
        return strips;
    }

    interop::ScratchDir m_scratch;
};

// Pictures with flat areas, gradients and noise: long enough that the table fills and clear
// codes appear in the middle of a strip, with every code width on the way.
void WritePicture(const std::string& path, int width, int height, int channels, int salt) {
    interop::Raster picture = interop::Pattern(width, height, channels, salt);
    interop::WritePnm(path, picture);
}

TEST_F(LzwInterop, TiffcpStrips) {
    REQUIRE_TOOLS("tiffcp", "convert");
    const std::string pnm = m_scratch.file("in.ppm"), plain = m_scratch.file("plain.tif");
    WritePicture(pnm, 900, 700, 3, 1);
    ASSERT_EQ(RunCommand("convert " + Quote(pnm) + " -compress none " + Quote(plain)).exitCode, 0);
    size_t largest = 0;
    // One strip of the whole picture (1.9 MB decoded) and strips of 16 rows.
    for (const char* rows : {"700", "16"}) {
        SCOPED_TRACE(rows);
        const std::string lzw = m_scratch.file(std::string("lzw") + rows + ".tif");
        ASSERT_EQ(RunCommand("tiffcp -c lzw -r " + std::string(rows) + " " + Quote(plain) + " " + Quote(lzw)).exitCode, 0);
        EXPECT_GT(checkStrips(lzw, &largest), 0);
    }
    EXPECT_GT(largest, size_t(65536)) << "a strip beyond the 16-bit window";
}

TEST_F(LzwInterop, ImageMagickStrips) {
    REQUIRE_TOOLS("convert");
    size_t largest = 0;
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        const std::string pnm = m_scratch.file("in" + std::to_string(channels) + ".pnm");
        const std::string lzw = m_scratch.file("im" + std::to_string(channels) + ".tif");
        WritePicture(pnm, 640, 480, channels, 2 + channels);
        ASSERT_EQ(RunCommand("convert " + Quote(pnm) + " -define tiff:predictor=1 -define tiff:rows-per-strip=480 "
                             "-compress lzw " + Quote(lzw)).exitCode, 0);
        EXPECT_GT(checkStrips(lzw, &largest), 0);
    }
}

TEST_F(LzwInterop, GhostscriptLzwEncode) {
    REQUIRE_TOOLS("gs");
    const std::vector<std::pair<const char*, Bytes>> sets = {
        {"text", sampledata::Text(150000)},
        {"random", sampledata::RandomBytes(80000)},
        {"runs", Bytes(100000, 0x33)},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.first);
        const std::string in = m_scratch.file("in.bin"), out = m_scratch.file("out.lzw");
        interop::WriteBytes(in, set.second);
        std::string program = "/in (" + in + ") (r) file def /out (" + out +
                              ") (w) file /LZWEncode filter def /buffer 65536 string def "
                              "{ in buffer readstring exch out exch writestring not { exit } if } loop "
                              "out closefile in closefile quit";
        ASSERT_EQ(RunCommand("gs -q -dNODISPLAY -dNOSAFER -dBATCH -c " + Quote(program)).exitCode, 0);
        Bytes encoded = interop::ReadBytes(out);
        ASSERT_GT(encoded.size(), 0u);
        int32_t result = 0;
        EXPECT_EQ(decode(encoded, set.second.size(), &result), set.second);
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
