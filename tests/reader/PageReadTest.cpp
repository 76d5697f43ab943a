// Page images delivered through the exports, over files built object by object in memory: the
// document is set up as the open of an existing file leaves it (cross-reference map, page and
// image lists), so each case shows one rule of the delivery: pieces, stacks, the encodings the
// driver removes, colour maps, masks, errors and memory running out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/LzwDecoder.h"
#include "platform/Module.h"
#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "testkit/LzwEncoder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "tests/reader/PageReadFixture.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using streamdata::Base85;
using streamdata::Hex;
using streamdata::RunLength;
using zlibdata::Zlib;
using pagereadtest::PageRead;
using pagereadtest::kUpright;
using pagereadtest::kBothHalves;

// The image is 100 x 10 samples of one byte, so 1000 bytes are due. Requests of 300 bytes must
// give three full pieces, then the 100 left over, then -1. A short count therefore does not mean
// the end; only -1 with ZAMPDF_ERR_NO_DATA does.
TEST_F(PageRead, AnImageInPiecesOfTheHostsSize) {
    const std::string data = SeededString(1000, 1);
    image(5, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", data);
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 100);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 10);
    EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), 8);
    EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 1);
    // The 100 samples are drawn 612 points wide, which is 8.5 inches. 100 / 8.5 is 11.76, and the
    // tag holds the rounded 12.
    EXPECT_EQ(tag(ZAMPDF_TAG_X_RESOLUTION), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 1);
    char buffer[300];
    // A request for no bytes returns 0, not -1, so it cannot be mistaken for the end. The
    // comparison of the whole data below also shows that it did not move the read position.
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 0), 0) << "nothing consumed";
    std::string out;
    std::vector<int32_t> results;
    // Five calls are made whatever they return, so that the -1 after the last byte lands in the
    // list of results with the byte counts. Only positive counts are appended, as the buffer holds
    // nothing new after a -1.
    for (int i = 0; i < 5; ++i) {
        int32_t got = ZamPdfPageRead(m_page, buffer, 300);
        results.push_back(got);
        if (got > 0) out.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(results, (std::vector<int32_t>{300, 300, 300, 100, -1}));
    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_NO_DATA);
    EXPECT_EQ(out, data);
    // The end stays the end: a further read gives -1 again until the page is reset.
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 300), -1);

    // A reset starts the delivery again from the first byte.
    EXPECT_EQ(ZamPdfPageReset(m_page), 0);
    // The second delivery is cut into seeded sizes of 1 to 77 bytes, so its pieces fall at other
    // places than the first pass's and the bytes must still be the same.
    EXPECT_EQ(readAll(77), data);
}

// Stacking compares the images' descriptions, not their data. The second image declares 60 x 10
// samples but stores only 400 bytes, and it is stacked and delivered with just those 400.
TEST_F(PageRead, StackedImagesAndTheirOrder) {
    const std::string first = SeededString(600, 2), second = SeededString(400, 3);
    image(5, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", first);
    image(6, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    image(7, 61, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    page(10, kBothHalves, "/Im0 5 0 R /Im1 6 0 R");
    // Both matrices have negative scales, which turn the images by 180 degrees. The first one
    // drawn covers y from 396 down to 0, the second y from 792 down to 396, so the image drawn
    // last lies in the upper half.
    page(20, "q -612 0 0 -396 612 396 cm /Im0 Do Q q -612 0 0 -396 612 792 cm /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    // Image 7 is one sample wider than image 5. Mode 1 has to refuse this page, while mode 0 opens
    // it because it looks at the first image alone.
    page(30, kBothHalves, "/Im0 5 0 R /Im1 7 0 R");
    open({10, 20, 30});

    // The mode is a tag of the document and is taken up when a page is opened, so it has to be set
    // before openPage. Changing it while a page is open affects the next open only, as the read
    // after mode(0) shows.
    mode(1);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 20) << "heights add up";
    mode(0);
    EXPECT_EQ(readAll(1000), first + second) << "the page keeps the mode it was opened in";
    mode(1);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_ORIENTATION), 3);
    EXPECT_EQ(readAll(1000), second + first) << "upside down: last image first";
    EXPECT_EQ(openPage(3), ZAMPDF_ERR_FORMAT) << "stacked images must match";

    mode(0);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_HEIGHT), 10);
    EXPECT_EQ(readAll(1000), first);
    ASSERT_EQ(openPage(3), 0) << "only the first image counts";
}

// The stacked parts' pairs (rows, delivered bytes) in drawing order: the rows add up to the
// page's height, the known counts to its delivered bytes and cut them where each image's end;
// a count only decoding can tell is -1; the other modes and a page without images have none.
TEST_F(PageRead, StackedPartsTellWhereEachImageEnds) {
    // At one byte per sample 60 x 10 makes 600 bytes and 60 x 5 makes 300. Image 9 needs 600 bytes
    // to be told apart from image 8 by content alone, hence c taken twice.
    const std::string a = SeededString(600, 41), b = SeededString(600, 42), c = SeededString(300, 43);
    const std::string gray = "/BitsPerComponent 8 /ColorSpace /DeviceGray";
    image(5, 60, 10, gray, a);
    image(6, 60, 10, gray, b);
    image(7, 60, 5, gray, c);
    // Flate data is handed to the host as it is stored, so the count of such a part is its encoded
    // size and is known without decoding anything.
    image(8, 60, 10, gray + " /Filter /FlateDecode", Zlib(a));
    image(9, 60, 10, gray + " /Filter /FlateDecode", Zlib(c + c));
    // The driver removes the hex in front of the Flate data. How many bytes that leaves is known
    // only after decoding, so these parts get -1 instead of a count.
    image(11, 60, 10, gray + " /Filter [/AHx /FlateDecode]", Hex(Zlib(a)) + ">");
    image(12, 60, 10, gray + " /Filter [/AHx /FlateDecode]", Hex(Zlib(b)) + ">");
    // The drawn heights follow the rows: 300, 300 and 150 points for 10, 10 and 5 rows, 30 points
    // a row, from y 792 down to y 42 without gaps.
    const std::string three = "q 612 0 0 300 0 492 cm /Im0 Do Q q 612 0 0 300 0 192 cm /Im1 Do Q "
                              "q 612 0 0 150 0 42 cm /Im2 Do Q";
    page(20, three, "/Im0 5 0 R /Im1 6 0 R /Im2 7 0 R");
    page(22, kBothHalves, "/Im0 8 0 R /Im1 9 0 R");
    page(24, kBothHalves, "/Im0 11 0 R /Im1 12 0 R");
    // The same three images turned by 180 degrees, now going up the page: the first covers y 0 to
    // 300, the second 300 to 600, the third 600 to 750. The delivery runs backwards for this page,
    // the pairs do not.
    page(26, "q -612 0 0 -300 612 300 cm /Im0 Do Q q -612 0 0 -300 612 600 cm /Im1 Do Q "
             "q -612 0 0 -150 612 750 cm /Im2 Do Q",
         "/Im0 5 0 R /Im1 6 0 R /Im2 7 0 R");
    page(28, kUpright, "/Im0 5 0 R");
    // This page strokes a line and has no XObjects. It still opens without an error, which is what
    // the check of page 6 at the end relies on.
    page(30, "0 0 m 10 10 l S", "");
    open({20, 22, 24, 26, 28, 30});
    struct Case {
        int32_t page;
        std::vector<int32_t> pairs;
        std::vector<std::string> delivered;  // each part's bytes, in the order delivered
    };
    // Zlib is called again for the expected bytes, so these comparisons count on it giving equal
    // output for equal input.
    const int32_t flateA = static_cast<int32_t>(Zlib(a).size()), flateC = static_cast<int32_t>(Zlib(c + c).size());
    // Page 3 lists its two parts as one string because counts of -1 leave nothing to cut by. Page
    // 4 has the pairs of page 1 but its bytes in reverse, since the pairs keep the drawing order.
    // Page 5 shows that a single image has its pair too in this mode.
    const std::vector<Case> cases = {
        {1, {10, 600, 10, 600, 5, 300}, {a, b, c}},
        {2, {10, flateA, 10, flateC}, {Zlib(a), Zlib(c + c)}},
        {3, {10, -1, 10, -1}, {Zlib(a) + Zlib(b)}},
        {4, {10, 600, 10, 600, 5, 300}, {c, b, a}},
        {5, {10, 600}, {a}},
    };
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.page);
        ASSERT_EQ(openPage(k.page), 0);
        ZamTag* partsTag = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS);
        ASSERT_NE(partsTag, nullptr);
        int32_t count = 0;
        ASSERT_GE(TagGetCount(partsTag, &count), 0);
        // The tag's count is a count of values, two for each image: page 1 has three images and
        // therefore six values. Even indexes hold rows, odd ones byte counts.
        std::vector<int32_t> pairs(static_cast<size_t>(count));
        ASSERT_GE(TagGetValues(partsTag, 0, ZAM_LONG, count, pairs.data()), 0);
        EXPECT_EQ(pairs, k.pairs);
        int32_t rows = 0;
        for (size_t i = 0; i < pairs.size(); i += 2) rows += pairs[i];
        EXPECT_EQ(rows, tag(ZAMPDF_TAG_HEIGHT));
        const std::string data = readAll(97, static_cast<uint32_t>(k.page));
        std::string joined;
        for (const std::string& part : k.delivered) joined += part;
        // The comparison is made inside EXPECT_TRUE so that a failure prints the size of the data
        // and not hundreds of binary bytes.
        EXPECT_TRUE(data == joined) << data.size() << " bytes";
        // A count of -1 cannot be used as a length, so pages whose parts are only known by
        // decoding stop here, after the rows and the joined data were checked.
        if (pairs[1] < 0) continue;
        // The counts, taken in delivery order, cut the data at each image's end.
        const bool reversed = tag(ZAMPDF_TAG_ORIENTATION) == 3;
        // The position runs through the delivered bytes while the pairs stay in drawing order, so
        // an upside down page takes its pairs from the back. On page 4 the first delivered part
        // uses pair 2, whose count at index 5 is 300, the length of c.
        size_t at = 0;
        for (size_t i = 0; i < k.delivered.size(); ++i) {
            const size_t pair = reversed ? k.delivered.size() - 1 - i : i;
            const size_t length = static_cast<size_t>(pairs[2 * pair + 1]);
            EXPECT_TRUE(data.substr(at, length) == k.delivered[i]) << "part " << i;
            at += length;
        }
        // Nothing may be left over: the counts together have to reach exactly the last delivered
        // byte.
        EXPECT_EQ(at, data.size());
    }
    ASSERT_EQ(openPage(6), 0);
    EXPECT_EQ(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS), nullptr) << "no image, no parts";
    // Page 1 draws three images, so the missing tag here comes from the mode and not from a lack
    // of images.
    for (int32_t other : {ZAMPDF_IMAGE_MODE_FIRST, ZAMPDF_IMAGE_MODE_EVERY_IMAGE}) {
        mode(other);
        ASSERT_EQ(openPage(1), 0);
        EXPECT_EQ(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_STACKED_PARTS), nullptr) << other;
    }
}

