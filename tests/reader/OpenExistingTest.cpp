// Opening existing files: cross-reference sections and their chains, the page-tree walk, the
// information strings and the decision whether the file may be modified; every structure that
// cannot be read, looped or hostile numbers refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "zampdf.h"

namespace {

using pdffile::FlatFile;
using pdffile::PdfFileBuilder;

std::vector<int32_t> Elements(ZamTag* tag) {
    int32_t count = 0;
    TagGetCount(tag, &count);
    std::vector<int32_t> values(count > 1 ? count - 1 : 0);
    if (!values.empty()) TagGetValues(tag, 1, ZAM_LONG, count - 1, values.data());
    return values;
}

std::string Text(ZamPdfDoc* document, int32_t id) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), id);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0 || count < 1) return "<none>";
    // A text read stops at a zero byte: the bytes are read one at a time, as far as the count.
    std::string text;
    for (int32_t i = 0; i + 1 < count; ++i) {
        char byte[2] = {0, 0};
        TagGetValues(tag, i, ZAM_ASCII, 2, byte);
        text += byte[0];
    }
    return text;
}

class OpenExisting : public ::testing::Test {
protected:
    void SetUp() override { testio::Reset(); }
    void TearDown() override {
        if (m_document) ZamPdfFree(m_document);
        testio::Reset();
    }
    // Opens the bytes as file "in.pdf" through the in-memory I/O table.
    int32_t open(const std::string& bytes) {
        if (m_document) ZamPdfFree(m_document);
        m_document = nullptr;
        testio::SetContents("in.pdf", bytes);
        if (ZamPdfNew(&m_document) != 0) return -1;
        IOFuncs table = testio::Table();
        ZamPdfSetIOFns(m_document, &table);
        TagSetValues(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, "in.pdf");
        return ZamPdfDocOpen(m_document);
    }
    ZamPdfDoc* m_document = nullptr;
};

