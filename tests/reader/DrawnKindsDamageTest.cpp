// Damaged files of each kind the content walk and the codec delivery read (CMYK samples, JPEG
// 2000, JBIG2 with Flate globals, a codec behind ASCII85 and Flate, nested forms with resources
// of their own, inline images among image XObjects): cut at any byte with the table put back,
// or with a byte flipped, every page in the three image modes gives the undamaged file's bytes
// or an error the interface documents, never a crash or a read without end; and allocation
// failure at every step of opening and reading such a page gives ZAMPDF_ERR_MEMORY and leaks
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "testkit/AllocationFailure.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "testkit/SampleData.h"
#include "testkit/StreamEncodings.h"
#include "testkit/ZlibData.h"
#include "zampdf.h"

namespace {

using sampledata::SeededString;
using zlibdata::Zlib;

// A two-page file: page 1 (object 3, content 10) draws images of one kind, page 2 (object 4,
// content 11) one plain gray image (30); `objects` are the numbers page 1 reads besides the
// catalog, the page tree, itself and its content.
struct KindFile {
    const char* name;
    std::string bytes;
    std::vector<int> objects;
};

KindFile Build(const char* name, const std::string& content, const std::string& xobjects,
               const std::function<void(pdffile::PdfFileBuilder&)>& images, const std::vector<int>& objects) {
    pdffile::PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    file.object(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << " + xobjects + " >> >> >>");
    file.object(4, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R /Resources << /XObject << /Im0 30 0 R >> >> >>");
    file.stream(10, "", content);
    file.stream(11, "", "q 612 0 0 792 0 0 cm /Im0 Do Q");
    images(file);
    file.stream(30, "/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                SeededString(64, 30));
    file.section("/Root 1 0 R");
    return {name, file.bytes(), objects};
}

const std::string kTwoHalves = "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q";
const std::string kImage = "/Type /XObject /Subtype /Image ";

std::vector<KindFile> KindFiles() {
    std::vector<KindFile> kinds;
    kinds.push_back(Build("cmyk", kTwoHalves, "/Im0 20 0 R /Im1 21 0 R", [](pdffile::PdfFileBuilder& f) {
        f.stream(20, kImage + "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /FlateDecode",
                 Zlib(SeededString(64, 20)));
        f.stream(21, kImage + "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/ICCBased 40 0 R] /Filter /FlateDecode",
                 Zlib(SeededString(64, 21)));
        f.stream(40, "/N 4 /Alternate /DeviceCMYK", SeededString(96, 40));
    }, {20, 21, 40}));
    kinds.push_back(Build("jpx", "q 612 0 0 792 0 0 cm /Im0 Do Q", "/Im0 20 0 R", [](pdffile::PdfFileBuilder& f) {
        f.stream(20, kImage + "/Width 8 /Height 8 /BitsPerComponent 8 /Filter /JPXDecode",
                 // A JP2 signature and header (8 x 8, one component of 8 bits, greyscale).
                 std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) +
                     std::string("\0\0\0\x2Djp2h" "\0\0\0\x16ihdr" "\0\0\0\x08" "\0\0\0\x08" "\0\x01" "\x07\x07\0\0"
                                 "\0\0\0\x0F" "colr" "\x01\0\0" "\0\0\0\x11", 45) +
                     SeededString(300, 20));
    }, {20}));
    kinds.push_back(Build("jbig2", "q 612 0 0 792 0 0 cm /Im0 Do Q", "/Im0 20 0 R", [](pdffile::PdfFileBuilder& f) {
        f.stream(20, kImage + "/Width 64 /Height 64 /BitsPerComponent 1 /Filter [/FlateDecode /JBIG2Decode] "
                              "/DecodeParms [null << /JBIG2Globals 40 0 R >>]",
                 Zlib(SeededString(400, 20)));
        f.stream(40, "/Filter /FlateDecode", Zlib(SeededString(120, 40)));
    }, {20, 40}));
    kinds.push_back(Build("wrapped", kTwoHalves, "/Im0 20 0 R /Im1 21 0 R", [](pdffile::PdfFileBuilder& f) {
        const std::string entries = kImage + "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                                             "/Filter [/A85 /FlateDecode /DCTDecode]";
        f.stream(20, entries, streamdata::Base85(Zlib(SeededString(200, 20))) + "~>");
        f.stream(21, entries, streamdata::Base85(Zlib(SeededString(150, 21))) + "~>");
    }, {20, 21}));
    kinds.push_back(Build("forms", "q 300 0 0 300 0 0 cm /Fm0 Do Q q 612 0 0 396 0 0 cm /Im0 Do Q",
                          "/Im0 20 0 R /Fm0 41 0 R", [](pdffile::PdfFileBuilder& f) {
        const std::string gray = kImage + "/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray";
        f.stream(20, gray, SeededString(32, 20));
        f.stream(21, gray, SeededString(32, 21));
        f.stream(41, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [0 1 -1 0 1 0] "
                     "/Resources << /XObject << /Inner 42 0 R >> >>",
                 "q /Inner Do Q");
        f.stream(42, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im7 21 0 R >> >>",
                 "q 0.5 0 0 0.5 0 0 cm /Im7 Do Q");
    }, {20, 21, 41, 42}));
    const std::string inlineImage = "BI /W 8 /H 4 /BPC 8 /CS /G ID\n" + SeededString(32, 50) + "\nEI";
    kinds.push_back(Build("inline", "q 60 0 0 40 0 0 cm " + inlineImage + " Q q 612 0 0 396 0 0 cm /Im0 Do Q q 8 0 0 4 0 500 cm " +
                                        inlineImage + " Q",
                          "/Im0 20 0 R", [](pdffile::PdfFileBuilder& f) {
        f.stream(20, kImage + "/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", SeededString(32, 20));
    }, {20}));
    return kinds;
}

// The errors a page open or read of a damaged file may give: the file's structure, what it
// holds that the interface cannot tell, page numbers the every-image mode counted otherwise,
// and the end of the data.
const std::set<int32_t> kDocumented = {ZAMPDF_ERR_FORMAT, ZAMPDF_ERR_COLOR_SPACE, ZAMPDF_ERR_PAGE_NUMBER,
                                       ZAMPDF_ERR_NO_DATA, ZAMPDF_ERR_SEEK, ZAMPDF_ERR_READ};

// Each page in modes first, stacked and every image, in that order: its bytes, or "error".
struct Outcome {
    bool opened = false;
    std::vector<std::string> pages;
};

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
        outcome.opened = true;
        for (int32_t mode = 0; mode <= 2; ++mode) {
            TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_IMAGE_MODE), mode);
            for (int32_t number = 1; number <= 2; ++number) {
                ZamPdfPage* page = nullptr;
                if (ZamPdfPageOpen(document, &page, number, 0) != 0) {
                    EXPECT_EQ(kDocumented.count(ZamPdfError(document)), 1u) << ZamPdfError(document);
                    outcome.pages.push_back("error");
                    continue;
                }
                std::string data;
                int32_t size = 1;
                for (int calls = 0;; ++calls) {
                    if (calls > 100000) {
                        ADD_FAILURE() << "a read loop that does not end, page " << number;
                        break;
                    }
                    std::vector<uint8_t> buffer(static_cast<size_t>(size));
                    const int32_t got = ZamPdfPageRead(page, buffer.data(), size);
                    if (got < 0) {
                        const int32_t error = ZamPdfError(document);
                        EXPECT_EQ(kDocumented.count(error), 1u) << error;
                        if (error != ZAMPDF_ERR_NO_DATA) data = "error";
                        break;
                    }
                    EXPECT_LE(got, size);
                    data.append(buffer.begin(), buffer.begin() + got);
                    size = size * 3 % 701 + 1;
                }
                outcome.pages.push_back(data);
                ZamPdfPageClose(page);
            }
        }
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return outcome;
}