// The buffer has room for both images together, 600 + 400 bytes, yet the first call stops at the
// end of the first image. A host can thus rely on each returned piece belonging to one image.
TEST_F(PageRead, OneCallNeverCrossesImages) {
    const std::string first = SeededString(600, 2), second = SeededString(400, 3);
    image(5, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", first);
    image(6, 60, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray", second);
    page(10, kBothHalves, "/Im0 5 0 R /Im1 6 0 R");
    open({10});
    mode(1);
    ASSERT_EQ(openPage(1), 0);
    char buffer[1000];
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), 600);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), 400);
    EXPECT_EQ(std::string(buffer, 400), second);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 1000), -1);
}

// In mode 2 the page numbers count images instead of page objects. The file has one page object
// drawing two images, and the document reports two pages.
TEST_F(PageRead, OneImagePerPage) {
    const std::string a = SeededString(300, 4), b = SeededString(200, 5);
    image(5, 30, 10, "/BitsPerComponent 8", a);
    image(6, 20, 10, "/BitsPerComponent 8", b);
    page(10, "q 612 0 0 792 0 0 cm /Im0 Do /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    // Each pair is an image's object number and the object number of the page that draws it;
    // open() writes them to the document's two parallel image lists. Their order gives the
    // numbering: page 1 is image 5, page 2 is image 6.
    open({10}, {{5, 10}, {6, 10}});
    mode(2);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 2);
    // The second image is opened first, so it is found by its number and not by having gone
    // through the one before it.
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_WIDTH), 20);
    EXPECT_EQ(readAll(64), b);
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(readAll(64), a);
    // A mode past those used above makes the open fail, although the page and its images have just
    // been opened in mode 2.
    mode(3);
    EXPECT_EQ(openPage(1), ZAMPDF_ERR_FORMAT);
}

TEST_F(PageRead, EncodingsTheDriverRemoves) {
    // Random bytes followed by a run of 500 equal ones give the run length coding both literal
    // stretches and repeats. The total is 2507 bytes while the image declares 100 x 25 = 2500: the
    // delivery follows the data and is not cut at the declared rows.
    const std::string plain = SeededString(2000, 6) + std::string(500, 'x') + SeededString(7, 7);
    struct Case {
        const char* filter;
        std::string stored;
        int32_t compression;
    };
    // A chain is removed only as far as the last codec the host can decode. With ASCII85 around
    // Flate the ASCII85 goes and the Flate stays, so the tag says 50013 and the host gets the
    // compressed bytes. The other three chains end in plain samples and compression 1.
    const std::vector<Case> cases = {
        {"/ASCIIHexDecode", Hex(plain), 1},
        {"/ASCII85Decode", Base85(plain) + "\n  trailing text", 1},
        {"/RunLengthDecode", RunLength(plain), 1},
        {"[/A85 /Fl]", Base85(Zlib(plain)), 50013},
    };
    int32_t number = 5;
    std::vector<int32_t> pages;
    for (const Case& c : cases) {
        // Images take the numbers 5 to 8 and their pages 150 to 180, each with its content stream
        // at the next number, so no object overwrites another.
        image(number, 100, 25, std::string("/BitsPerComponent 8 /Filter ") + c.filter, c.stored);
        page(number * 10 + 100, kUpright, "/Im0 " + std::to_string(number) + " 0 R");
        pages.push_back(number * 10 + 100);
        ++number;
    }
    open(pages);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].filter);
        ASSERT_EQ(openPage(static_cast<int32_t>(i + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[i].compression);
        const std::string expected = cases[i].compression == 1 ? plain : Zlib(plain);
        // Pieces of one byte stop the decoders at every possible place within a coded group,
        // pieces of up to 4096 let them run. Each pass starts with a reset, so the decoders' state
        // must be set back along with the position.
        for (int piece : {1, 7, 4096}) {
            ZamPdfPageReset(m_page);
            EXPECT_TRUE(readAll(piece, static_cast<uint32_t>(piece)) == expected) << "pieces up to " << piece;
        }
    }
}

// Length byte 0x81 is 129 and stands for 257 - 129 = 128 copies of the byte after it; 0x80 ends
// the data. The literal is split before the A because A is a hex digit and would otherwise be read
// as part of the escape.
TEST_F(PageRead, RunLengthExpandingBeyondItsEncodedSize) {
    // 3 encoded bytes make 128: the room is what is left of the encoded bytes.
    image(5, 128, 1, "/BitsPerComponent 8 /Filter /RunLengthDecode", std::string("\x81" "A\x80", 3));
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    std::vector<int32_t> calls;
    EXPECT_EQ(readAll(1000, 1, &calls), std::string(128, 'A'));
    ASSERT_GE(calls.size(), 2u);
    // The host asks for far more than it gets: the first call is limited to the 3 encoded bytes,
    // the second gives 1. Counts this small are ordinary results, and a reader has to go on until
    // -1 to collect all 128 bytes.
    EXPECT_EQ(calls[0], 3);
    EXPECT_EQ(calls[1], 1);
}

// The hex data ends at its > with 8 bytes, but three blanks still belong to the stored length.
// They must not cause an extra read that returns 0: the call after the 8 bytes reports the end at
// once.
TEST_F(PageRead, HexImageConsumesItsWholeLength) {
    image(5, 8, 1, "/BitsPerComponent 8 /Filter /AHx", "0102030405060708>   ");
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    char buffer[100];
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 100), 8);
    EXPECT_EQ(ZamPdfPageRead(m_page, buffer, 100), -1);
}

