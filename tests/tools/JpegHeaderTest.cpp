// JPEG headers: size, components, coding process, JFIF and EXIF resolution, EXIF orientation,
// and what a JPEG page is told to the driver.
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "tools/zampdf/checks/JpegCheck.h"
#include "tools/zampdf/inputs/Jpeg.h"

namespace zampdf {
namespace {

using Bytes = std::vector<uint8_t>;

void Append16(Bytes* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

void Segment(Bytes* out, uint8_t marker, const Bytes& body) {
    out->push_back(0xFF);
    out->push_back(marker);
    Append16(out, static_cast<uint32_t>(body.size() + 2));
    out->insert(out->end(), body.begin(), body.end());
}

Bytes Jfif(uint8_t units, uint16_t x, uint16_t y) {
    Bytes body = {'J', 'F', 'I', 'F', 0, 1, 2, units};
    Append16(&body, x);
    Append16(&body, y);
    body.push_back(0);
    body.push_back(0);
    return body;
}

// An EXIF block whose IFD0 has orientation, resolution and resolution unit.
Bytes Exif(bool bigEndian, uint16_t orientation, uint32_t resolution, uint16_t unit) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) {
        if (bigEndian) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        } else {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    auto u32 = [&](uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    u32(8);
    const uint32_t entries = 4;
    const uint32_t rationalAt = 8 + 2 + 12 * entries + 4;
    u16(entries);
    u16(274), u16(3), u32(1), u16(orientation), u16(0);
    u16(282), u16(5), u32(1), u32(rationalAt);
    u16(283), u16(5), u32(1), u32(rationalAt + 8);
    u16(296), u16(3), u32(1), u16(unit), u16(0);
    u32(0);
    u32(resolution), u32(1);
    u32(resolution), u32(1);
    return b;
}

Bytes Frame(uint8_t marker, uint8_t precision, uint16_t width, uint16_t height, uint8_t components) {
    Bytes body = {precision};
    Append16(&body, height);
    Append16(&body, width);
    body.push_back(components);
    for (uint8_t i = 0; i < components; ++i) {
        body.push_back(static_cast<uint8_t>(i + 1));
        body.push_back(0x11);
        body.push_back(0);
    }
    Bytes out;
    Segment(&out, marker, body);
    return out;
}

Bytes Jpeg(std::initializer_list<Bytes> segments) {
    Bytes out = {0xFF, 0xD8};
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    Segment(&out, 0xDA, {1, 1, 0, 0, 63, 0});
    out.insert(out.end(), {0x12, 0x34, 0xFF, 0xD9});
    return out;
}

Bytes App(uint8_t marker, const Bytes& body) {
    Bytes out;
    Segment(&out, marker, body);
    return out;
}

Status Parse(const Bytes& bytes, JpegInfo* info) {
    MemoryReader reader(bytes.data(), bytes.size());
    return ParseJpegHeader(reader, info);
}

TEST(JpegHeader, SizeComponentsAndJfifDensity) {
    JpegInfo info;
    ASSERT_TRUE(Parse(Jpeg({App(0xE0, Jfif(1, 150, 150)), Frame(0xC0, 8, 640, 480, 3)}), &info).ok());
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.height, 480u);
    EXPECT_EQ(info.components, 3);
    PageTags tags;
    ASSERT_TRUE(JpegPageTags(info, &tags).ok());
    EXPECT_EQ(tags.compression, kCompressionJpeg);
    EXPECT_EQ(tags.samplesPerPixel, 3);
    EXPECT_EQ(tags.bitsPerSample, 8);
    EXPECT_EQ(tags.photometric, kPhotometricYCbCr);
    EXPECT_EQ(tags.resolution, 150);
    EXPECT_EQ(tags.orientation, 1);
}

TEST(JpegHeader, ResolutionSources) {
    struct Case {
        const char* name;
        Bytes jpeg;
        int dpi;
        bool anisotropic;
    } cases[] = {
        {"jfif per centimetre", Jpeg({App(0xE0, Jfif(2, 118, 118)), Frame(0xC0, 8, 8, 8, 1)}), 300, false},
        {"jfif aspect only falls to exif data", Jpeg({App(0xE0, Jfif(0, 1, 1)), App(0xE1, Exif(false, 1, 240, 2)), Frame(0xC0, 8, 8, 8, 1)}), 240, false},
        {"jfif wins over exif", Jpeg({App(0xE0, Jfif(1, 96, 96)), App(0xE1, Exif(true, 1, 240, 2)), Frame(0xC0, 8, 8, 8, 1)}), 96, false},
        {"exif per centimetre", Jpeg({App(0xE1, Exif(true, 1, 100, 3)), Frame(0xC0, 8, 8, 8, 1)}), 254, false},
        {"exif without a unit of length", Jpeg({App(0xE1, Exif(true, 1, 100, 1)), Frame(0xC0, 8, 8, 8, 1)}), 0, false},
        {"none", Jpeg({Frame(0xC0, 8, 8, 8, 1)}), 0, false},
        {"different axes", Jpeg({App(0xE0, Jfif(1, 200, 100)), Frame(0xC0, 8, 8, 8, 1)}), 200, true},
    };
    for (const Case& c : cases) {
        JpegInfo info;
        ASSERT_TRUE(Parse(c.jpeg, &info).ok()) << c.name;
        bool anisotropic = false;
        EXPECT_EQ(JpegResolution(info, &anisotropic), c.dpi) << c.name;
        EXPECT_EQ(anisotropic, c.anisotropic) << c.name;
    }
}

TEST(JpegHeader, ExifOrientationInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        JpegInfo info;
        ASSERT_TRUE(Parse(Jpeg({App(0xE1, Exif(bigEndian, 6, 200, 2)), Frame(0xC2, 8, 1700, 2200, 1)}), &info).ok());
        PageTags tags;
        ASSERT_TRUE(JpegPageTags(info, &tags).ok());
        EXPECT_EQ(tags.orientation, 6) << bigEndian;
        EXPECT_EQ(tags.resolution, 200) << bigEndian;
        EXPECT_EQ(tags.photometric, kPhotometricMinIsBlack);
    }
    // An orientation outside 1 to 8 is ignored.
    JpegInfo info;
    ASSERT_TRUE(Parse(Jpeg({App(0xE1, Exif(false, 9, 200, 2)), Frame(0xC0, 8, 8, 8, 1)}), &info).ok());
    EXPECT_EQ(info.exifInfo.orientation, 0);
}

TEST(JpegHeader, AdobeTransformZeroIsRgb) {
    Bytes adobe = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
    JpegInfo info;
    ASSERT_TRUE(Parse(Jpeg({App(0xEE, adobe), Frame(0xC0, 8, 8, 8, 3)}), &info).ok());
    PageTags tags;
    ASSERT_TRUE(JpegPageTags(info, &tags).ok());
    EXPECT_EQ(tags.photometric, kPhotometricRgb);
}

TEST(JpegHeader, WhatDctDecodeCannotCarryIsRefused) {
    struct Case {
        const char* name;
        Bytes jpeg;
        const char* words;
    } cases[] = {
        {"cmyk", Jpeg({Frame(0xC0, 8, 8, 8, 4)}), "CMYK"},
        {"lossless", Jpeg({Frame(0xC3, 8, 8, 8, 1)}), "lossless"},
        {"arithmetic", Jpeg({Frame(0xC9, 8, 8, 8, 1)}), "arithmetic"},
        {"twelve bits", Jpeg({Frame(0xC1, 12, 8, 8, 1)}), "12-bit"},
        {"two components", Jpeg({Frame(0xC0, 8, 8, 8, 2)}), "2 colour components"},
        {"height from DNL", Jpeg({Frame(0xC0, 8, 8, 0, 1)}), "no image size"},
    };
    for (const Case& c : cases) {
        JpegInfo info;
        ASSERT_TRUE(Parse(c.jpeg, &info).ok()) << c.name;
        PageTags tags;
        Status status = JpegPageTags(info, &tags);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_NE(status.message().find(c.words), std::string::npos) << c.name << ": " << status.message();
    }
}

TEST(JpegHeader, DamagedHeadersFailCleanlyAtEveryLength) {
    const Bytes whole =
        Jpeg({App(0xE0, Jfif(1, 300, 300)), App(0xE1, Exif(true, 3, 300, 2)), Frame(0xC0, 8, 100, 50, 3)});
    JpegInfo info;
    ASSERT_TRUE(Parse(whole, &info).ok());
    // Every cut before the scan header's length fails; none reads outside the bytes. The scan
    // header and its data are the last 14 bytes.
    for (size_t size = 0; size < whole.size() - 10; ++size) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(Parse(cut, &info).ok()) << size;
    }
    EXPECT_FALSE(Parse({0x89, 'P', 'N', 'G'}, &info).ok());
    EXPECT_FALSE(Parse({0xFF, 0xD8, 0x00, 0x00}, &info).ok());
    EXPECT_FALSE(Parse({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x01}, &info).ok());
    EXPECT_FALSE(Parse(Jpeg({}), &info).ok()) << "a scan without a frame";
}