TEST_F(OpenExisting, AFlatFileGivesItsPagesTablesAndStrings) {
    PdfFileBuilder file = FlatFile(3);
    file.section("/Root 1 0 R /Info 50 0 R");
    ASSERT_EQ(open(file.bytes()), 0);
    ZamPdfDoc* d = m_document;
    EXPECT_EQ(ZamPdfDocPageCount(d), 3);
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(Elements(d->pageImageList), (std::vector<int32_t>{100, 101, 102}));
    EXPECT_EQ(Elements(d->imageList), (std::vector<int32_t>{100, 101, 102}));
    EXPECT_EQ(Elements(d->imagePageList), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(d->pagesObject, 2);
    EXPECT_EQ(d->rootObject, 1);
    EXPECT_EQ(d->mediaWidth, 612);
    EXPECT_EQ(d->mediaHeight, 792);
    ASSERT_EQ(d->pageTable.count, 3);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(d->pageTable.rows[k].pageObject, 2 + k);
        EXPECT_EQ(d->pageTable.rows[k].parentNode, 2);
    }
    ASSERT_EQ(d->pageNodeTable.lastIndex, 0);
    EXPECT_EQ(d->pageNodeTable.rows[0].nodeObject, 2);
    EXPECT_EQ(d->pageNodeTable.rows[0].parentNode, 0);
    EXPECT_EQ(std::vector<int32_t>(d->pageNodeTable.rows[0].kids + 1, d->pageNodeTable.rows[0].kids + 4),
              (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(Text(d, ZAMPDF_TAG_READ_TITLE), "A title");
    EXPECT_EQ(Text(d, ZAMPDF_TAG_READ_PRODUCER), "Other producer");
    EXPECT_EQ(Text(d, ZAMPDF_TAG_READ_AUTHOR), "");
    EXPECT_TRUE(d->foreignFile);
    EXPECT_FALSE(d->modified);
    EXPECT_FALSE(d->created);
    EXPECT_EQ(d->fileLength, static_cast<int32_t>(file.bytes().size()));
    EXPECT_EQ(d->xrefOffset, static_cast<int32_t>(file.sectionOffset(0)));
    // The last read of the open is the cross-reference table's.
    EXPECT_EQ(d->position, static_cast<int32_t>(file.sectionOffset(0)));
    EXPECT_EQ(d->nextObjectNumber, 103);
    int32_t offset = 0;
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(4, offset), 0);
    EXPECT_EQ(offset, static_cast<int32_t>(file.offsetOf(4)));
    // A read document is closed without a byte written.
    ASSERT_EQ(ZamPdfDocClose(d), 0);
    EXPECT_EQ(testio::Contents("in.pdf"), file.bytes());
}

TEST_F(OpenExisting, PagesAreNumberedInPreOrderAndImagesCollectedPerPage) {
    PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [6 0 R 5 0 R] /MediaBox [0 0 100 200] >>")
        .object(6, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Parent 2 0 R /MediaBox [0 0 300.9 400] >>")
        // No resources: counted, no image.
        .object(3, "<< /Type /Page /Parent 6 0 R >>")
        // Two XObjects, the resources through a reference.
        .object(4, "<< /Type /Page /Parent 6 0 R /Resources 7 0 R >>")
        .object(7, "<< /XObject << /A 20 0 R /B 21 0 R >> >>")
        .object(5, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /C 22 0 R >> >> >>")
        .section("/Root 1 0 R");
    ASSERT_EQ(open(file.bytes()), 0);
    ZamPdfDoc* d = m_document;
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(Elements(d->pageImageList), (std::vector<int32_t>{20, 22}));
    EXPECT_EQ(Elements(d->imageList), (std::vector<int32_t>{20, 21, 22}));
    EXPECT_EQ(Elements(d->imagePageList), (std::vector<int32_t>{4, 4, 5}));
    EXPECT_EQ(d->pageImageCount, 2);
    EXPECT_EQ(d->imageCount, 3);
    // The box of the node visited last, its numbers cut to integers.
    EXPECT_EQ(d->mediaWidth, 300);
    EXPECT_EQ(d->mediaHeight, 400);
    ASSERT_EQ(d->pageNodeTable.lastIndex, 1);
    EXPECT_EQ(d->pageNodeTable.rows[0].nodeObject, 2);
    EXPECT_EQ(d->pageNodeTable.rows[1].nodeObject, 6);
    EXPECT_EQ(d->pageNodeTable.rows[1].parentNode, 2);
    EXPECT_EQ(d->pageTable.rows[1].parentNode, 6);
    EXPECT_EQ(d->pageTable.rows[3].parentNode, 2);
    // No /Info: empty strings, and not a file the driver may modify.
    EXPECT_EQ(Text(d, ZAMPDF_TAG_READ_PRODUCER), "");
    EXPECT_TRUE(d->foreignFile);
}

// Each page's box, as the tool shows it: its own, else the nearest node's, else US Letter.
TEST_F(OpenExisting, EveryPageGetsItsInheritedMediaBox) {
    PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [6 0 R 5 0 R 7 0 R] /MediaBox [0 0 100 200] >>")
        .object(6, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Parent 2 0 R /MediaBox 9 0 R >>")
        .object(9, "[-10.5 0 .25 400.]")
        .object(3, "<< /Type /Page /Parent 6 0 R >>")
        .object(4, "<< /Type /Page /Parent 6 0 R /MediaBox [1 2 3 4] >>")
        .object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 /Bad 1] >>")
        .object(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99999999999 1] >>")
        .section("/Root 1 0 R");
    ASSERT_EQ(open(file.bytes()), 0);
    ZamTag* boxes = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_MEDIA_BOXES);
    ASSERT_NE(boxes, nullptr);
    int32_t count = 0;
    ASSERT_EQ(TagGetCount(boxes, &count), 0);
    ASSERT_EQ(count, 16);
    std::vector<int32_t> values(16);
    ASSERT_EQ(TagGetValues(boxes, 0, ZAM_LONG, 16, values.data()), 0);
    EXPECT_EQ(values, (std::vector<int32_t>{-10500, 0, 250, 400000, 1000, 2000, 3000, 4000, 0, 0, 100000, 200000,
                                            0, 0, 100000, 200000}));
    ZamTag* encryption = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_ENCRYPTION);
    ASSERT_NE(encryption, nullptr);
    int32_t state[2] = {-1, -1};
    ASSERT_EQ(TagGetValues(encryption, 0, ZAM_LONG, 2, state), 0);
    EXPECT_EQ(state[0], 0);
    EXPECT_EQ(state[1], 0);

    PdfFileBuilder none;
    none.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .section("/Root 1 0 R");
    ASSERT_EQ(open(none.bytes()), 0);
    boxes = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_MEDIA_BOXES);
    ASSERT_EQ(TagGetValues(boxes, 0, ZAM_LONG, 4, values.data()), 0);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + 4), (std::vector<int32_t>{0, 0, 612000, 792000}));
}