// JPEG 2000 boxes and codestreams as a JP2 writer lays them out, for the tests of what a JPX
// image's own data tells.
std::string Big32(uint32_t value) {
    // The most significant byte comes first, as the boxes and marker segments need it: 6 becomes
    // 00 00 00 06. Each cast keeps the low eight bits of the shifted value.
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}
// The length in front of a box counts its own four bytes and the four of the type as well, so the
// 14 bytes of an ihdr give a length of 22. The type is appended as it is and must have exactly
// four characters.
std::string Box(const char* type, const std::string& contents) {
    return Big32(static_cast<uint32_t>(contents.size() + 8)) + type + contents;
}
// A JP2 file: signature, ftyp, jp2h (ihdr of components and depth byte, a colr box when given),
// then the codestream box.
std::string Jp2(uint16_t components, uint8_t depth, const std::string& colr) {
    // The literal begins with zero bytes, so its length of 12 has to be given; without it the
    // string would end before its first byte. The same holds for the other literals with zeros in
    // them.
    const std::string signature("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12);
    // The height comes before the width, so this is the header of a 6 x 2 image. The depth byte
    // holds the bits less one, 7 for 8 bits, and its top bit marks signed samples, which makes
    // 0x87 signed 8-bit data.
    const std::string ihdr = Big32(2) + Big32(6) + std::string{static_cast<char>(components >> 8), static_cast<char>(components)} +
                             std::string{static_cast<char>(depth), 7, 0, 0};
    std::string header = Box("ihdr", ihdr);
    if (!colr.empty()) header += Box("colr", colr);
    // The codestream box holds only two markers and some text, with no size segment behind them.
    // Whatever the driver learns about such an image therefore comes from the header box.
    return signature + Box("ftyp", std::string("jp2 \x00\x00\x00\x00jp2 ", 12)) + Box("jp2h", header) +
           Box("jp2c", std::string("\xFF\x4F\xFF\x51", 4) + "codestream");
}
// Method 1 says that a number for the colour space follows. The cases use 16 for sRGB, 17 for
// greyscale and 12 for CMYK.
std::string Enumerated(uint32_t space) { return std::string("\x01\x00\x00", 3) + Big32(space); }
// A raw codestream: SOC, SIZ of a 6 x 2 image with one depth byte per component.
std::string Codestream(const std::vector<uint8_t>& depths) {
    // After two zero bytes come the image's width and height, its offset, the tile's width and
    // height and the tile's offset, four bytes each. The component count and three bytes per
    // component follow: the depth less one and two sampling steps of 1.
    std::string siz = std::string("\x00\x00", 2) + Big32(6) + Big32(2) + Big32(0) + Big32(0) + Big32(6) + Big32(2) +
                      Big32(0) + Big32(0);
    siz += std::string{0, static_cast<char>(depths.size())};
    for (uint8_t depth : depths) siz += std::string{static_cast<char>(depth), 1, 1};
    // The segment length counts its own two bytes but not the marker. With three components the
    // fields take 2 + 32 + 2 + 9 = 45 bytes, so the length is 47.
    const uint16_t length = static_cast<uint16_t>(siz.size() + 2);
    return std::string("\xFF\x4F\xFF\x51", 4) + std::string{static_cast<char>(length >> 8), static_cast<char>(length)} + siz +
           std::string("\xFF\x90 tile data", 11);
}

// A JPX image that leaves /ColorSpace or /BitsPerComponent to its data is described by its JP2
// header (ihdr's components and bits, colr's enumerated colour space) or its codestream's SIZ,
// and delivered as stored; data that does not tell them is refused with what it has instead.
TEST_F(PageRead, JpxImagesWithoutTheirKeysAreDescribedByTheirData) {
    const std::string rgb = Jp2(3, 7, Enumerated(16));
    // A key in the dictionary wins over the data: with /BitsPerComponent 8 the tag is 8 though the
    // header says 4 bits, and with /DeviceGray there is one sample though the header has three
    // components. An enumerated space also wins over the component count, so sRGB with four
    // components gives three samples. Without an enumerated space the components decide.
    const struct Case {
        const char* name;
        std::string entries;
        std::string stored;
        std::string delivered;
        int32_t samples, bits, photometric;
    } cases[] = {
        {"sRGB", "/Filter /JPXDecode", rgb, rgb, 3, 8, 2},
        {"greyscale", "/Filter /JPXDecode", Jp2(1, 7, Enumerated(17)), Jp2(1, 7, Enumerated(17)), 1, 8, 1},
        {"CMYK", "/Filter /JPXDecode", Jp2(4, 7, Enumerated(12)), Jp2(4, 7, Enumerated(12)), 4, 8, 5},
        {"sRGB and an alpha channel", "/Filter /JPXDecode", Jp2(4, 7, Enumerated(16)), Jp2(4, 7, Enumerated(16)), 3, 8, 2},
        {"an ICC profile: the components", "/Filter /JPXDecode", Jp2(3, 11, std::string("\x02\x00\x00ICC", 6)),
         Jp2(3, 11, std::string("\x02\x00\x00ICC", 6)), 3, 12, 2},
        {"no colr box", "/Filter /JPXDecode", Jp2(1, 15, ""), Jp2(1, 15, ""), 1, 16, 1},
        {"a codestream of three components", "/Filter /JPXDecode", Codestream({7, 7, 7}), Codestream({7, 7, 7}), 3, 8, 2},
        {"a codestream of one", "/Filter /JPXDecode", Codestream({0}), Codestream({0}), 1, 1, 1},
        {"the bits given, the colour not", "/BitsPerComponent 8 /Filter /JPXDecode", Jp2(1, 3, Enumerated(17)),
         Jp2(1, 3, Enumerated(17)), 1, 8, 1},
        {"the colour given, the bits not", "/ColorSpace /DeviceGray /Filter /JPXDecode", rgb, rgb, 1, 8, 1},
        {"behind ASCIIHex", "/Filter [/ASCIIHexDecode /JPXDecode]", streamdata::Hex(rgb) + ">", rgb, 3, 8, 2},
    };
    // Data that does not describe the image gives ZAMPDF_ERR_FORMAT. Two components are different:
    // the header is read without trouble, but there is no colour space to report for that count,
    // so the error is ZAMPDF_ERR_COLOR_SPACE. The cut case keeps 30 bytes, which end inside a
    // segment that says it is 47 long.
    const struct Refused {
        const char* name;
        std::string stored;
        int32_t error;
        std::string text;
    } refused[] = {
        {"no JP2 header box", std::string("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12) + Box("jp2c", "data"),
         ZAMPDF_ERR_FORMAT, "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has no JP2 header box (jp2h)"},
        {"no image header", std::string("\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12) + Box("jp2h", Box("colr", Enumerated(16))),
         ZAMPDF_ERR_FORMAT, "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has no JP2 image header box (ihdr)"},
        {"not JPEG 2000", "JP2 data", ZAMPDF_ERR_FORMAT,
         "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has neither a JP2 signature nor a codestream SOC marker"},
        {"a cut SIZ", Codestream({7, 7, 7}).substr(0, 30), ZAMPDF_ERR_FORMAT,
         "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has no whole codestream SIZ marker segment"},
        {"depths that differ", Codestream({7, 15}), ZAMPDF_ERR_FORMAT,
         "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has components of different depths"},
        {"signed samples", Jp2(1, 0x87, Enumerated(17)), ZAMPDF_ERR_FORMAT,
         "JPEG 2000 image without /ColorSpace and /BitsPerComponent: its data has signed samples"},
        {"two components", Jp2(2, 7, ""), ZAMPDF_ERR_COLOR_SPACE, "JPEG 2000 image without /ColorSpace of 2 components not supported"},
    };
    std::vector<int32_t> pages;
    // Each image takes three numbers, itself, its page and the page's content, and the step of 10
    // keeps them apart. The refused images go on counting where the others stop.
    int32_t number = 100;
    for (const Case& c : cases) {
        image(number, 6, 2, c.entries, c.stored);
        page(number + 1, kUpright, "/Im0 " + std::to_string(number) + " 0 R");
        pages.push_back(number + 1);
        number += 10;
    }
    for (const Refused& r : refused) {
        image(number, 6, 2, "/Filter /JPXDecode", r.stored);
        page(number + 1, kUpright, "/Im0 " + std::to_string(number) + " 0 R");
        pages.push_back(number + 1);
        number += 10;
    }
    open(pages);
    // One counter runs through both tables, so the pages have to be opened in the order in which
    // they were pushed above.
    int32_t pageNumber = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(openPage(pageNumber++), 0) << errorText();
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), ZAMPDF_COMPRESSION_JPX);
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), c.samples);
        EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), c.bits);
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), c.photometric);
        // The open has already looked into this data to describe the image. The delivery must
        // still begin at the first byte and give the whole of it, headers included.
        EXPECT_EQ(readAll(7), c.delivered);
    }
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(openPage(pageNumber++), r.error);
        EXPECT_EQ(errorText(), r.text);
    }
}


TEST_F(PageRead, Ascii85DataEndsBeforeItsEndMark) {
    // 100 stored bytes with "~>" at index 97: 97 encoded bytes, whatever follows the mark.
    std::string text;
    while (text.size() < 95) text += "FCfN8";
    // The 95 characters are 19 groups of five. With two blanks, the end mark and one more
    // character the text is 100 bytes long, and the mark stands at index 97.
    text = text.substr(0, 95) + "  ~>x";
    ASSERT_EQ(text.size(), 100u);
    ASSERT_EQ(text.find("~>"), 97u);
    image(5, 76, 1, "/BitsPerComponent 8 /Filter /A85", text);
    image(6, 4, 1, "/BitsPerComponent 8 /Filter /A85", "FCfN8");  // no end mark
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    // The length kept for the image stops in front of the mark, with the two blanks still counted.
    // The driver finds it at the open, before any byte is read.
    EXPECT_EQ(m_page->reading.imageLengths[0], 97);
    std::string expected;
    // Each group FCfN8 decodes to the four letters of "test", so 95 characters make 76 bytes, the
    // image's declared width.
    for (int i = 0; i < 19; ++i) expected += "test";
    EXPECT_EQ(readAll(5), expected);
    // Without an end mark the length cannot be found, so it is the open that fails and not a later
    // read.
    EXPECT_EQ(openPage(2), ZAMPDF_ERR_FORMAT);
}

