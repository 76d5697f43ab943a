// What writing costs in calls of the I/O table, counted through the in-memory table, and the
// files a table of page kinds makes, each known by the MD5 digest of its bytes: the calls may
// change, the files may not.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "support/Md5.h"
#include "testkit/LocalTime.h"
#include "testkit/SampleData.h"
#include "tests/writer/OlderForm.h"
#include "tests/writer/WriterTestSupport.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::SetOrAddTag;
using writertest::WritePage;

std::string Digest(const std::string& bytes) {
    uint8_t digest[16];
    Md5Digest(bytes.data(), bytes.size(), digest);
    std::string hex;
    char two[3];
    for (uint8_t byte : digest) {
        std::snprintf(two, sizeof(two), "%02x", byte);
        hex += two;
    }
    return hex;
}

// A page opened and described, for the cases that do more between its open and its close.
ZamPdfPage* OpenPage(ZamPdfDoc* document, const PageInput& input, int32_t number) {
    ZamPdfPage* page = nullptr;
    EXPECT_EQ(ZamPdfPageOpen(document, &page, number, input.mode), 0);
    if (page) {
        EXPECT_EQ(writertest::SetPageTags(page, input), 0);
    }
    return page;
}

void Write(ZamPdfPage* page, const std::string& data) {
    EXPECT_EQ(ZamPdfPageWrite(page, data.data(), static_cast<int32_t>(data.size())), static_cast<int32_t>(data.size()));
}

using sampledata::SeededString;

PageInput Jpeg(int32_t samples) {
    PageInput input;
    input.width = 1240;
    input.height = 1754;
    input.bits = 8;
    input.samples = samples;
    input.compression = ZAMPDF_COMPRESSION_JPEG;
    input.photometric = samples == 3 ? ZAMPDF_PHOTOMETRIC_RGB : ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
    input.resolution = 150;
    input.pieces = {SeededString(9000, 7), SeededString(100, 8)};
    return input;
}

PageInput Palette(int32_t bits, int32_t compression) {
    PageInput input;
    input.width = 300;
    input.height = 200;
    input.bits = bits;
    input.compression = compression;
    input.photometric = ZAMPDF_PHOTOMETRIC_PALETTE;
    input.resolution = 72;
    const int32_t colors = bits == 4 ? 16 : 256;
    for (int32_t plane = 0; plane < 3; ++plane)
        for (int32_t j = 0; j < colors; ++j) input.colorMap.push_back(static_cast<uint16_t>((j * 257 * (plane + 1)) & 0xFFFF));
    input.pieces = {SeededString(500, static_cast<uint32_t>(bits))};
    return input;
}

PageInput Gray8(int32_t compression) {
    PageInput input;
    input.width = 640;
    input.height = 480;
    input.bits = 8;
    input.compression = compression;
    input.photometric = ZAMPDF_PHOTOMETRIC_BLACK_IS_ZERO;
    input.resolution = 96;
    input.pieces = {SeededString(3000, 11)};
    return input;
}

// One page with extra tags set after the usual ones.
void WriteWithTag(ZamPdfDoc* document, const PageInput& input, int32_t id, int32_t type, int32_t value) {
    ZamPdfPage* page = OpenPage(document, input, ZamPdfDocPageCount(document) + 1);
    ASSERT_NE(page, nullptr);
    SetOrAddTag(page, id, type, value);
    for (const std::string& piece : input.pieces) Write(page, piece);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
}

// A file of the driver with three pages, in the store under "own.pdf".
void WriteOwnFile() {
    MemoryDocument document("own.pdf");
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int i = 0; i < 3; ++i) {
        PageInput input;
        input.pieces = {SeededString(700 + 100 * static_cast<size_t>(i), static_cast<uint32_t>(i))};
        ASSERT_EQ(WritePage(document, input), 0);
    }
    ASSERT_EQ(ZamPdfDocClose(document), 0);
}

struct FileCase {
    const char* name;
    // Writes into a new document, or edits "own.pdf" when edit is set.
    std::function<void(ZamPdfDoc*)> write;
    bool edit;
    const char* digest;
    // The digest of the same file in the older form: in-use entries at offset 0 for the numbers
    // without an object, the ctime text as its date, the page's box rounded up to whole points and
    // its matrix cut down to them.
    const char* olderDigest;
};