// A page box is kept in thousandths of a point, 32-bit: a corner beyond that range makes the box
// unusable, so the page takes the box it inherits; within it every value counts, summed digit by
// digit and rounded half away from zero.
TEST_F(OpenExisting, PageBoxesBeyondThirtyTwoBitThousandthsAreUnusable) {
    const struct {
        const char* box;
        std::vector<int32_t> values;
    } cases[] = {
        {"[0 0 2147483.647 -2147483.648]", {0, 0, 2147483647, -2147483648}},
        {"[0 0 2147483.6475 1]", {0, 0, 100000, 200000}},
        {"[0 0 1 -2147483.6485]", {0, 0, 100000, 200000}},
        {"[0 0 3000000 1]", {0, 0, 100000, 200000}},
        {"[0 0 1000000000 1]", {0, 0, 100000, 200000}},
        {"[0 0 0.5805 -0.0005]", {0, 0, 580, -1}},
    };
    for (const auto& c : cases) {
        PdfFileBuilder file;
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /MediaBox [0 0 100 200] >>")
            .object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + c.box + " >>")
            .section("/Root 1 0 R");
        ASSERT_EQ(open(file.bytes()), 0) << c.box;
        ZamTag* boxes = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_MEDIA_BOXES);
        ASSERT_NE(boxes, nullptr);
        std::vector<int32_t> values(4);
        ASSERT_EQ(TagGetValues(boxes, 0, ZAM_LONG, 4, values.data()), 0);
        EXPECT_EQ(values, c.values) << c.box;
    }
}

TEST_F(OpenExisting, MediaBoxesOfPagesNodesThatAreNotFourNumbersAreIgnored) {
    const struct {
        const char* box;
        int32_t width, height;
    } cases[] = {
        {"[0 0 612 792]", 612, 792},   {"[0 0 612 792 5]", 0, 0}, {"9 0 R", 0, 0},
        {"[0 0 /A 792]", 0, 0},        {"[0 0 612 /B]", 612, 0},  {"[0 0 -5 1e3]", -5, 1},
    };
    for (const auto& c : cases) {
        PdfFileBuilder file;
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, std::string("<< /Type /Pages /Kids [3 0 R] /MediaBox ") + c.box + " >>")
            .object(3, "<< /Type /Page /Parent 2 0 R >>")
            .object(9, "[0 0 612 792]")
            .section("/Root 1 0 R");
        ASSERT_EQ(open(file.bytes()), 0) << c.box;
        EXPECT_EQ(m_document->mediaWidth, c.width) << c.box;
        EXPECT_EQ(m_document->mediaHeight, c.height) << c.box;
    }
}

// An update: the newer section's entries win, a freed object shadows the older offset, and new
// objects continue after every number any section gave.
TEST_F(OpenExisting, AnUpdateSectionOverridesTheOlderOne) {
    PdfFileBuilder file = FlatFile(2);
    file.section("/Root 1 0 R /Info 50 0 R");
    file.object(4, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /New 200 0 R >> >> >>")
        .object(50, "<< /Title (Updated) >>")
        .free(101)
        .section("/Root 1 0 R /Info 50 0 R", 60);
    ASSERT_EQ(open(file.bytes()), 0);
    ZamPdfDoc* d = m_document;
    EXPECT_EQ(Elements(d->pageImageList), (std::vector<int32_t>{100, 200}));
    EXPECT_EQ(Text(d, ZAMPDF_TAG_READ_TITLE), "Updated");
    int32_t offset = -1;
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(101, offset), 0);
    EXPECT_EQ(offset, 0);
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(4, offset), 0);
    EXPECT_EQ(offset, static_cast<int32_t>(file.offsetOf(4)));
    EXPECT_EQ(d->xrefOffset, static_cast<int32_t>(file.sectionOffset(0)));
    // A freed number is never given out again: 101 was in use, and its generation is gone.
    EXPECT_EQ(d->nextObjectNumber, 102);
    // The entries of the map: the numbers the two sections give, 0 to 4, 50, 100 and 101.
    EXPECT_EQ(d->objectCount, 8);
}