// Refused images name their filter chain or colour space in the document's error text; a page
// that opens empties it again.
TEST_F(PageRead, FiltersTheHostCannotBeToldAbout) {
    struct Case {
        const char* entries;
        const char* text;
    };
    // Filters and colour spaces share one error code, and only the text tells them apart. The
    // refusal rests on the dictionary alone: the stored data is four letters, and object 9, which
    // two of the spaces refer to, is not in the file.
    const Case cases[] = {
        {"/ColorSpace /DeviceGray /Filter [/FlateDecode /Crypt]", "filter chain [/FlateDecode /Crypt] not supported"},
        {"/ColorSpace /DeviceGray /Filter [/DCTDecode /FlateDecode]", "filter chain [/DCTDecode /FlateDecode] not supported"},
        {"/ColorSpace /DeviceGray /Filter /Foo", "filter chain /Foo not supported"},
        {"/ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]", "colour space /Lab not supported"},
        {"/ColorSpace [/Separation /Spot /DeviceCMYK 9 0 R]", "colour space /Separation not supported"},
        {"/ColorSpace [/DeviceN [/A /B] /DeviceCMYK 9 0 R]", "colour space /DeviceN not supported"},
        {"/ColorSpace [/Indexed [/Lab << >>] 1 <00000000>]", "/Indexed over colour space /Lab not supported"},
        {"/ColorSpace /DeviceCMYK /Decode [0 0.5 0 1 0 1 0 1]",
         "/Decode other than [0 1] or [1 0] for each CMYK component not supported"},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 10, 10, std::string("/BitsPerComponent 8 ") + cases[k].entries, "xxxx");
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    // One good page is placed behind the refused ones, so that opening it shows the last refusal's
    // text being cleared.
    image(5, 2, 1, "/BitsPerComponent 8 /ColorSpace /DeviceGray", "ok");
    page(6, kUpright, "/Im0 5 0 R");
    pages.push_back(6);
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].entries);
        EXPECT_EQ(openPage(static_cast<int32_t>(k + 1)), ZAMPDF_ERR_COLOR_SPACE);
        EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_COLOR_SPACE);
        EXPECT_EQ(errorText(), cases[k].text);
    }
    ASSERT_EQ(openPage(static_cast<int32_t>(pages.size())), 0);
    EXPECT_EQ(errorText(), "");
    EXPECT_EQ(openPage(static_cast<int32_t>(pages.size()) + 1), ZAMPDF_ERR_PAGE_NUMBER);
}

// The fixture's tag() returns -1 for a tag that is not there. The checks against -1 thus show that
// the parameters of one filter leave no tag on a page that uses the other.
TEST_F(PageRead, DecodeParametersBecomeTags) {
    // A PNG predictor puts one byte in front of each row, so two rows of 8 samples are 18 bytes
    // before compression.
    image(5, 8, 2, "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 8 >>",
          Zlib(std::string(18, '\0')));
    image(6, 1728, 2, "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K 1 /Columns 1728 /BlackIs1 true >>",
          "faxdata");
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PREDICTOR), ZAMPDF_PREDICTOR_PNG);
    EXPECT_EQ(tag(ZAMPDF_TAG_T4_OPTIONS), -1);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), 3);
    EXPECT_EQ(tag(ZAMPDF_TAG_T4_OPTIONS), 1);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 1) << "1 bits are black";
    EXPECT_EQ(tag(ZAMPDF_TAG_PREDICTOR), -1);
}

// The colour map itself lies in the document and only its count in the page, so each open replaces
// the colours of the page before. The map has to be checked while its page is the one opened last.
TEST_F(PageRead, IndexedColourMaps) {
    stream(7, "", std::string("\x00\x55\xAA\xFF", 4));
    const std::string indexes("\x00\x01\x02\x03", 4);
    image(5, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 3 7 0 R]", indexes);
    // hival 300: the map keeps 256 entries and nothing is written beyond it.
    stream(8, "", std::string(3 * 301, '\x11'));
    image(6, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 300 8 0 R]", indexes);
    // The highest index is 1, so the string holds two entries of three bytes: 00 00 FF and FF FF
    // 00.
    image(9, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <0000FFFFFF00>]", indexes);
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 9 0 R");
    open({10, 20, 30});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(m_page->colorMapCount, 4);
    // The host's map has three bytes per entry whatever the base. A grey table of 00 55 AA FF is
    // therefore spread out, each value written three times, and four table bytes fill twelve.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 12),
              std::string("\x00\x00\x00\x55\x55\x55\xAA\xAA\xAA\xFF\xFF\xFF", 12));
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 3);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(m_page->colorMapCount, 256);
    ASSERT_EQ(openPage(3), 0) << "a table given as a string";
    EXPECT_EQ(m_page->colorMapCount, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 6), std::string("\x00\x00\xFF\xFF\xFF\x00", 6));
}

// The map holds 256 entries: a hival of 255 fills it, a larger one keeps the first 256 entries
// of its table and never more bytes than the map's size, from a stream or from a string.
TEST_F(PageRead, ColourMapsAtTheirBound) {
    struct Case {
        int32_t hival;
        bool asString;
        int32_t entries;
    };
    // The number is the highest index, not the count: 254 means 255 entries, 255 fills the map
    // with 256, and 256 and 257 are the first two values that have to be cut.
    const Case cases[] = {{254, false, 255}, {255, false, 256}, {256, false, 256}, {257, false, 256},
                          {254, true, 255},  {255, true, 256},  {256, true, 256},  {257, true, 256}};
    const std::string indexes("\x00\x01\xFE\xFF", 4);
    for (const Case& c : cases) {
        // Every case builds a file of its own, so the fixture's set-up runs again to empty the
        // builder and the files in memory. Page and document of the case must be released at the
        // end of the round, because open() stores a new document over the old pointer.
        SetUp();
        // Every entry of the table told apart; the bytes past the map's 768 are zeros, which
        // would clear what follows the map if they were copied.
        std::string table = SeededString(static_cast<size_t>(3 * (c.hival + 1)), static_cast<uint32_t>(c.hival));
        // 768 is 256 entries of 3 bytes. With index 257 the table has 774 bytes and its last 6
        // become zeros; with 254 it has 765, and the minimum keeps the start of the fill from
        // passing the end.
        std::fill(table.begin() + std::min<size_t>(table.size(), 768), table.end(), '\0');
        std::string space = "/ColorSpace [/Indexed /DeviceRGB " + std::to_string(c.hival);
        if (c.asString) {
            space += " <" + Hex(table) + "]";   // Hex ends the string
        } else {
            stream(7, "", table);
            space += " 7 0 R]";
        }
        image(5, 4, 1, "/BitsPerComponent 8 " + space, indexes);
        page(10, kUpright, "/Im0 5 0 R");
        open({10});
        // The map is filled with a known pattern before the open, so an entry that was never
        // written shows up as EE bytes in the comparison below.
        std::memset(m_document->colorMap, 0xEE, sizeof m_document->colorMap);
        ASSERT_EQ(openPage(1), 0) << c.hival << (c.asString ? " string" : " stream");
        const std::string row = std::to_string(c.hival) + (c.asString ? " string" : " stream");
        EXPECT_EQ(m_page->colorMapCount, c.entries) << row;
        // open() set this flag to 1. If more than 768 bytes were copied, the zeros at the table's
        // end would land on it and the check would find 0.
        EXPECT_TRUE(m_document->foreignFile) << "the byte after the map, hival " << row;
        const std::string map(reinterpret_cast<const char*>(m_document->colorMap), sizeof m_document->colorMap);
        EXPECT_EQ(map.substr(0, 3 * static_cast<size_t>(c.entries)), table.substr(0, 3 * static_cast<size_t>(c.entries)))
            << row;
        ZamPdfPageClose(m_page);
        // The pointers are cleared after the release, or TearDown would close the same page and
        // free the same document again after the last case.
        m_page = nullptr;
        ZamPdfFree(m_document);
        m_document = nullptr;
    }
}

// A tag's value can be the data itself or an offset into the file, and the tag's flag decides
// which. The test uses one tag both ways and reads the image afterwards, as reading from elsewhere
// in the file must not move the delivery's position.
TEST_F(PageRead, PageDataFromTheFile) {
    image(5, 10, 1, "/BitsPerComponent 8", "0123456789");
    page(3, kUpright, "/Im0 5 0 R");
    open({3});
    ASSERT_EQ(openPage(1), 0);
    ZamTag* tag = TagCreate(40000, ZAM_LONG, 0);
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(TagListAdd(ZamPdfPageTags(m_page), tag), 0);
    const int32_t offset = static_cast<int32_t>(m_file.offsetOf(5));
    TagSetValue(tag, offset);
    // As long as the flag is not set, the call copies the value out of the tag, here one 32-bit
    // number into the first four bytes of the buffer.
    char buffer[8] = {0};
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 0, ZAM_LONG, 1, buffer), 0) << "values in the tag";
    int32_t value = 0;
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, offset);
    TagSetFlags(tag, ZAMTAG_FLAG_IN_FILE);
    // The tag now holds the offset of object 5, which begins with "5 0 obj". Starting 2 bytes
    // further on, five characters are "0 obj".
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 2, ZAM_ASCII, 5, buffer), 0);
    EXPECT_EQ(std::string(buffer, 5), "0 obj");
    // Two bytes past this offset no longer fit a signed 32-bit position. The call has to report a
    // seek error, through its result and through the document's error alike.
    TagSetValue(tag, INT32_MAX);
    EXPECT_EQ(ZamPdfPageGetData(m_page, tag, 2, ZAM_ASCII, 5, buffer), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_SEEK);
    // The page's own delivery is not disturbed.
    EXPECT_EQ(readAll(3), "0123456789");
}