// Where object number lies in the file: from its "N 0 obj" to the end of its "endobj" line.
std::pair<size_t, size_t> SpanOf(const std::string& bytes, int number) {
    const size_t begin = bytes.find("\n" + std::to_string(number) + " 0 obj\n") + 1;
    return {begin, bytes.find("endobj\n", begin) + 7};
}

// The objects each page reads.
std::vector<std::vector<int>> PageObjects(const KindFile& kind) {
    std::vector<int> first = {1, 2, 3, 10};
    first.insert(first.end(), kind.objects.begin(), kind.objects.end());
    return {first, {1, 2, 4, 11, 30}};
}

TEST(DrawnKindsDamage, EachKindReadsWhole) {
    for (const KindFile& kind : KindFiles()) {
        SCOPED_TRACE(kind.name);
        const Outcome whole = ReadEverything(kind.bytes);
        ASSERT_TRUE(whole.opened);
        ASSERT_EQ(whole.pages.size(), 6u);
        // Page 1 in the first mode and page 2 in every mode deliver; the kind's own delivery is
        // shown by the page read tests.
        EXPECT_NE(whole.pages[0], "error");
        EXPECT_FALSE(whole.pages[0].empty());
        EXPECT_EQ(whole.pages[1], SeededString(64, 30));
        EXPECT_EQ(whole.pages[3], SeededString(64, 30));
    }
}