// The file of a case, from an empty store each time, its date in universal time.
std::string FileOf(const FileCase& c) {
    testtime::TimeZone zone("UTC0");
    testio::Reset();
    if (c.edit) WriteOwnFile();
    const char* name = c.edit ? "own.pdf" : "out.pdf";
    MemoryDocument document(name, false);
    EXPECT_EQ(ZamPdfDocOpen(document), 0);
    c.write(document);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    return document.contents();
}

const std::vector<FileCase>& FileCases() {
    static const std::vector<FileCase> cases = {
        {"one Group 4 page", [](ZamPdfDoc* d) { EXPECT_EQ(WritePage(d, PageInput()), 0); }, false,
         "6d8fe372cc051dbdc28b186faefdfa78", "15476e78c0808e15f1df392da4a3ec86"},
        {"Group 4 pages of other sizes and orientations",
         [](ZamPdfDoc* d) {
             PageInput turned;
             turned.width = 1700;
             turned.height = 2200;
             turned.resolution = 200;
             turned.orientation = 6;
             PageInput small;
             small.width = 100;
             small.height = 100;
             small.orientation = 3;
             PageInput g3;
             g3.compression = ZAMPDF_COMPRESSION_CCITT_G3;
             g3.width = 1728;
             g3.height = 1100;
             g3.resolution = 204;
             for (const PageInput& input : {turned, small, g3}) EXPECT_EQ(WritePage(d, input), 0);
         },
         false, "c01e954045b1699c877a23b66f100fc9", "1048e9c2776a708de4d57277be4c993e"},
        {"JPEG colour and gray",
         [](ZamPdfDoc* d) {
             EXPECT_EQ(WritePage(d, Jpeg(3)), 0);
             EXPECT_EQ(WritePage(d, Jpeg(1)), 0);
         },
         false, "5e371ce2a910286cbdffd50a6ec97118", "391d977ca1fe69f298c76b79f03af144"},
        {"palettes of 8-bit LZW and 4-bit Flate",
         [](ZamPdfDoc* d) {
             EXPECT_EQ(WritePage(d, Palette(8, ZAMPDF_COMPRESSION_LZW)), 0);
             EXPECT_EQ(WritePage(d, Palette(4, ZAMPDF_COMPRESSION_FLATE)), 0);
             EXPECT_EQ(WritePage(d, PageInput()), 0);
         },
         false, "17b9fc86ec893a64fbdd22084a9035df", "c0974f2a7d53c3a35bfbd20330abf2f7"},
        {"predicted Flate and LZW",
         [](ZamPdfDoc* d) {
             WriteWithTag(d, Gray8(ZAMPDF_COMPRESSION_FLATE), ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 12);
             WriteWithTag(d, Gray8(ZAMPDF_COMPRESSION_LZW), ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, 2);
         },
         false, "46e10d893cf7570455121caec22d8568", "420bc436f5d0884bd364deeea1784650"},
        {"data in many pieces, some empty, one larger than any buffer",
         [](ZamPdfDoc* d) {
             PageInput input;
             input.pieces = {"", "AB", "", SeededString(70000, 3), "C", SeededString(9000, 4)};
             EXPECT_EQ(WritePage(d, input), 0);
         },
         false, "1777a5ef587f9f6f81bc59620bc26e00", "746a6bafee648078a55a7d3da00111ea"},
        {"a height known only at the close",
         [](ZamPdfDoc* d) {
             PageInput input;
             ZamPdfPage* page = OpenPage(d, input, 1);
             Write(page, "FIRST-STRIP");
             writertest::SetTag(page, ZAMPDF_TAG_HEIGHT, 1234);
             Write(page, "SECOND-STRIP");
             EXPECT_EQ(ZamPdfPageClose(page), 0);
             EXPECT_EQ(WritePage(d, PageInput()), 0);
         },
         false, "e46b7c4353ff455128fe99bffcc741f1", "67319e706b70bbd5ad4624a8c8ad47b0"},
        {"two pages open at once",
         [](ZamPdfDoc* d) {
             PageInput first, second;
             second.width = 1000;
             ZamPdfPage* a = OpenPage(d, first, 1);
             ZamPdfPage* b = OpenPage(d, second, 2);
             Write(a, "FIRST");
             EXPECT_EQ(ZamPdfPageClose(a), 0);
             Write(b, "SECOND");
             EXPECT_EQ(ZamPdfPageClose(b), 0);
         },
         false, "08a9136d6e63692102a3c4077823416d", "a520b7ef63eb806ae5f2fb8188fab75a"},
        {"a page read back between pages written",
         [](ZamPdfDoc* d) {
             EXPECT_EQ(WritePage(d, PageInput()), 0);
             ZamPdfPage* page = nullptr;
             ASSERT_EQ(ZamPdfPageOpen(d, &page, 1, 0), 0);
             char bytes[4];
             EXPECT_EQ(ZamPdfPageRead(page, bytes, 4), 4);
             EXPECT_EQ(ZamPdfPageClose(page), 0);
             EXPECT_EQ(WritePage(d, Palette(8, ZAMPDF_COMPRESSION_LZW)), 0);
         },
         false, "5ad384fc52c6cbd23c49b2a11acd596b", "762885fd5d1c30f521d3b493db3ec4ba"},
        {"a page left open at the document close",
         [](ZamPdfDoc* d) {
             EXPECT_EQ(WritePage(d, PageInput()), 0);
             ZamPdfPage* page = OpenPage(d, PageInput(), 2);
             Write(page, "LEFT-OPEN");
         },
         false, "b0f8f1f4fa3fec6e645143add6db31c5", "74c31b1c9e498baabd74e3f78113c1f9"},
        {"450 pages, a table longer than any buffer",
         [](ZamPdfDoc* d) {
             for (int i = 0; i < 450; ++i) {
                 PageInput input;
                 input.pieces = {std::to_string(i)};
                 ASSERT_EQ(WritePage(d, input), 0);
             }
         },
         false, "a39abdc0fdd96ac2109497e9538d2fa4", "9f05235b1f09d5ab39af52d4c03ef8b7"},
        {"a page appended to a file of the driver",
         [](ZamPdfDoc* d) {
             PageInput input;
             input.pieces = {"APPENDED"};
             EXPECT_EQ(WritePage(d, input), 0);
         },
         true, "96e032074dc8dcbaf2d8cb22827dc6df", "a7905bade629391cae7061e88756d0b9"},
        {"page 2 replaced and a page inserted first",
         [](ZamPdfDoc* d) {
             PageInput replacement = Jpeg(3);
             replacement.mode = ZAMPDF_PAGE_REPLACE;
             replacement.pageNumber = 2;
             EXPECT_EQ(WritePage(d, replacement), 0);
             PageInput front = Palette(4, ZAMPDF_COMPRESSION_FLATE);
             front.pageNumber = 1;
             EXPECT_EQ(WritePage(d, front), 0);
         },
         true, "95f45c98062f84bc8d899427faf0ae10", "0cd5bebef88e2458ae7a37b6558aba4f"},
        {"a page read, pages moved and deleted, then one appended",
         [](ZamPdfDoc* d) {
             ZamPdfPage* page = nullptr;
             ASSERT_EQ(ZamPdfPageOpen(d, &page, 2, 0), 0);
             char bytes[16];
             EXPECT_EQ(ZamPdfPageRead(page, bytes, 16), 16);
             EXPECT_EQ(ZamPdfPageClose(page), 0);
             EXPECT_EQ(ZamPdfDocPageMove(d, 3, 3, 1), 0);
             EXPECT_EQ(ZamPdfDocPageDelete(d, 2, 2), 0);
             EXPECT_EQ(WritePage(d, Gray8(ZAMPDF_COMPRESSION_FLATE)), 0);
         },
         true, "1a9f915237309262ce498d7ed7bce945", "62c28485b4be3a3e906322eacd7383c1"},
    };
    return cases;
}