TEST(JpegHeader, ExifOffsetsOutsideTheBlockAreIgnored) {
    Bytes exif = Exif(false, 8, 300, 2);
    // Point the IFD beyond the block, then cut the rationals off.
    Bytes farIfd = exif;
    farIfd[6 + 4] = 0xF0;
    ExifInfo info = ParseExif(farIfd.data() + 6, farIfd.size() - 6);
    EXPECT_EQ(info.orientation, 0);
    Bytes cut(exif.begin(), exif.end() - 16);
    info = ParseExif(cut.data() + 6, cut.size() - 6);
    EXPECT_EQ(info.orientation, 8);
    EXPECT_EQ(info.xResolution, 0);
}

TEST(JpegFile, IsOnePageOfTheWholeFileUnchanged) {
    testing::TempDir dir;
    std::vector<uint8_t> gray(64 * 48);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i * 7);
    Bytes jpeg = EncodeJpeg(gray.data(), 64, 48, 1, 85, 150);
    ASSERT_FALSE(jpeg.empty());
    testing::WriteFile(dir.file("a.jpg"), jpeg);
    PageList pages;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ProbeJpeg(dir.file("a.jpg"), &pages, &warnings).ok());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->tags().width, 64);
    EXPECT_EQ(pages[0]->tags().height, 48);
    EXPECT_EQ(pages[0]->tags().resolution, 150);
    Status status;
    EXPECT_EQ(testing::StreamOf(*pages[0], &status), jpeg);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(warnings.empty());
}

