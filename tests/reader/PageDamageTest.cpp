// Damaged files: every page of a file truncated at any byte, with any byte flipped, or with
// hostile sizes gives an error from the page open or the read, never a crash, a read loop
// without end, or a write outside the host's buffer (the sanitizers watch the buffers, which
// are exactly the size asked for).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using zlibdata::Zlib;

// Five pages: plain gray, ASCIIHex, RunLength with an indirect length, an Indexed image with a
// Flate table, and an inline image in a Flate content stream; two images stacked on page 1.
std::string SampleFile(const std::string& widthText = "16", const std::string& lengthText = "") {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 /MediaBox [0 0 612 792] >>");
    const std::string upright = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    auto page = [&](int number, int content, const std::string& xobjects) {
        file.object(number, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(content) + " 0 R" +
                                (xobjects.empty() ? "" : " /Resources << /XObject << " + xobjects + " >> >>") + " >>");
    };
    page(3, 12, "/Im0 20 0 R /Im1 21 0 R");
    page(4, 10, "/Im0 22 0 R");
    page(5, 10, "/Im0 23 0 R");
    page(6, 10, "/Im0 24 0 R");
    page(7, 11, "");
    file.stream(10, "", upright);
    file.stream(12, "", "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q");
    file.stream(11, "/Filter /FlateDecode",
                                 Zlib("q 4 0 0 2 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID\nABCDEFGH\nEI Q"));
    std::string gray(256, 'g');
    const std::string length = lengthText.empty() ? std::to_string(gray.size()) : lengthText;
    file.stream(20, "/Subtype /Image /Width " + widthText + " /Height 16 /BitsPerComponent 8", gray, length);
    file.stream(21, "/Subtype /Image /Width 16 /Height 16 /BitsPerComponent 8", gray);
    file.stream(22, "/Subtype /Image /Width 8 /Height 2 /BitsPerComponent 8 /Filter /AHx",
                                 "00112233445566778899AABBCCDDEEFF0011223344556677 8899AABBCCDDEEFF>");
    // 128 times A, B C D literally, 128 times B: 259 bytes from 9.
    file.stream(23, "/Subtype /Image /Width 259 /Height 1 /BitsPerComponent 8 /Filter /RL",
                "\x81\x41\x02" "BCD\x81\x42\x80", "30 0 R");
    file.object(30, "9");
    file.stream(24, "/Subtype /Image /Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 31 0 R]",
                                 std::string("\x00\x01\x02\x03", 4));
    file.stream(31, "/Filter /FlateDecode", Zlib(std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12)));
    file.section("/Root 1 0 R");
    return file.bytes();
}

struct Outcome {
    int opened = 0;        // pages that opened
    int64_t delivered = 0;
    // Each page in mode 0, then in mode 1: its bytes, or "error" when its open or a read failed.
    std::vector<std::string> pages;
};

// Opens the bytes as a file and reads every page in modes 0 and 1 to its end.
Outcome ReadEverything(const std::string& bytes) {
    testio::Reset();
    testio::SetContents("in.pdf", bytes);
    Outcome outcome;
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return outcome;
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    if (ZamPdfDocOpen(document) == 0) {
        for (int32_t mode = 0; mode <= 1; ++mode) {
            TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_IMAGE_MODE), mode);
            for (int32_t number = 1; number <= ZamPdfDocPageCount(document); ++number) {
                ZamPdfPage* page = nullptr;
                if (ZamPdfPageOpen(document, &page, number, 0) != 0) {
                    EXPECT_NE(ZamPdfError(document), 0);
                    outcome.pages.push_back("error");
                    continue;
                }
                std::string bytes;
                ++outcome.opened;
                int32_t size = 1;
                int calls = 0;
                for (;; ++calls) {
                    // Bounded: every call consumes or delivers something, or ends.
                    if (calls > 100000) {
                        ADD_FAILURE() << "a read loop that does not end, page " << number;
                        break;
                    }
                    std::vector<uint8_t> buffer(static_cast<size_t>(size));
                    int32_t got = ZamPdfPageRead(page, buffer.data(), size);
                    if (got < 0) {
                        EXPECT_NE(ZamPdfError(document), 0);
                        if (ZamPdfError(document) != ZAMPDF_ERR_NO_DATA) bytes = "error";
                        break;
                    }
                    EXPECT_LE(got, size);
                    outcome.delivered += got;
                    bytes.append(buffer.begin(), buffer.begin() + got);
                    size = size * 3 % 701 + 1;
                }
                outcome.pages.push_back(bytes);
                ZamPdfPageClose(page);
            }
        }
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return outcome;
}