TEST(WrittenFiles, EveryPageKindKeepsItsBytes) {
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = FileOf(c);
        ASSERT_GT(file.size(), 9u);
        EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
        EXPECT_EQ(Digest(file), c.digest);
    }
}

TEST(WrittenFiles, MappedBackToTheOlderFormTheyAreTheFilesOfBefore) {
    // The older form's digests were taken from the files the layout gave before its tables got
    // free entries, its dates PDF dates and its boxes fractions: nothing else may have changed.
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        testtime::TimeZone zone("UTC0");
        EXPECT_EQ(Digest(writertest::OlderForm(FileOf(c), writertest::CtimeText())), c.olderDigest);
    }
}

TEST(WrittenFiles, FilesOfTheOlderFormOpenReadAndTakeEdits) {
    // The older form, the exact bytes its digests vouch for, as files of the store: they open as
    // the driver's own, give their pages, and an appended page makes a file of the present form
    // that lists the numbers without an object as free.
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        testtime::TimeZone zone("UTC0");
        const std::string older = writertest::OlderForm(FileOf(c), writertest::CtimeText());
        ASSERT_EQ(Digest(older), c.olderDigest);
        testio::Reset();
        testio::SetContents("older.pdf", older);
        int32_t pages = 0;
        {
            MemoryDocument document("older.pdf", false);
            ASSERT_EQ(ZamPdfDocOpen(document), 0);
            pages = ZamPdfDocPageCount(document);
            ASSERT_GT(pages, 0);
            for (int32_t k = 1; k <= pages; ++k) {
                ZamPdfPage* page = nullptr;
                ASSERT_EQ(ZamPdfPageOpen(document, &page, k, 0), 0) << k;
                char byte = 0;
                EXPECT_EQ(ZamPdfPageRead(page, &byte, 1), 1) << k;
                EXPECT_EQ(ZamPdfPageClose(page), 0);
            }
            PageInput input;
            input.pieces = {"APPENDED"};
            ASSERT_EQ(WritePage(document, input), 0);
            ASSERT_EQ(ZamPdfDocClose(document), 0);
        }
        const std::string edited = testio::Contents("older.pdf");
        ASSERT_EQ(edited.compare(0, older.size(), older), 0);
        const std::string added = edited.substr(older.size());
        const size_t table = added.find("xref\n0 ");
        ASSERT_NE(table, std::string::npos);
        const size_t entries = added.find('\n', table + 5) + 1;
        EXPECT_EQ(added.substr(entries, 80),
                  "0000000001 65535 f \n0000000002 00000 f \n0000000003 00000 f \n0000000000 00000 f \n");
        EXPECT_EQ(added.substr(entries + 80 + 10, 10), " 00000 n \n") << "object 4 is in use";
        MemoryDocument reopened("older.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(reopened), 0);
        EXPECT_EQ(ZamPdfDocPageCount(reopened), pages + 1);
    }
}