// Cut at every byte, the cross-reference table and trailer put back after the cut: a page whose
// objects all lie before the cut reads as in the whole file (in the first and stacked modes; the
// every-image mode numbers its pages by what all pages draw).
TEST(DrawnKindsDamage, CutAtEveryByte) {
    for (const KindFile& kind : KindFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string& bytes = kind.bytes;
        const Outcome whole = ReadEverything(bytes);
        const std::vector<std::vector<int>> pageObjects = PageObjects(kind);
        const size_t table = bytes.rfind("\nxref\n") + 1;
        int compared = 0;
        for (size_t cut = 0; cut < table; ++cut) {
            SCOPED_TRACE(cut);
            ReadEverything(bytes.substr(0, cut));
            std::string tail = bytes.substr(table);
            const size_t number = tail.rfind("startxref\n") + 10;
            tail.replace(number, tail.find('\n', number) - number, std::to_string(cut));
            const Outcome outcome = ReadEverything(bytes.substr(0, cut) + tail);
            if (!outcome.opened) continue;
            ASSERT_EQ(outcome.pages.size(), 6u);
            for (size_t page = 0; page < 2; ++page) {
                bool complete = true;
                for (int object : pageObjects[page]) complete = complete && SpanOf(bytes, object).second <= cut;
                if (!complete) continue;
                ++compared;
                for (size_t mode = 0; mode < 2; ++mode)
                    EXPECT_TRUE(outcome.pages[mode * 2 + page] == whole.pages[mode * 2 + page])
                        << "page " << page + 1 << " mode " << mode;
            }
        }
        EXPECT_GT(compared, 100) << "the sweep met whole pages before the cut";
    }
}

// Every byte flipped (all bits, or the lowest): a page none of whose objects holds the byte
// reads as in the whole file in the first and stacked modes, unless the byte is in the table or
// trailer.
TEST(DrawnKindsDamage, EveryByteFlipped) {
    for (const KindFile& kind : KindFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string& bytes = kind.bytes;
        const Outcome whole = ReadEverything(bytes);
        const std::vector<std::vector<int>> pageObjects = PageObjects(kind);
        const size_t table = bytes.rfind("\nxref\n") + 1;
        int compared = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            SCOPED_TRACE(at);
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0xFF : 0x01));
            const Outcome outcome = ReadEverything(damaged);
            if (at >= table) continue;
            if (!outcome.opened) {
                // Only damage to the header or the page tree (catalog, tree and page objects,
                // which the open walks) fails the open.
                EXPECT_LT(at, SpanOf(bytes, 4).second);
                continue;
            }
            for (size_t page = 0; page < 2; ++page) {
                bool touched = false;
                for (int object : pageObjects[page]) {
                    const std::pair<size_t, size_t> span = SpanOf(bytes, object);
                    touched = touched || (at >= span.first && at < span.second);
                }
                if (touched) continue;
                ++compared;
                for (size_t mode = 0; mode < 2; ++mode)
                    EXPECT_TRUE(outcome.pages[mode * 2 + page] == whole.pages[mode * 2 + page])
                        << "page " << page + 1 << " mode " << mode;
            }
        }
        EXPECT_GT(compared, 300) << "the sweep met bytes of the other page's objects";
    }
}