TEST(PageDamage, TheSampleReadsWhole) {
    Outcome whole = ReadEverything(SampleFile());
    EXPECT_EQ(whole.opened, 10);
    // Mode 0: 256 + 32 + 259 + 4 + 8 (the inline data, without the line end before EI); mode 1
    // adds image 21.
    EXPECT_EQ(whole.delivered, (256 + 32 + 259 + 4 + 8) * 2 + 256);
}

// Where an object of the sample begins and where its stream data lies.
struct ObjectSpan {
    size_t begin, end;              // "N 0 obj" to the end of its "endobj" line
    size_t dataBegin, dataEnd;      // the stream data, empty when it has none
};

ObjectSpan SpanOf(const std::string& bytes, int number) {
    ObjectSpan span{};
    const std::string start = "\n" + std::to_string(number) + " 0 obj\n";
    span.begin = bytes.find(start) + 1;
    span.end = bytes.find("endobj\n", span.begin) + 7;
    const size_t stream = bytes.find("stream\n", span.begin);
    if (stream < span.end) {
        span.dataBegin = stream + 7;
        span.dataEnd = bytes.find("\nendstream", span.dataBegin);
    }
    return span;
}

// The objects each page of the sample reads: the catalog, the page tree, the page, its content
// and its images (with their length and colour table).
const std::vector<std::vector<int>> kPageObjects = {
    {1, 2, 3, 10, 20, 21}, {1, 2, 4, 10, 22}, {1, 2, 5, 10, 23, 30}, {1, 2, 6, 10, 24, 31}, {1, 2, 7, 11}};

TEST(PageDamage, TruncatedAtEveryByte) {
    const std::string bytes = SampleFile();
    const Outcome whole = ReadEverything(bytes);
    ASSERT_EQ(whole.pages.size(), 10u);
    // Cut at any byte, and cut with the cross-reference table and trailer put back after the
    // cut, so that objects past it are named but not there: a page whose objects all lie before
    // the cut reads as in the whole file. A cut after the offset startxref gives (in the %%EOF
    // line) keeps every page.
    const size_t table = bytes.rfind("\nxref\n") + 1;   // not the end of "startxref"
    ASSERT_NE(table, 0u);
    const size_t afterStartxref = bytes.find('\n', bytes.rfind("startxref\n") + 10) + 1;
    int compared = 0;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Outcome plain = ReadEverything(bytes.substr(0, cut));
        if (cut >= afterStartxref) {
            EXPECT_EQ(plain.pages, whole.pages);
        }
        if (cut >= table) continue;
        // The table put back where the cut leaves it, startxref saying so.
        std::string tail = bytes.substr(table);
        const size_t number = tail.rfind("startxref\n") + 10;
        tail.replace(number, tail.find('\n', number) - number, std::to_string(cut));
        const Outcome outcome = ReadEverything(bytes.substr(0, cut) + tail);
        if (outcome.pages.empty()) continue;   // the open failed: nothing to compare
        ASSERT_EQ(outcome.pages.size(), 10u);
        for (size_t page = 0; page < kPageObjects.size(); ++page) {
            bool complete = true;
            for (int number : kPageObjects[page]) complete = complete && SpanOf(bytes, number).end <= cut;
            if (!complete) continue;
            ++compared;
            for (size_t mode = 0; mode < 2; ++mode)
                EXPECT_EQ(outcome.pages[mode * 5 + page], whole.pages[mode * 5 + page])
                    << "page " << page + 1 << " mode " << mode;
        }
    }
    EXPECT_GT(compared, 2000);   // the sweep met whole pages before the cut
}