TEST_F(OpenExisting, InformationThroughAChainOfReferences) {
    for (const char* target : {"<< /Author (Chained) >>", "999 0 R"}) {
        PdfFileBuilder file = FlatFile(1);
        file.object(60, "61 0 R").object(61, target).section("/Root 1 0 R /Info 60 0 R");
        ASSERT_EQ(open(file.bytes()), 0) << target;
        EXPECT_EQ(Text(m_document, ZAMPDF_TAG_READ_AUTHOR), target[0] == '<' ? "Chained" : "") << target;
    }
}

TEST_F(OpenExisting, InformationStringsAreTheStringsBytes) {
    PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4,
                "<< /Title (a\\(b\\)c \\101\\60x \\\\ end\\\nmore) /Author <48 65 6c6C6f> "
                "/Subject <FEFF00410042> /Keywords (Corvale \\(ZAMPDF) >>")
        .section("/Root 1 0 R /Info 4 0 R");
    ASSERT_EQ(open(file.bytes()), 0);
    EXPECT_EQ(Text(m_document, ZAMPDF_TAG_READ_TITLE), "a(b)c A0x \\ endmore");
    EXPECT_EQ(Text(m_document, ZAMPDF_TAG_READ_AUTHOR), "Hello");
    // A UTF-16 string keeps its zero bytes.
    EXPECT_EQ(Text(m_document, ZAMPDF_TAG_READ_SUBJECT), std::string("\xFE\xFF\0A\0B", 6));
    // The mark in another string does not count.
    EXPECT_TRUE(m_document->foreignFile);
}

// Files that only differ in /ID: nothing depends on it when the file is not encrypted.
TEST_F(OpenExisting, AnyIdOpensAnUnencryptedFile) {
    for (const char* id : {"[<0123456789ABCDEF0123456789ABCDEF> <00>]", "[(literal id) (x)]", "[<01> <02> <03>]",
                           "[]", "(not an array)", "[5 6]"}) {
        PdfFileBuilder file = FlatFile(1);
        file.section(std::string("/Root 1 0 R /ID ") + id);
        EXPECT_EQ(open(file.bytes()), 0) << id;
        EXPECT_EQ(ZamPdfDocPageCount(m_document), 1) << id;
    }
}

TEST_F(OpenExisting, TheDriversOwnLayoutWithItsMarkMayBeModified) {
    const struct {
        const char* producer;
        bool own;
    } cases[] = {
        {"Corvale (ZAMPDF Ver.7.5.48)", true},
        {"converted by x, Corvale (ZAMPDF Ver.7.5.48)", true},
        {"Corvale (ZAMPD", false},
        {"corvale (zampdf", false},
    };
    for (const auto& c : cases) {
        PdfFileBuilder file = FlatFile(2, c.producer);
        // The root as the driver writes it: an edit writes it again with these keys alone.
        file.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        file.section("/Root 1 0 R /Info 50 0 R");
        ASSERT_EQ(open(file.bytes()), 0) << c.producer;
        EXPECT_EQ(m_document->foreignFile, c.own ? 0 : 1) << c.producer;
    }
}