// A page's reset puts the file where the image's data begins; the object reads of a later open
// move it without the driver's tracked position knowing, and the ASCII85 data's end, looked for
// at that open through the tracked file, must still be read where it lies.
TEST(DrawnKindsDamage, AnOpenAfterAResetReadsWhereTheDataLies) {
    const KindFile wrapped = KindFiles()[3];
    const Outcome whole = ReadEverything(wrapped.bytes);
    testio::Reset();
    testio::SetContents("in.pdf", wrapped.bytes);
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ZamPdfPage* page = nullptr;
        ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, 0), 0) << ZamPdfError(document);
        std::string data;
        char buffer[64];
        for (int32_t got; (got = ZamPdfPageRead(page, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(got));
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_NO_DATA);
        EXPECT_TRUE(data == whole.pages[0]) << data.size();
        EXPECT_EQ(ZamPdfPageReset(page), 0);
        ZamPdfPageClose(page);
    }
    ZamPdfDocClose(document);
    ZamPdfFree(document);
}

// Allocation failure at every step of opening page 1 of each kind and reading it to its end, in
// each mode, through the driver's memory service and through operator new: every failure is
// ZAMPDF_ERR_MEMORY, nothing stays allocated, and once no allocation fails the page delivers
// what it delivers untouched.
TEST(DrawnKindsDamage, AllocationFailureAtEveryStep) {
    for (const KindFile& kind : KindFiles()) {
        SCOPED_TRACE(kind.name);
        const Outcome whole = ReadEverything(kind.bytes);
        for (int32_t mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(mode);
            const std::string& expected = whole.pages[static_cast<size_t>(mode) * 2];
            for (bool throughNew : {false, true}) {
                SCOPED_TRACE(throughNew ? "operator new" : "MemAlloc");
                bool clean = false;
                for (int32_t n = 1; n < 2000 && !clean; ++n) {
                    SCOPED_TRACE(n);
                    // A document of its own each time: the every-image mode keeps the counts
                    // of what the pages draw with the document.
                    const int32_t live = MemTestLiveBlocks();
                    testio::Reset();
                    testio::SetContents("in.pdf", kind.bytes);
                    ZamPdfDoc* document = nullptr;
                    ASSERT_EQ(ZamPdfNew(&document), 0);
                    IOFuncs table = testio::Table();
                    ZamPdfSetIOFns(document, &table);
                    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
                    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
                    ASSERT_EQ(ZamPdfDocOpen(document), 0);
                    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_IMAGE_MODE), mode);
                    // The test's own allocations are made before the failure is armed.
                    std::string data;
                    data.reserve(expected.size() + 65536);
                    if (throughNew) testkit::FailAllocationAt(n);
                    else MemTestFailAfter(n);
                    ZamPdfPage* page = nullptr;
                    const int32_t result = ZamPdfPageOpen(document, &page, 1, 0);
                    int32_t error = 0;
                    if (result == 0) {
                        char buffer[97];
                        for (int guard = 0; guard < 100000; ++guard) {
                            const int32_t got = ZamPdfPageRead(page, buffer, sizeof buffer);
                            if (got < 0) {
                                error = ZamPdfError(document);
                                break;
                            }
                            data.append(buffer, static_cast<size_t>(got));
                        }
                        ZamPdfPageClose(page);
                    }
                    clean = throughNew ? !testkit::AllocationFailed() : MemTestCalls() < n;
                    testkit::FailAllocationAt(0);
                    MemTestFailAfter(0);
                    ZamPdfDocClose(document);
                    ZamPdfFree(document);
                    EXPECT_EQ(MemTestLiveBlocks(), live);
                    if (expected == "error") {
                        // A page this mode refuses stays refused, or fails for memory.
                        EXPECT_FALSE(result == 0 && error == ZAMPDF_ERR_NO_DATA);
                        continue;
                    }
                    if (result != 0) {
                        EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
                        EXPECT_EQ(page, nullptr);
                    } else if (error != ZAMPDF_ERR_NO_DATA) {
                        EXPECT_EQ(error, ZAMPDF_ERR_MEMORY);
                        EXPECT_TRUE(expected.compare(0, data.size(), data) == 0) << "bytes before the failure";
                    } else {
                        EXPECT_TRUE(data == expected) << data.size() << " bytes";
                    }
                }
                EXPECT_TRUE(clean) << "the page opened and read with no allocation failing";
            }
        }
    }
}

}  // namespace