// A failed read must leave the delivery where it was, so that calling again gives the missing
// bytes. The three pages do this with stored, hex and run length data, since a decoder could
// otherwise lose or repeat the input it already holds.
TEST_F(PageRead, ReadErrorsAreReturnedAndNothingIsLost) {
    const std::string plain = SeededString(3000, 9);
    image(5, 100, 30, "/BitsPerComponent 8", plain);
    image(6, 100, 30, "/BitsPerComponent 8 /Filter /AHx", Hex(plain));
    image(7, 100, 30, "/BitsPerComponent 8 /Filter /RL", RunLength(plain));
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 7 0 R");
    open({10, 20, 30});
    for (int32_t number = 1; number <= 3; ++number) {
        for (int failAt = 1; failAt <= 14; ++failAt) {
            SCOPED_TRACE("page " + std::to_string(number) + " read " + std::to_string(failAt));
            ASSERT_EQ(openPage(number), 0);
            // The failure is armed after the page is open, so it strikes a read of the delivery
            // and not one of the open.
            testio::FailReadAt(failAt);
            std::string out;
            char buffer[700];
            int errors = 0;
            // The loop goes on after a read error and leaves only at the end of the data. Its
            // bound turns a delivery that never ends into a failed comparison instead of a hanging
            // test.
            for (int guard = 0; guard < 10000; ++guard) {
                int32_t got = ZamPdfPageRead(m_page, buffer, sizeof buffer);
                if (got < 0) {
                    if (ZamPdfError(m_document) == ZAMPDF_ERR_NO_DATA) break;
                    EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_READ);
                    ++errors;
                    continue;
                }
                out.append(buffer, static_cast<size_t>(got));
            }
            testio::FailReadAt(0);
            // There is no error at all when the page needs fewer reads than failAt. When there is
            // one it occurs once, and the output must be complete in both cases.
            EXPECT_LE(errors, 1);
            EXPECT_EQ(out, plain);
        }
    }
}

// The page combines an indexed colour space with its table in a stream, a filter the driver
// removes and compressed content, so that the open passes through many different allocations, each
// of which fails once.
TEST_F(PageRead, AllocationFailureAtEveryStep) {
    stream(7, "", std::string("\x00\x55\xAA\xFF", 4));
    image(5, 4, 1, "/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 3 7 0 R] /Filter /AHx", "00010203>");
    object(3, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>");
    stream(4, "/Filter /FlateDecode", Zlib(kUpright));
    open({3});
    // The count is taken with the document open and no page. Every round has to come back to it,
    // whether its open failed or succeeded.
    const int32_t live = MemTestLiveBlocks();
    bool opened = false;
    for (int32_t n = 1; n < 200 && !opened; ++n) {
        SCOPED_TRACE(n);
        MemTestFailAfter(n);
        int32_t result = openPage(1);
        // An open that needs fewer than n allocations never meets the failure. That is how the
        // loop notices that it has gone through them all.
        bool failed = MemTestCalls() >= n;
        MemTestFailAfter(0);
        // An open may succeed although an allocation failed. The page must then deliver the right
        // bytes all the same, and the loop goes on with the next n.
        if (result == 0) {
            opened = !failed;
            EXPECT_EQ(readAll(2), std::string("\x00\x01\x02\x03", 4));
            ZamPdfPageClose(m_page);
            m_page = nullptr;
        } else {
            EXPECT_TRUE(failed);
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(m_page, nullptr);
        }
        EXPECT_EQ(MemTestLiveBlocks(), live);
    }
    // The loop must have ended with an undisturbed open; stopping at the limit of 200 would leave
    // later allocations untried.
    EXPECT_TRUE(opened);
}

}  // namespace

namespace {

// ICCBased images by the profile's component count, with and without /Alternate, and as the
// base of an Indexed space; the calibrated spaces as bases too, as the device spaces they
// calibrate (tiff2pdf writes [/Indexed [/CalRGB ...] ...] for a palette TIFF with a white point).
TEST_F(PageRead, IccBasedSpacesByComponentCount) {
    // The profile is random bytes, and its images open nevertheless: the component count comes
    // from the stream's /N or, without it, from /Alternate, not from the profile.
    const std::string profile = SeededString(64, 9);
    stream(7, "/N 1", profile);
    stream(8, "/N 3", profile);
    stream(9, "/N 3 /Alternate /DeviceRGB", profile);
    stream(10, "/N 4 /Alternate /DeviceCMYK", profile);
    stream(11, "/N 1 /Alternate /DeviceRGB", profile);
    stream(12, "/Alternate /DeviceGray", profile);
    stream(13, "", std::string("\x00\x80\xFF", 3));
    stream(14, "", std::string("\x10\x20\x30\x40\x50\x60", 6));
    const std::string gray = SeededString(8, 1);
    const std::string rgb = SeededString(24, 2);
    const std::string cmyk = SeededString(32, 3);
    struct Case {
        const char* space;
        // This member is a reference, so the strings it refers to must live as long as the table.
        // They are locals declared before it.
        const std::string& data;
        int32_t result;
        int32_t photometric;
        int32_t samples;
    };
    // Object 11 is refused because its one component does not agree with an RGB alternate. An
    // Indexed image always has one sample; its photometric value is 3, or 5 over a CMYK base. The
    // table for that CMYK case is two bytes short of two entries, and the page opens even so.
    const Case cases[] = {
        {"[/ICCBased 7 0 R]", gray, 0, 1, 1},
        {"[/ICCBased 8 0 R]", rgb, 0, 2, 3},
        {"[/ICCBased 9 0 R]", rgb, 0, 2, 3},
        {"[/ICCBased 10 0 R]", cmyk, 0, 5, 4},
        {"[/ICCBased 11 0 R]", gray, ZAMPDF_ERR_COLOR_SPACE, 0, 0},
        {"[/ICCBased 12 0 R]", gray, 0, 1, 1},
        {"[/Indexed [/ICCBased 7 0 R] 2 13 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/ICCBased 9 0 R] 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/ICCBased 10 0 R] 1 14 0 R]", gray, 0, 5, 1},
        {"[/Indexed [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/CalGray << /WhitePoint [0.9505 1 1.089] >>] 2 13 0 R]", gray, 0, 3, 1},
        {"[/Indexed /CalRGB 1 14 0 R]", gray, 0, 3, 1},
        {"[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] >>] 1 14 0 R]", gray, ZAMPDF_ERR_COLOR_SPACE, 0, 0},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 8, 1, std::string("/BitsPerComponent 8 /ColorSpace ") + cases[k].space, cases[k].data);
        // 8 x 1 pixels on 8 x 1 points: 72 dpi.
        page(imageNumber + 1, "q 8 0 0 1 0 0 cm /Im0 Do Q", "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), c.result) << c.space;
        if (c.result) continue;
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), c.photometric) << c.space;
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), c.samples) << c.space;
        EXPECT_EQ(readAll(5), c.data) << c.space;
    }
    // The gray base of an Indexed space spreads each entry over the three colours.
    ASSERT_EQ(openPage(7), 0);
    // Page 7 is the seventh row of the table, the first Indexed one; pages 10 and 11 below are the
    // CalRGB and CalGray rows. These numbers have to change with any row added in front of them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 9),
              std::string("\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF", 9));
    // A CalRGB base keeps the table's triples; a CalGray base spreads its entries like DeviceGray.
    ASSERT_EQ(openPage(10), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 6), std::string("\x10\x20\x30\x40\x50\x60", 6));
    ASSERT_EQ(openPage(11), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_document->colorMap), 9),
              std::string("\x00\x00\x00\x80\x80\x80\xFF\xFF\xFF", 9));
}

}  // namespace