TEST(WriteCalls, APageCostsAWriteForEachPieceAndTwoMoreAndNoSeek) {
    struct Kind {
        const char* name;
        PageInput input;
    };
    PageInput pieces;
    pieces.pieces = {"", "AB", "", SeededString(20000, 5), "C"};
    const Kind kinds[] = {{"Group 4 in one piece", PageInput()},
                          {"8-bit LZW palette", Palette(8, ZAMPDF_COMPRESSION_LZW)},
                          {"JPEG in two pieces", Jpeg(3)},
                          {"pieces, some empty", pieces}};
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int round = 0; round < 3; ++round) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(::testing::Message() << kind.name << ", round " << round);
            int32_t nonEmpty = 0;
            for (const std::string& piece : kind.input.pieces) nonEmpty += piece.empty() ? 0 : 1;
            const testio::Counters before = testio::Calls();
            ASSERT_EQ(WritePage(document, kind.input), 0);
            const testio::Counters& after = testio::Calls();
            // The dictionary, the pieces, and the closing objects together.
            EXPECT_LE(after.writes - before.writes, nonEmpty + 2);
            EXPECT_EQ(after.seeks - before.seeks, 0);
            EXPECT_EQ(after.reads - before.reads, 0);
        }
    }
    // The close: one seek to find the end, and the information, catalog, root, table and
    // trailer of twelve pages in one block.
    const testio::Counters before = testio::Calls();
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_LE(testio::Calls().writes - before.writes, 1);
    EXPECT_LE(testio::Calls().seeks - before.seeks, 1);
}

TEST(WriteCalls, APageAfterAPageReadFindsTheEndOfTheFileAgain) {
    // The page read moves the file without the tracked position: the next page must seek, and
    // its objects land at the end all the same.
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(WritePage(document, PageInput()), 0);
    const int32_t end = document.get()->fileLength;
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, 0), 0);
    char bytes[4];
    EXPECT_EQ(ZamPdfPageRead(page, bytes, 4), 4);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    const int32_t seeks = testio::Calls().seeks;
    PageInput second;
    second.pieces = {"SECOND"};
    ASSERT_EQ(WritePage(document, second), 0);
    EXPECT_GE(testio::Calls().seeks - seeks, 1);
    ASSERT_EQ(ZamPdfDocClose(document), 0);
    const std::string file = document.contents();
    EXPECT_EQ(file.compare(static_cast<size_t>(end), 9, "10 0 obj\n"), 0);
    EXPECT_NE(file.find("stream\nSECOND\nendstream\nendobj\n11 0 obj\n6\nendobj\n12 0 obj\n"), std::string::npos);
}

}  // namespace