TEST(PageDamage, EveryByteFlipped) {
    const std::string bytes = SampleFile();
    const Outcome whole = ReadEverything(bytes);
    // A byte of an image's data (or of its colour table) flipped changes that page's bytes only.
    std::vector<int> dataOwner(bytes.size(), 0);
    for (size_t page = 0; page < kPageObjects.size(); ++page)
        for (int number : {20, 21, 22, 23, 24, 31}) {
            if (std::find(kPageObjects[page].begin(), kPageObjects[page].end(), number) == kPageObjects[page].end())
                continue;
            const ObjectSpan span = SpanOf(bytes, number);
            for (size_t at = span.dataBegin; at < span.dataEnd; ++at) dataOwner[at] = static_cast<int>(page) + 1;
        }
    int imageBytes = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(at);
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            const Outcome outcome = ReadEverything(damaged);
            if (dataOwner[at] == 0) continue;
            ++imageBytes;
            ASSERT_EQ(outcome.pages.size(), 10u);
            for (size_t k = 0; k < outcome.pages.size(); ++k) {
                if (static_cast<int>(k % 5) + 1 == dataOwner[at]) continue;
                EXPECT_EQ(outcome.pages[k], whole.pages[k]) << "page " << k % 5 + 1 << " mode " << k / 5;
            }
        }
    }
    EXPECT_GT(imageBytes, 2 * 500);   // the sweep met the image data
}

TEST(PageDamage, HostileSizes) {
    for (const char* width : {"-5", "0", "2147483647", "99999999999", "1e9", "-2147483648"}) {
        SCOPED_TRACE(width);
        Outcome outcome = ReadEverything(SampleFile(width));
        EXPECT_GE(outcome.opened, 8) << "the other pages still read";
    }
    for (const char* length : {"-1", "2147483647", "99999", "257"}) {
        SCOPED_TRACE(length);
        Outcome outcome = ReadEverything(SampleFile("16", length));
        EXPECT_GE(outcome.opened, 8);
    }
}

}  // namespace

namespace {

// Two pages whose catalog, page tree and pages lie in a Flate object stream, listed by a
// cross-reference stream with the PNG Up predictor.
std::string SampleStreamsFile() {
    pdffile::PdfFileBuilder file("%PDF-1.5\n");
    file.stream(10, "", "q 612 0 0 792 0 0 cm /Im0 Do Q");
    file.stream(20, "/Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8", std::string(64, 'g'));
    file.stream(21, "/Subtype /Image /Width 8 /Height 2 /BitsPerComponent 8 /Filter /AHx", "00112233445566778899AABBCCDDEEFF>");
    const pdffile::ObjectStreamData members = pdffile::ObjectStreamOf({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im0 20 0 R >> >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /Im0 21 0 R >> >> >>"},
    });
    file.stream(5, "/Type /ObjStm /N 4 /First " + std::to_string(members.first) + " /Filter /FlateDecode",
                Zlib(members.data));
    // Rows of /W [1 2 1] for objects 0 to 21 (entry 0 of generation 0), each the difference from
    // the row above (PNG Up).
    std::vector<pdffile::XrefEntry> entries =
        file.crossReferenceEntries(22, {{1, {5, 0}}, {2, {5, 1}}, {3, {5, 2}}, {4, {5, 3}}}, 6);
    entries[0].third = 0;
    const size_t xref = file.bytes().size();
    file.stream(6,
                "/Type /XRef /W [1 2 1] /Size 22 /Root 1 0 R /Filter /FlateDecode "
                "/DecodeParms << /Predictor 12 /Columns 4 >>",
                Zlib(streamdata::PngUp(pdffile::XrefRows(entries, {1, 2, 1}), 4)))
        .startxref(xref);
    return file.bytes();
}

TEST(PageDamage, StreamsSampleReadsWhole) {
    Outcome whole = ReadEverything(SampleStreamsFile());
    EXPECT_EQ(whole.opened, 4);
    EXPECT_EQ(whole.delivered, (64 + 16) * 2);
}

// The cross-reference stream cut short, the object stream cut or damaged: an error or fewer
// pages, never a crash or a read without end.
TEST(PageDamage, StreamsSampleTruncatedAndFlipped) {
    const std::string bytes = SampleStreamsFile();
    const size_t tail = bytes.rfind("startxref");
    for (size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(at);
        ReadEverything(bytes.substr(0, at));
        // The cut with the file's end put back, so that startxref still leads somewhere.
        if (at < tail) ReadEverything(bytes.substr(0, at) + bytes.substr(tail));
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            ReadEverything(damaged);
        }
    }
}

}  // namespace