namespace {

// An image mask's painted samples (0, or 1 with /Decode [1 0]) are black for the host however
// the mask is stored: uncompressed, behind Flate, or inline, where Ghostscript names the key /IM
// (with /BPC 1 or, as the standard allows, without it).
TEST_F(PageRead, ImageMasksPaintInBlackHoweverStored) {
    // 16 samples of one bit take 2 bytes, so 8 rows are 16 bytes.
    const std::string bits = SeededString(16, 21);
    struct Case {
        const char* name;
        std::string content;
        int32_t compression, photometric;
    };
    // The XObject masks give no /BitsPerComponent. A mask has one bit by definition, and the tag
    // checked below must say 1 all the same.
    image(5, 16, 8, "/ImageMask true", bits);
    image(6, 16, 8, "/ImageMask true /Decode [1 0]", bits);
    image(7, 16, 8, "/ImageMask true /Filter /FlateDecode", Zlib(bits));
    image(8, 16, 8, "/ImageMask true /Decode [1 0] /Filter /FlateDecode", Zlib(bits));
    // Without /Decode the painted samples are 0, so black is zero; [1 0] makes the painted samples
    // 1, so white is zero. The filter does not change this: a Flate mask gets the same photometric
    // value as a stored one.
    const Case cases[] = {
        {"stored", "q 16 0 0 8 0 0 cm /M0 Do Q", ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"stored, inverted", "q 16 0 0 8 0 0 cm /M1 Do Q", ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
        {"Flate", "q 16 0 0 8 0 0 cm /M2 Do Q", ZAMPDF_COMPRESSION_FLATE, ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"Flate, inverted", "q 16 0 0 8 0 0 cm /M3 Do Q", ZAMPDF_COMPRESSION_FLATE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
        {"inline", "q 16 0 0 8 0 0 cm BI /W 16 /H 8 /IM true ID " + bits + " EI Q", ZAMPDF_COMPRESSION_NONE,
         ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO},
        {"inline, inverted", "q 16 0 0 8 0 0 cm BI /IM true /W 16 /H 8 /BPC 1 /D [1 0] ID " + bits + " EI Q",
         ZAMPDF_COMPRESSION_NONE, ZAMPDF_PHOTOMETRIC_WHITE_IS_ZERO},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const int32_t number = 20 + 2 * static_cast<int32_t>(k);
        // All pages list the same four masks, and the content of each decides which is drawn. The
        // inline cases draw none of them.
        page(number, cases[k].content, "/M0 5 0 R /M1 6 0 R /M2 7 0 R /M3 8 0 R");
        pages.push_back(number);
    }
    open(pages);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        SCOPED_TRACE(cases[k].name);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0) << errorText();
        EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), 1);
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), 1);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[k].compression);
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), cases[k].photometric);
        // The mask's bytes as stored (an inline one's data begins with them).
        const std::string stored = cases[k].compression == ZAMPDF_COMPRESSION_FLATE ? Zlib(bits) : bits;
        EXPECT_EQ(readAll(5).substr(0, stored.size()), stored);
    }
}

}  // namespace

namespace {

// CMYK images and sixteen-bit samples: delivered as stored, described by their tags.
TEST_F(PageRead, CmykAndSixteenBitSamplesAsStored) {
    // The data fits 6 x 2 pixels of 8-bit CMYK, 48 bytes, and of 16-bit grey, 24 bytes. The 16-bit
    // CMYK and RGB cases reuse it although they would need 96 and 72: the delivery hands out what
    // is stored and does not measure it against the image's size.
    const std::string cmyk = SeededString(4 * 6 * 2, 11);
    const std::string deep = SeededString(2 * 6 * 2, 12);
    stream(9, "/N 4", SeededString(40, 3));
    stream(8, "", std::string("\x00\x10\x20\x30\xFF\xEE\xDD\xCC", 8));
    struct Case {
        std::string entries;
        std::string stored;
        std::string delivered;
        int32_t compression, photometric, samples, bits;
        std::vector<uint16_t> dotRange;   // empty: no ZAMPDF_TAG_DOT_RANGE
        int32_t byteOrder;                // -1: no ZAMPDF_TAG_BYTE_ORDER
    };
    // An inverted /Decode is told in different ways: grey images change their photometric value,
    // CMYK images get a dot range. There each [0 1] becomes 0 and the highest sample value and [1
    // 0] the reverse, so 255 and 0 at 8 bits and 65535 and 0 at 16. Sixteen-bit samples also get
    // the byte order 0x4D4D, most significant byte first.
    const std::vector<Case> cases = {
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK", cmyk, cmyk, 1, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace [/ICCBased 9 0 R] /Filter /FlateDecode", Zlib(cmyk), Zlib(cmyk), 50013, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode", "JPEG", "JPEG", 6, 5, 4, 8, {}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]", cmyk, cmyk, 1, 5, 4, 8,
         {255, 0, 255, 0, 255, 0, 255, 0}, -1},
        {"/BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode /Decode [0 1 1.0 0 0 1 0 1]", "JPEG", "JPEG", 6, 5,
         4, 8, {0, 255, 255, 0, 0, 255, 0, 255}, -1},
        {"/BitsPerComponent 16 /ColorSpace /DeviceCMYK /Decode [0 1 0 1 0 1 1 0]", cmyk, cmyk, 1, 5, 4, 16,
         {0, 65535, 0, 65535, 0, 65535, 65535, 0}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceGray", deep, deep, 1, 1, 1, 16, {}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceGray /Decode [1 0]", deep, deep, 1, 0, 1, 16, {}, 0x4D4D},
        {"/BitsPerComponent 16 /ColorSpace /DeviceRGB /Filter /FlateDecode", Zlib(deep), Zlib(deep), 50013, 2, 3, 16, {}, 0x4D4D},
        {"/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode", "JP2 data", "JP2 data", 34712, 2, 3, 8, {}, -1},
        {"/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode", "JB2", "JB2", 34715, 0, 1, 1, {}, -1},
        {"/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode /Decode [1 0]", "JB2", "JB2", 34715, 1, 1, 1, {}, -1},
        // An Indexed space over CMYK: one sample, an index into the four planes of the map.
        {"/BitsPerComponent 8 /ColorSpace [/Indexed /DeviceCMYK 1 8 0 R]", "\x01\x00", "\x01\x00", 1, 5, 1, 8, {}, -1},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        image(imageNumber, 6, 2, cases[k].entries, cases[k].stored);
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    open(pages);
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.entries);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), c.compression);
        EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tag(ZAMPDF_TAG_SAMPLES_PER_PIXEL), c.samples);
        EXPECT_EQ(tag(ZAMPDF_TAG_BITS_PER_SAMPLE), c.bits);
        EXPECT_EQ(tag(ZAMPDF_TAG_BYTE_ORDER), c.byteOrder);
        ZamTag* dotRange = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_DOT_RANGE);
        // The tag must be there exactly when a range is expected, so a needless tag fails the case
        // just as a missing one does.
        ASSERT_EQ(dotRange != nullptr, !c.dotRange.empty());
        if (dotRange) {
            // Two values for each of the four components, the value for no ink first and the one
            // for full ink second.
            std::vector<uint16_t> values(8);
            ASSERT_GE(TagGetValues(dotRange, 0, ZAM_SHORT, 8, values.data()), 0);
            EXPECT_EQ(values, c.dotRange);
        }
        EXPECT_EQ(readAll(7), c.delivered);
    }
    // The CMYK palette: two entries of four bytes, each plane 256 values, the last repeated.
    ASSERT_EQ(openPage(static_cast<int32_t>(cases.size())), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), 2);
    ZamTag* map = TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_COLOR_MAP);
    ASSERT_NE(map, nullptr);
    int32_t count = 0;
    ASSERT_GE(TagGetCount(map, &count), 0);
    // The map is laid out by plane: 256 values for the first component, then 256 for the second
    // and so on, even though the palette has two entries only.
    ASSERT_EQ(count, 4 * 256);
    std::vector<uint16_t> planes(4 * 256);
    ASSERT_GE(TagGetValues(map, 0, ZAM_SHORT, 4 * 256, planes.data()), 0);
    const uint8_t entries[2][4] = {{0x00, 0x10, 0x20, 0x30}, {0xFF, 0xEE, 0xDD, 0xCC}};
    for (int plane = 0; plane < 4; ++plane) {
        // The 8-bit values are widened to 16 bits by multiplying with 257, which repeats the byte:
        // 0x10 becomes 0x1010 and 0xFF becomes 0xFFFF, so full ink stays full.
        EXPECT_EQ(planes[plane * 256 + 0], entries[0][plane] * 257) << plane;
        EXPECT_EQ(planes[plane * 256 + 1], entries[1][plane] * 257) << plane;
        // Indexes beyond the palette repeat its last entry up to 255, so every index the samples
        // can hold has a colour in the map.
        EXPECT_EQ(planes[plane * 256 + 255], entries[1][plane] * 257) << plane;
    }
}

// The palette tag gives the Indexed space's own count beside the host's map size.
TEST_F(PageRead, PaletteEntriesBesideTheMapSize) {
    // Samples of 4 bits could address 16 entries, but the highest index is 11 and the table has
    // 12. The tag must give this 12, not a number worked out from the bits.
    stream(7, "", SeededString(3 * 12, 5));
    image(5, 4, 1, "/BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 11 7 0 R]", "\x01\x23");
    image(6, 4, 1, "/BitsPerComponent 8 /ColorSpace /DeviceRGB", SeededString(12, 1));
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    open({10, 20});
    ASSERT_EQ(openPage(1), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), 12);
    EXPECT_EQ(tag(ZAMPDF_TAG_PHOTOMETRIC), 3);
    ASSERT_EQ(openPage(2), 0);
    EXPECT_EQ(tag(ZAMPDF_TAG_PALETTE_ENTRIES), -1) << "no palette, no tag";
}