// The structure the edits rely on, beside the mark: one classic table, no object stream, no
// linearization, a root an edit can write again without loss, objects where their entries say.
TEST_F(OpenExisting, AFileOfOursRewrittenInAnotherStructureMayNotBeModified) {
    const std::string mark = "Corvale (ZAMPDF Ver.7.5.48)";
    const std::string root = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /I 100 0 R >> >> >>";
    const std::string image = "<< /Type /XObject /Subtype /Image /Length 0 >>\nstream\n\nendstream";
    auto ours = [&](const std::string& rootBody, bool linearized) {
        PdfFileBuilder file;
        if (linearized) file.object(9, "<< /Linearized 1 /L 1000 /N 1 >>");
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, rootBody).object(3, page).object(100, image);
        file.object(50, "<< /Producer (" + mark + ") >>");
        return file;
    };
    {
        PdfFileBuilder file = ours(root, false);
        file.section("/Root 1 0 R /Info 50 0 R");
        ASSERT_EQ(open(file.bytes()), 0);
        EXPECT_FALSE(m_document->foreignFile) << "the structure the driver writes";
    }
    const struct {
        const char* what;
        std::string rootBody;
        bool linearized;
        bool twoSections;
        bool moveCatalog;  // the catalog's header a byte after its entry
    } cases[] = {
        {"an inherited /MediaBox on the root", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9] >>", false,
         false, false},
        {"a linearization dictionary first", root, true, false, false},
        {"a second section on a /Prev chain", root, false, true, false},
        {"an entry off its object", root, false, false, true},
    };
    for (const auto& c : cases) {
        PdfFileBuilder file = ours(c.rootBody, c.linearized);
        if (c.twoSections) {
            file.section("/Root 1 0 R /Info 50 0 R");
            file.object(50, "<< /Producer (" + mark + ") /Title (again) >>");
            file.section("/Root 1 0 R /Info 50 0 R");
        } else {
            file.section("/Root 1 0 R /Info 50 0 R");
        }
        std::string bytes = file.bytes();
        if (c.moveCatalog) {
            // The header a byte later, in as many bytes: the reader, which skips the header
            // unchecked, still reads the catalog; a rewrite copying from the entry would not.
            const size_t at = bytes.find("1 0 obj");
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 7, " 1 0 ob");
        }
        ASSERT_EQ(open(bytes), 0) << c.what;
        EXPECT_TRUE(m_document->foreignFile) << c.what;
    }
}

// A rewrite copies an object from where its entry points: the catalog, the root and every page,
// the last as well as the first, must begin there with "n 0 obj" and a delimiter.
TEST_F(OpenExisting, AnyPageOrNodeHeaderOffItsEntryMakesOurFileForeign) {
    const struct {
        const char* what;
        const char* header;       // the header to spoil, empty for none
        const char* replacement;  // as many bytes, read alike by the reader
    } cases[] = {
        {"every header in place", "", ""},
        {"the catalog a byte late", "1 0 obj", " 1 0 ob"},
        {"the root a byte late", "2 0 obj", " 2 0 ob"},
        {"the first page a byte late", "3 0 obj", " 3 0 ob"},
        {"the last page a byte late", "14 0 obj", " 14 0 ob"},
        {"the second page with a letter behind obj", "4 0 obj\n", "4 0 objx"},
    };
    for (const auto& c : cases) {
        // Twelve pages: numbers of one digit and of two.
        PdfFileBuilder file = FlatFile(12, "Corvale (ZAMPDF Ver.7.5.48)");
        std::string kids;
        for (int number = 3; number < 15; ++number) kids += std::to_string(number) + " 0 R ";
        file.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 12 >>");
        file.section("/Root 1 0 R /Info 50 0 R");
        std::string bytes = file.bytes();
        const std::string header = c.header;
        if (!header.empty()) {
            // The last of the text: a replaced object stands again behind its first body.
            const size_t at = bytes.rfind("\n" + header);
            ASSERT_NE(at, std::string::npos) << c.what;
            bytes.replace(at + 1, header.size(), c.replacement);
        }
        ASSERT_EQ(open(bytes), 0) << c.what;
        EXPECT_EQ(m_document->pageCount, 12) << c.what;
        EXPECT_EQ(m_document->foreignFile, header.empty() ? 0 : 1) << c.what;
    }
}