TEST(JpegFile, ARefusalNamesTheFile) {
    testing::TempDir dir;
    testing::WriteFile(dir.file("cmyk.jpg"), Jpeg({Frame(0xC0, 8, 8, 8, 4)}));
    PageList pages;
    std::vector<std::string> warnings;
    Status status = ProbeJpeg(dir.file("cmyk.jpg"), &pages, &warnings);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("cmyk.jpg"), std::string::npos);
    EXPECT_TRUE(pages.empty());
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

Status CheckInPieces(const std::vector<uint8_t>& file, size_t piece) {
    JpegStructureCheck check;
    for (size_t at = 0; at < file.size(); at += piece) {
        Status status = check.feed(file.data() + at, std::min(piece, file.size() - at));
        if (!status.ok()) return status;
    }
    return check.finish();
}

TEST(JpegStructure, AWholeFileIsAcceptedACutOrDamagedOneIsNot) {
    std::vector<uint8_t> pixels(64 * 48 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + i / 64);
    const std::vector<uint8_t> whole = EncodeJpeg(pixels.data(), 64, 48, 3, 90, 72);
    ASSERT_GT(whole.size(), 500u);
    // Any piece size gives the same result, and bytes after EOI are not image.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
        EXPECT_TRUE(CheckInPieces(whole, piece).ok()) << piece;
        std::vector<uint8_t> trailed = whole;
        trailed.insert(trailed.end(), {0x00, 0x12, 0xFF});
        EXPECT_TRUE(CheckInPieces(trailed, piece).ok()) << piece;
    }
    // Cut anywhere, the file is refused.
    for (size_t length = 0; length < whole.size(); length += 37) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        Status status = CheckInPieces(cut, 512);
        EXPECT_FALSE(status.ok()) << length;
    }
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
    EXPECT_EQ(CheckInPieces(cut, 512).message(), "ends before its end-of-image marker: the file is truncated");
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    };
    std::vector<uint8_t> secondStart = whole;
    secondStart[whole.size() / 2] = 0xFF;
    secondStart[whole.size() / 2 + 1] = 0xD8;
    std::vector<uint8_t> noScan = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
    std::vector<uint8_t> junkBetween = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x42, 0xFF, 0xD9};
    std::vector<uint8_t> shortLength = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9};
    const Case cases[] = {
        {"start of image inside the scan", secondStart, "damaged marker structure"},
        {"no scan", noScan, "has no image data"},
        {"a byte where a marker belongs", junkBetween, "damaged marker structure (byte 6)"},
        {"a segment length below 2", shortLength, "damaged marker structure"},
        {"not a JPEG", {0x89, 'P', 'N', 'G'}, "does not start with a JPEG start-of-image marker"},
    };
    for (const Case& c : cases) {
        Status status = CheckInPieces(c.file, 3);
        EXPECT_FALSE(status.ok()) << c.name;
        EXPECT_NE(status.message().find(c.message), std::string::npos) << c.name << ": " << status.message();
    }
}

}  // namespace
}  // namespace zampdf