// A compression behind filters the driver removes reaches the host as the codec's bytes, in
// pieces of any size, whatever the chain expands to.
TEST_F(PageRead, WrappedCodecsDeliveredAsTheCodecsBytes) {
    // The host's LZW decoder of this build.
    platform::ModuleOverride("zamlzwn", ZAMPDF_LIB_DIR "/libzamlzwn.so");
    ReleaseLzwLibrary();
    // The 70000 random bytes hardly compress and the 30000 equal ones shrink to almost nothing.
    // The decoders thus meet both input about as long as its output and input that expands many
    // times over.
    const std::string codec = SeededString(70000, 21) + std::string(30000, 'z');
    std::string lzw;
    for (uint8_t byte : lzwtest::Encode(lzwtest::Bytes(codec.begin(), codec.end()), 1)) lzw += static_cast<char>(byte);
    struct Case {
        const char* filter;
        std::string stored;
        int32_t compression;
        std::string delivered;
    };
    // Filters are listed from the outside in, and the last one names what the host receives. The
    // null in the parameters stands for the LZW filter, so /K -1 belongs to the fax data and gives
    // compression 4. Where the last filter is one the driver removes, as RunLength or ASCII85,
    // plain samples with compression 1 are left.
    const std::vector<Case> cases = {
        {"[/FlateDecode /DCTDecode]", Zlib(codec), 6, codec},
        {"[/A85 /FlateDecode /DCTDecode]", Base85(Zlib(codec)) + "~>", 6, codec},
        {"[/LZWDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 >>]", lzw, 4, codec},
        {"[/RunLengthDecode /JPXDecode]", RunLength(codec), 34712, codec},
        {"[/AHx /FlateDecode /JBIG2Decode]", Hex(Zlib(codec)) + ">", 34715, codec},
        // The last Flate is the host's, as a Flate image alone is.
        {"[/FlateDecode /FlateDecode]", Zlib(Zlib(codec)), 50013, Zlib(codec)},
        {"[/FlateDecode /RunLengthDecode]", Zlib(RunLength(codec)), 1, codec},
        {"[/AHx /A85]", Hex(Base85(codec) + "~>") + ">", 1, codec},
    };
    std::vector<int32_t> pages;
    for (size_t k = 0; k < cases.size(); ++k) {
        const int32_t imageNumber = 100 + 10 * static_cast<int32_t>(k);
        // The images declare 100 x 10 samples, while most chains deliver 100000 bytes. The
        // declared size must not limit what comes out of the chain.
        image(imageNumber, 100, 10, std::string("/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter ") + cases[k].filter,
              cases[k].stored);
        page(imageNumber + 1, kUpright, "/Im0 " + std::to_string(imageNumber) + " 0 R");
        pages.push_back(imageNumber + 1);
    }
    // Two wrapped images stacked: one after the other.
    image(5, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]", Zlib("first"));
    image(6, 100, 10, "/BitsPerComponent 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode]", Zlib("second"));
    // The image drawn first lies in the lower half and the second above it. Both are upright, so
    // the stack follows the order of drawing and not the place on the page, and the expected data
    // is "firstsecond".
    page(7, "q 612 0 0 396 0 0 cm /Im0 Do Q q 612 0 0 396 0 396 cm /Im1 Do Q", "/Im0 5 0 R /Im1 6 0 R");
    pages.push_back(7);
    open(pages);
    const int pieces[] = {1, 700, 100000};
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].filter);
        for (int piece : pieces) {
            // The page is opened anew for each piece size, so every pass begins with decoders that
            // have not run yet. The reset is tried on its own after the last pass.
            ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
            EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), cases[k].compression);
            const std::string delivered = piece == 1 ? readAll(1) : readAll(piece, static_cast<uint32_t>(k));
            EXPECT_TRUE(delivered == cases[k].delivered) << piece << ": " << delivered.size() << " bytes";
        }
        // A reset starts again from the first byte.
        ZamPdfPageReset(m_page);
        EXPECT_TRUE(readAll(4096) == cases[k].delivered);
    }
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    // The stacked page was pushed last, so its number is the length of the list.
    ASSERT_EQ(openPage(static_cast<int32_t>(pages.size())), 0);
    EXPECT_EQ(readAll(3), "firstsecond");
}

// JBIG2 data with /JBIG2Globals: the globals' segments first (their own filters removed), then
// the page's; a stacked page of two JBIG2 images delivers the first alone.
TEST_F(PageRead, Jbig2GlobalsComeFirst) {
    // Image 5 is stored plainly with compressed globals, image 6 is compressed with plain globals.
    // Either side can thus need decoding while the other does not, and the host gets the same 2900
    // bytes from both.
    const std::string globals = SeededString(900, 31);
    const std::string segments = SeededString(2000, 32);
    stream(9, "/Filter /FlateDecode", Zlib(globals));
    stream(8, "", globals);
    image(5, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 9 0 R >>", segments);
    image(6, 64, 64, "/BitsPerComponent 1 /Filter [/FlateDecode /JBIG2Decode] /DecodeParms [null << /JBIG2Globals 8 0 R >>]",
          Zlib(segments));
    image(7, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode", segments);
    page(10, kUpright, "/Im0 5 0 R");
    page(20, kUpright, "/Im0 6 0 R");
    page(30, kUpright, "/Im0 7 0 R");
    page(40, "q 612 0 0 396 0 0 cm /Im0 Do Q q 612 0 0 396 0 396 cm /Im1 Do Q", "/Im0 5 0 R /Im1 7 0 R");
    open({10, 20, 30, 40});
    for (int32_t number : {1, 2}) {
        SCOPED_TRACE(number);
        ASSERT_EQ(openPage(number), 0);
        EXPECT_EQ(tag(ZAMPDF_TAG_COMPRESSION), ZAMPDF_COMPRESSION_JBIG2);
        EXPECT_TRUE(readAll(333) == globals + segments);
        // The globals are part of the delivery, so a reset has to go back in front of them and not
        // just to the start of the image's own data.
        ZamPdfPageReset(m_page);
        EXPECT_TRUE(readAll(1) == globals + segments);
    }
    ASSERT_EQ(openPage(3), 0);
    EXPECT_TRUE(readAll(500) == segments);
    // Stacked JBIG2 images would be one page's segments after another's: no JBIG2 stream.
    mode(ZAMPDF_IMAGE_MODE_STACKED);
    // The refusal comes from the open, so no byte of either image reaches the host. The first
    // image alone would be accepted, as page 1 shows.
    EXPECT_EQ(openPage(4), ZAMPDF_ERR_COLOR_SPACE);
    EXPECT_EQ(errorText(), "JBIG2 images stacked not supported");
}

// Every allocation of the open and of the delivery of a wrapped JBIG2 page with compressed
// globals failing in turn: the open fails with ZAMPDF_ERR_MEMORY, or a read does and the next
// one goes on with nothing lost. A Huffman table the inflate decoder cannot allocate is out of
// memory too, but final for its stream: the next read fails with ZAMPDF_ERR_MEMORY again, and the
// delivery ends after the bytes it gave. No read fails as damaged data. Nothing leaks.
TEST_F(PageRead, WrappedDeliveryAllocationFailureAtEveryStep) {
    const std::string globals = SeededString(900, 41);
    const std::string segments = SeededString(3000, 42);
    // The globals pass through two filters and the image through two more before its JBIG2 data,
    // so allocations for decoding occur in both halves of the delivery.
    stream(9, "/Filter [/FlateDecode /ASCIIHexDecode]", Zlib(Hex(globals) + ">"));
    image(5, 64, 64, "/BitsPerComponent 1 /Filter [/A85 /FlateDecode /JBIG2Decode] /DecodeParms [null null << /JBIG2Globals 9 0 R >>]",
          Base85(Zlib(segments)) + "~>");
    page(10, kUpright, "/Im0 5 0 R");
    open({10});
    const int32_t live = MemTestLiveBlocks();
    bool clean = false;
    int inflateFailures = 0;
    for (int32_t n = 1; n < 400 && !clean; ++n) {
        SCOPED_TRACE(n);
        // The failure stays armed over the open and the reads. Small values of n strike in the
        // open, larger ones in the delivery.
        MemTestFailAfter(n);
        int32_t result = openPage(1);
        // A failed open leaves no page to close. The memory must already be back at the count
        // taken before the loop.
        if (result != 0) {
            MemTestFailAfter(0);
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY) << errorText();
            EXPECT_EQ(m_page, nullptr);
            EXPECT_EQ(MemTestLiveBlocks(), live);
            continue;
        }
        std::string out;
        char buffer[256];
        int failures = 0;
        bool inflateFailed = false;
        for (int guard = 0; guard < 100000; ++guard) {
            int32_t got = ZamPdfPageRead(m_page, buffer, sizeof buffer);
            if (got < 0) {
                const int32_t error = ZamPdfError(m_document);
                if (error == ZAMPDF_ERR_NO_DATA) break;
                EXPECT_EQ(error, ZAMPDF_ERR_MEMORY);
                // The first memory error is taken as passing: allocations are allowed again and
                // the read is repeated. An error after that cannot come from the armed failure, so
                // the delivery is given up.
                if (error != ZAMPDF_ERR_MEMORY || failures == 1) {
                    // A second failure with allocations working again: the inflate decoder's.
                    inflateFailed = true;
                    break;
                }
                ++failures;
                MemTestFailAfter(0);
                continue;
            }
            out.append(buffer, static_cast<size_t>(got));
        }
        clean = MemTestCalls() < n;
        MemTestFailAfter(0);
        EXPECT_LE(failures, 1);
        const std::string expected = globals + segments;
        if (inflateFailed) {
            ++inflateFailures;
            // After such an error the output is incomplete, but what was delivered must be the
            // beginning of the right data, with no wrong or skipped byte.
            EXPECT_TRUE(out == expected.substr(0, out.size())) << out.size();
        } else {
            EXPECT_TRUE(out == expected) << out.size();
        }
        ZamPdfPageClose(m_page);
        m_page = nullptr;
        EXPECT_EQ(MemTestLiveBlocks(), live);
    }
    EXPECT_TRUE(clean);
    // At least one round must have ended in the inflate decoder's lasting failure; otherwise the
    // branch that checks for a correct beginning would have tested nothing.
    EXPECT_GT(inflateFailures, 0);
}

}  // namespace