// The mark alone is not enough: what the edits rely on must hold as well.
TEST_F(OpenExisting, AFileThatOnlyClaimsToBeOursMayNotBeModified) {
    const std::string mark = "Corvale (ZAMPDF Ver.7.5.48)";
    const struct {
        const char* what;
        const char* pages;     // object 2
        const char* page3;     // object 3
    } cases[] = {
        {"nested node", "<< /Type /Pages /Kids [6 0 R] >>", "<< /Type /Page /Parent 6 0 R >>"},
        {"parent elsewhere", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Parent 9 0 R /Resources << /XObject << /I 100 0 R >> >> >>"},
        {"no image", "<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Parent 2 0 R >>"},
        {"two images", "<< /Type /Pages /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /I 100 0 R /J 101 0 R >> >> >>"},
    };
    for (const auto& c : cases) {
        PdfFileBuilder file;
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, c.pages)
            .object(3, c.page3)
            .object(6, "<< /Type /Pages /Kids [3 0 R] /Parent 2 0 R >>")
            .object(50, "<< /Producer (" + mark + ") >>")
            .section("/Root 1 0 R /Info 50 0 R");
        ASSERT_EQ(open(file.bytes()), 0) << c.what;
        EXPECT_TRUE(m_document->foreignFile) << c.what;
    }
    // A generation number other than 0 would not survive the rewritten table.
    PdfFileBuilder file;
    file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 1 R] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /I 100 0 R >> >> >>", 1)
        .object(50, "<< /Producer (" + mark + ") >>")
        .section("/Root 1 0 R /Info 50 0 R");
    ASSERT_EQ(open(file.bytes()), 0);
    EXPECT_TRUE(m_document->foreignFile);
}