namespace zampdf {
namespace {

// A frame whose three components carry the given ids.
Bytes FrameWithIds(uint8_t a, uint8_t b, uint8_t c) {
    Bytes body = {8, 0, 8, 0, 8, 3, a, 0x11, 0, b, 0x11, 0, c, 0x11, 0};
    Bytes out;
    Segment(&out, 0xC0, body);
    return out;
}

TEST(JpegHeader, RgbComponentsWithoutAnAdobeMarkerAreRefused) {
    const Bytes adobeRgb = App(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0});
    struct Case {
        const char* name;
        Bytes jpeg;
        bool carried;
        int32_t photometric;
    };
    const Case cases[] = {
        {"ids R G B, no Adobe marker", Jpeg({FrameWithIds('R', 'G', 'B')}), false, 0},
        {"ids R G B with JFIF, no Adobe marker", Jpeg({App(0xE0, Jfif(1, 72, 72)), FrameWithIds('R', 'G', 'B')}), false, 0},
        {"ids R G B, Adobe transform 0", Jpeg({adobeRgb, FrameWithIds('R', 'G', 'B')}), true, kPhotometricRgb},
        {"ids 1 2 3 (YCbCr)", Jpeg({FrameWithIds(1, 2, 3)}), true, kPhotometricYCbCr},
        {"ids r g b are not R G B", Jpeg({FrameWithIds('r', 'g', 'b')}), true, kPhotometricYCbCr},
    };
    for (const Case& c : cases) {
        JpegInfo info;
        ASSERT_TRUE(Parse(c.jpeg, &info).ok()) << c.name;
        PageTags tags;
        Status status = JpegPageTags(info, &tags);
        EXPECT_EQ(status.ok(), c.carried) << c.name << ": " << status.message();
        if (c.carried) {
            EXPECT_EQ(tags.photometric, c.photometric) << c.name;
        } else {
            EXPECT_NE(status.message().find("without an Adobe marker"), std::string::npos) << status.message();
        }
    }
}

TEST(JpegFile, AnIccProfileIsToldNotCarried) {
    testing::TempDir dir;
    Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 'p', 'r', 'o', 'f'};
    std::vector<uint8_t> pixels(64 * 48 * 3, 100);
    Bytes encoded = EncodeJpeg(pixels.data(), 64, 48, 3, 85, 150);
    ASSERT_GT(encoded.size(), 4u);
    Bytes withIcc(encoded.begin(), encoded.begin() + 2);
    Bytes segment = App(0xE2, icc);
    withIcc.insert(withIcc.end(), segment.begin(), segment.end());
    withIcc.insert(withIcc.end(), encoded.begin() + 2, encoded.end());
    testing::WriteFile(dir.file("icc.jpg"), withIcc);
    testing::WriteFile(dir.file("plain.jpg"), encoded);
    for (const char* name : {"icc.jpg", "plain.jpg"}) {
        PageList pages;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ProbeJpeg(dir.file(name), &pages, &warnings).ok()) << name;
        if (std::string(name) == "icc.jpg") {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], dir.file(name) + " has an ICC colour profile, which is not carried: its colours are taken as device RGB");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

}  // namespace
}  // namespace zampdf