namespace {

// The data size tag against what the reads then deliver, for every way a page's bytes come: as
// stored (from the file, or from decoded content in memory), through the filters the driver
// removes, stacked, behind JBIG2 globals, and none at all. Where it is not -1 it is exactly the
// count of the bytes delivered; where only decoding can tell, -1.
TEST_F(PageRead, DataSizeIsWhatTheReadsDeliver) {
    // Data a fills 10 x 70 samples of one byte and c fills the 4 x 6 inline image. The 300 bytes
    // of b are fewer than its image declares, so a size worked out from width and height would not
    // match.
    const std::string a = SeededString(700, 61), b = SeededString(300, 62), c = SeededString(24, 63);
    const std::string gray = "/BitsPerComponent 8 /ColorSpace /DeviceGray ";
    const auto size = [](const std::string& bytes) { return static_cast<int32_t>(bytes.size()); };
    struct Case {
        const char* what;
        int32_t pageObject;
        int32_t mode;
        int32_t size;  // the tag's value
    };
    std::vector<Case> cases;
    int32_t next = 100;
    // A page drawing one image XObject of these entries and stored data.
    const auto imagePage = [&](const char* what, const std::string& entries, const std::string& stored, int32_t expected) {
        // The counter is captured by reference and moves on by 10 with each call. The twelve
        // images below use numbers up to 212 and stay clear of the fixed numbers from 300 on.
        image(next, 10, 70, gray + entries, stored);
        page(next + 1, kUpright, "/Im0 " + std::to_string(next) + " 0 R");
        cases.push_back({what, next + 1, ZAMPDF_IMAGE_MODE_FIRST, expected});
        next += 10;
    };
    // The size is that of the stored bytes wherever the host does the decoding. The codec images
    // hold random data, which goes through untouched because the driver never decodes the last
    // codec. As soon as a filter has to be removed the expected value is -1, also when a codec
    // remains behind it.
    imagePage("uncompressed", "", a, size(a));
    imagePage("JPEG", "/Filter /DCTDecode", a, size(a));
    imagePage("CCITT", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 10 >>", a, size(a));
    imagePage("Flate with a predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 10 >>", Zlib(a),
              size(Zlib(a)));
    imagePage("LZW", "/Filter /LZWDecode", a, size(a));
    imagePage("JPEG 2000", "/Filter /JPXDecode", a, size(a));
    imagePage("empty", "", "", 0);
    imagePage("ASCIIHex", "/Filter /ASCIIHexDecode", Hex(a) + ">", -1);
    imagePage("ASCII85", "/Filter /ASCII85Decode", Base85(a) + "~>", -1);
    imagePage("RunLength", "/Filter /RunLengthDecode", RunLength(a), -1);
    imagePage("Flate before JPEG", "/Filter [/FlateDecode /DCTDecode]", Zlib(a), -1);
    imagePage("ASCII85 before Flate", "/Filter [/A85 /Fl]", Base85(Zlib(a)) + "~>", -1);

    // Inline images: in stored content their bytes are the file's, in Flate content those of
    // the decoded content; the line end before EI is no part of the data.
    const std::string inlineImage = "q 4 0 0 6 0 0 cm BI /W 4 /H 6 /BPC 8 /CS /G ID\n" + c + "\nEI Q";
    object(300, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 301 0 R >>");
    stream(301, "", inlineImage);
    cases.push_back({"inline in stored content", 300, ZAMPDF_IMAGE_MODE_FIRST, size(c)});
    object(310, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 311 0 R >>");
    stream(311, "/Filter /FlateDecode", Zlib(inlineImage));
    cases.push_back({"inline in Flate content", 310, ZAMPDF_IMAGE_MODE_FIRST, size(c)});
    object(320, "<< /Type /Page /MediaBox [0 0 612 792] /Contents 321 0 R >>");
    stream(321, "", "q 4 0 0 6 0 0 cm BI /W 4 /H 6 /BPC 8 /CS /G /F /AHx ID\n" + Hex(c) + ">\nEI Q");
    cases.push_back({"inline ASCIIHex", 320, ZAMPDF_IMAGE_MODE_FIRST, -1});

    // Two images drawn: the first alone, or both stacked (last first when upside down).
    image(400, 10, 70, gray, a);
    image(401, 10, 70, gray, b);
    image(402, 10, 70, gray + "/Filter /AHx", Hex(a) + ">");
    image(403, 10, 70, gray + "/Filter /AHx", Hex(b) + ">");
    page(410, kBothHalves, "/Im0 400 0 R /Im1 401 0 R");
    page(420, "q -612 0 0 -396 612 396 cm /Im0 Do Q q -612 0 0 -396 612 792 cm /Im1 Do Q", "/Im0 400 0 R /Im1 401 0 R");
    page(430, kBothHalves, "/Im0 402 0 R /Im1 403 0 R");
    // The page lists an image but its content draws nothing. It opens, tells a size of 0, and its
    // first read reports the end.
    page(440, "BT ET", "/Im0 400 0 R");
    // The same page object serves two cases, and the mode alone makes the difference between 700
    // and 1000 bytes.
    cases.push_back({"first of two", 410, ZAMPDF_IMAGE_MODE_FIRST, size(a)});
    cases.push_back({"two stacked", 410, ZAMPDF_IMAGE_MODE_STACKED, size(a) + size(b)});
    cases.push_back({"two stacked upside down", 420, ZAMPDF_IMAGE_MODE_STACKED, size(a) + size(b)});
    cases.push_back({"two ASCIIHex stacked", 430, ZAMPDF_IMAGE_MODE_STACKED, -1});
    cases.push_back({"no image drawn", 440, ZAMPDF_IMAGE_MODE_FIRST, 0});

    // JBIG2 data behind its globals: stored globals are counted, Flate ones only decoding tells;
    // no image data, no globals either.
    stream(500, "", b);
    stream(501, "/Filter /FlateDecode", Zlib(b));
    image(502, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 500 0 R >>", a);
    image(503, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 501 0 R >>", a);
    image(504, 64, 64, "/BitsPerComponent 1 /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 500 0 R >>", "");
    page(510, kUpright, "/Im0 502 0 R");
    page(520, kUpright, "/Im0 503 0 R");
    page(530, kUpright, "/Im0 504 0 R");
    cases.push_back({"JBIG2 with stored globals", 510, ZAMPDF_IMAGE_MODE_FIRST, size(b) + size(a)});
    cases.push_back({"JBIG2 with Flate globals", 520, ZAMPDF_IMAGE_MODE_FIRST, -1});
    cases.push_back({"JBIG2 of no data with globals", 530, ZAMPDF_IMAGE_MODE_FIRST, 0});

    std::vector<int32_t> pages;
    // One entry goes in for each case, so an object can be listed twice. That keeps case k at page
    // k + 1.
    for (const Case& k : cases) pages.push_back(k.pageObject);
    open(pages);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].what);
        mode(cases[k].mode);
        ASSERT_EQ(openPage(static_cast<int32_t>(k + 1)), 0);
        // A missing tag would read as -1 through the fixture's tag() and look like a size that is
        // not known, so the presence of the tag is checked by itself.
        ASSERT_NE(TagListFind(ZamPdfPageTags(m_page), ZAMPDF_TAG_DATA_SIZE), nullptr);
        const int32_t told = tag(ZAMPDF_TAG_DATA_SIZE);
        EXPECT_EQ(told, cases[k].size);
        // Pieces of one byte, of middling size and of more than any of these pages holds must all
        // add up to the same total. The reset in front of each pass makes every count start from
        // the first byte.
        for (int piece : {1, 333, 1 << 16}) {
            ZamPdfPageReset(m_page);
            const std::string delivered = readAll(piece, static_cast<uint32_t>(piece) + static_cast<uint32_t>(k));
            // For a size of -1 there is nothing to compare, but the data is still read to its end,
            // where readAll checks that the closing error is ZAMPDF_ERR_NO_DATA.
            if (told >= 0) {
                EXPECT_EQ(static_cast<size_t>(told), delivered.size()) << "pieces up to " << piece;
            }
        }
    }
}

}  // namespace