// Every structure that cannot be read fails the open with ZAMPDF_ERR_FORMAT and leaves the file
// closed.
TEST_F(OpenExisting, StructuresThatCannotBeReadFailTheOpen) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto flat = [](const std::string& trailer) {
        PdfFileBuilder file = FlatFile(2);
        file.section(trailer);
        return file.bytes();
    };
    cases.push_back({"no startxref", [&] {
                         std::string b = flat("/Root 1 0 R");
                         b.replace(b.rfind("startxref"), 9, "startxreX");
                         return b;
                     }()});
    // Bytes behind the last %%EOF that form no update are ignored (IncompleteUpdate tests); a
    // startxref that only lies before the last 100 bytes without a %%EOF behind it is none.
    cases.push_back({"startxref before the last 100 bytes without %%EOF", [&] {
                         std::string b = flat("/Root 1 0 R");
                         b.replace(b.rfind("%%EOF"), 5, "%%EOX");
                         return b + std::string(101, ' ');
                     }()});
    cases.push_back({"file under 100 bytes", "%PDF-1.4\nstartxref\n9\n%%EOF\n"});
    cases.push_back({"no root", flat("/Info 50 0 R")});
    cases.push_back({"direct root", flat("/Root << /Type /Catalog /Pages 2 0 R >>")});
    cases.push_back({"root missing", flat("/Root 77 0 R")});
    {
        PdfFileBuilder file = FlatFile(1);
        file.section("/Root 1 0 R");
        std::string b = file.bytes();
        b.replace(b.rfind("startxref\n") + 10, std::to_string(file.sectionOffset(0)).size(), "-1");
        cases.push_back({"negative startxref", b});
    }
    {
        // /Prev to the section itself, and a chain of three that returns to the first.
        PdfFileBuilder file = FlatFile(1);
        file.section("/Root 1 0 R /Prev 0");
        std::string b = file.bytes();
        const std::string self = std::to_string(file.sectionOffset(0));
        b.replace(b.find("/Prev 0"), 7, "/Prev " + self);
        cases.push_back({"prev to itself", b});
    }
    {
        PdfFileBuilder file = FlatFile(1);
        file.section("/Root 1 0 R");
        file.object(4, "<< /Type /Page /Parent 2 0 R >>").section("/Root 1 0 R");
        file.object(5, "<< >>").section("/Root 1 0 R");
        std::string b = file.bytes();
        // The first section's trailer gets a /Prev to the newest one.
        const size_t first = b.find("trailer\n<< /Size");
        b.insert(b.find(">>", first), "/Prev " + std::to_string(file.sectionOffset(2)) + " ");
        // Offsets after the insertion moved: keep the file consistent by rebuilding positions.
        cases.push_back({"prev loop", b});
    }
    auto withTable = [](const std::string& table) {
        PdfFileBuilder file;
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
            .object(3, "<< /Type /Page /Parent 2 0 R >>");
        const size_t at = file.bytes().size();
        file.raw(table + "trailer\n<< /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
        return file.bytes();
    };
    cases.push_back({"subsection cut short", withTable("xref\n0 5\n0000000000 65535 f \n")});
    cases.push_back({"first near 2^31", withTable("xref\n2147483600 100\n")});
    cases.push_back({"count 2^31", withTable("xref\n0 2147483647\n0000000000 65535 f \n")});
    cases.push_back({"count past the limit", withTable("xref\n0 8388609\n")});
    cases.push_back({"negative first", withTable("xref\n-1 2\n0000000000 65535 f \n0000000009 00000 n \n")});
    cases.push_back({"negative offset", withTable("xref\n0 2\n0000000000 65535 f \n-000000009 00000 n \n")});
    cases.push_back({"offset past 2^31", withTable("xref\n0 2\n0000000000 65535 f \n9999999999 00000 n \n")});
    cases.push_back({"unknown type", withTable("xref\n0 2\n0000000000 65535 f \n0000000009 00000 x \n")});
    cases.push_back({"letters as offset", withTable("xref\n0 2\n0000000000 65535 f \n00000000z9 00000 n \n")});

    auto tree = [](const std::string& pages, const std::string& extra = "") {
        PdfFileBuilder file;
        file.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, pages).object(3, "<< /Type /Page /Parent 2 0 R >>");
        if (!extra.empty()) file.object(4, extra);
        file.section("/Root 1 0 R");
        return file.bytes();
    };
    cases.push_back({"catalog not a dictionary", [&] {
                         PdfFileBuilder file;
                         file.object(1, "[/Catalog]").section("/Root 1 0 R");
                         return file.bytes();
                     }()});
    cases.push_back({"no /Pages", [&] {
                         PdfFileBuilder file;
                         file.object(1, "<< /Type /Catalog >>").section("/Root 1 0 R");
                         return file.bytes();
                     }()});
    cases.push_back({"no kids", tree("<< /Type /Pages >>")});
    cases.push_back({"kids not an array", tree("<< /Type /Pages /Kids 4 0 R >>", "(text)")});
    cases.push_back({"kids reference loop", tree("<< /Type /Pages /Kids 4 0 R >>", "4 0 R")});
    cases.push_back({"direct kid", tree("<< /Type /Pages /Kids [<< /Type /Page >>] >>")});
    cases.push_back({"node without type", tree("<< /Type /Pages /Kids [4 0 R] >>", "<< /Parent 2 0 R >>")});
    cases.push_back({"other type", tree("<< /Type /Pages /Kids [4 0 R] >>", "<< /Type /Catalog >>")});
    cases.push_back({"missing kid", tree("<< /Type /Pages /Kids [3 0 R 88 0 R] >>")});
    cases.push_back({"kid loops to root", tree("<< /Type /Pages /Kids [4 0 R] >>", "<< /Type /Pages /Kids [2 0 R] >>")});
    cases.push_back({"kid twice", tree("<< /Type /Pages /Kids [3 0 R 3 0 R] >>")});
    cases.push_back({"direct xobject", [&] {
                         PdfFileBuilder file;
                         file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                             .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                             .object(3, "<< /Type /Page /Resources << /XObject << /I << /Subtype /Image >> >> >> >>")
                             .section("/Root 1 0 R");
                         return file.bytes();
                     }()});
    cases.push_back({"info loop", [&] {
                         PdfFileBuilder file = FlatFile(1);
                         file.object(60, "61 0 R").object(61, "60 0 R").section("/Root 1 0 R /Info 60 0 R");
                         return file.bytes();
                     }()});
    cases.push_back({"resources loop", [&] {
                         PdfFileBuilder file;
                         file.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                             .object(2, "<< /Type /Pages /Kids [3 0 R] >>")
                             .object(3, "<< /Type /Page /Resources 4 0 R >>")
                             .object(4, "4 0 R")
                             .section("/Root 1 0 R");
                         return file.bytes();
                     }()});
    // A free entry is no object, even where the header would parse as one.
    cases.push_back({"page freed", [&] {
                         PdfFileBuilder file = FlatFile(2);
                         file.section("/Root 1 0 R");
                         file.free(4).section("/Root 1 0 R");
                         return file.bytes();
                     }()});

    for (const Case& c : cases) {
        int32_t result = open(c.bytes);
        EXPECT_EQ(result, ZAMPDF_ERR_FORMAT) << c.what;
        EXPECT_EQ(ZamPdfError(m_document), result) << c.what;
        EXPECT_EQ(m_document->ioHandle, -1) << c.what;
        EXPECT_EQ(testio::Contents("in.pdf"), c.bytes) << c.what;
    }
}

// No tree is deep enough to exhaust the stack, and a wide one is walked in one pass.
TEST_F(OpenExisting, DeepAndWideTreesAreWalked) {
    const int depth = 20000;
    PdfFileBuilder deep;
    deep.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int n = 2; n < depth + 2; ++n)
        deep.object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] >>");
    deep.object(depth + 2, "<< /Type /Page >>").section("/Root 1 0 R");
    ASSERT_EQ(open(deep.bytes()), 0);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 1);
    EXPECT_EQ(m_document->pageNodeTable.lastIndex, depth - 1);

    PdfFileBuilder wide = FlatFile(20000);
    wide.section("/Root 1 0 R");
    ASSERT_EQ(open(wide.bytes()), 0);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 20000);
}


// Table entries in the prescribed 20-byte form and in the forms some writers use instead (other
// line ends and spacing, a comment, short numbers, a free-list head of generation 65536) all give
// their offsets; an offset beyond 32 bits is refused in either form.
TEST_F(OpenExisting, TableEntriesInEveryFormGiveTheirOffsets) {
    PdfFileBuilder objects;
    objects.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    objects.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.object(3, "<< /Type /Page /Parent 2 0 R >>");
    const std::string& body = objects.bytes();
    const std::vector<size_t> at = {0, objects.offsetOf(1), objects.offsetOf(2), objects.offsetOf(3)};
    auto padded = [](size_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "%010zu", offset);
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::string entries;  // of objects 0 to 3, then 4 to 7 free
        bool opens;
    };
    const std::string free4 = "0000000000 00000 f \n0000000000 00000 f\r\n0000000000 00000 f \r0000000000 00001 f \n";
    const Case cases[] = {
        {"usual", "0000000000 65535 f \n" + padded(at[1]) + " 00000 n \n" + padded(at[2]) + " 00000 n\r\n" + padded(at[3]) +
                      " 00000 n \r" + free4,
         true},
        {"other forms", "0 65536 f\n" + std::to_string(at[1]) + " 0 n\n" + padded(at[2]) + "  00000  n \n% a note\n" +
                            padded(at[3]) + " 00000 n \n" + free4,
         true},
        {"tabs and long lines", "0000000000\t65535 f\t\t\n" + padded(at[1]) + " 00000 n          \n" + padded(at[2]) +
                                    " 00000 n \n" + padded(at[3]) + " 00000 n \n" + free4,
         true},
        {"offset beyond 32 bits", "0000000000 65535 f \n9999999999 00000 n \n" + padded(at[2]) + " 00000 n \n" +
                                      padded(at[3]) + " 00000 n \n" + free4,
         false},
        {"short offset beyond 32 bits", "0000000000 65535 f \n4294967296 0 n\n" + padded(at[2]) + " 00000 n \n" +
                                            padded(at[3]) + " 00000 n \n" + free4,
         false},
        {"type neither n nor f", "0000000000 65535 f \n" + padded(at[1]) + " 00000 x \n" + padded(at[2]) + " 00000 n \n" +
                                     padded(at[3]) + " 00000 n \n" + free4,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = body + "xref\n0 8\n" + c.entries + "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n" +
                                 std::to_string(body.size()) + "\n%%EOF\n";
        const int32_t result = open(file);
        if (!c.opens) {
            EXPECT_EQ(result, ZAMPDF_ERR_FORMAT);
            continue;
        }
        ASSERT_EQ(result, 0);
        const PdfXref& xref = m_document->pdfDocument->xref();
        EXPECT_EQ(xref.size(), 8u);
        for (int32_t n = 0; n < 8; ++n) {
            int32_t offset = -1;
            ASSERT_EQ(xref.offsetOf(n, offset), 0) << n;
            EXPECT_EQ(offset, n >= 1 && n <= 3 ? static_cast<int32_t>(at[static_cast<size_t>(n)]) : 0) << n;
        }
        EXPECT_EQ(ZamPdfDocPageCount(m_document), 1);
        EXPECT_EQ(m_document->nextObjectNumber, 8);
    }
}

}  // namespace
