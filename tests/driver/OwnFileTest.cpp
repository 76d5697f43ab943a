// Files the driver wrote, opened again: the real reader fills the handle as the writer's tests
// expect from the stand-in that reads the driver's own layout, and the file may be modified.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "tests/writer/ReaderStandIn.h"
#include "tests/writer/WriterTestSupport.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::WritePage;

std::vector<int32_t> Elements(ZamTag* tag) {
    int32_t count = 0;
    TagGetCount(tag, &count);
    std::vector<int32_t> values(count > 1 ? count - 1 : 0);
    if (!values.empty()) TagGetValues(tag, 1, ZAM_LONG, count - 1, values.data());
    return values;
}

void WriteFile(int pages) {
    MemoryDocument document("own.pdf");
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int i = 0; i < pages; ++i) {
        PageInput input;
        input.pieces = {"PAGE" + std::to_string(i)};
        ASSERT_EQ(WritePage(document, input), 0);
    }
    ASSERT_EQ(ZamPdfDocClose(document), 0);
}

void ExpectSameState(ZamPdfDoc* real, ZamPdfDoc* standIn) {
    EXPECT_EQ(real->foreignFile, standIn->foreignFile);
    EXPECT_EQ(real->nextObjectNumber, standIn->nextObjectNumber);
    EXPECT_EQ(real->objectCount, standIn->objectCount);
    EXPECT_EQ(real->rootObject, standIn->rootObject);
    EXPECT_EQ(real->pagesObject, standIn->pagesObject);
    EXPECT_EQ(real->pageCount, standIn->pageCount);
    EXPECT_EQ(real->pageImageCount, standIn->pageImageCount);
    EXPECT_EQ(real->xrefOffset, standIn->xrefOffset);
    EXPECT_EQ(real->fileLength, standIn->fileLength);
    EXPECT_EQ(real->position, standIn->position);
    EXPECT_EQ(Elements(real->pageList), Elements(standIn->pageList));
    EXPECT_EQ(Elements(real->pageImageList), Elements(standIn->pageImageList));
    EXPECT_EQ(Elements(real->imageList), Elements(standIn->imageList));
    EXPECT_EQ(Elements(real->imagePageList), Elements(standIn->imagePageList));
    ASSERT_EQ(real->pageTable.count, standIn->pageTable.count);
    for (int32_t k = 1; k <= real->pageTable.count; ++k) {
        EXPECT_EQ(real->pageTable.rows[k].pageObject, standIn->pageTable.rows[k].pageObject) << k;
        EXPECT_EQ(real->pageTable.rows[k].parentNode, standIn->pageTable.rows[k].parentNode) << k;
    }
    ASSERT_EQ(real->pageNodeTable.lastIndex, standIn->pageNodeTable.lastIndex);
    for (int32_t r = 0; r <= real->pageNodeTable.lastIndex; ++r) {
        const PageNodeRow& a = real->pageNodeTable.rows[r];
        const PageNodeRow& b = standIn->pageNodeTable.rows[r];
        EXPECT_EQ(a.nodeObject, b.nodeObject);
        EXPECT_EQ(a.parentNode, b.parentNode);
        EXPECT_EQ(std::vector<int32_t>(a.kids + 1, a.kids + 1 + a.kidsCount),
                  std::vector<int32_t>(b.kids + 1, b.kids + 1 + b.kidsCount));
    }
    EXPECT_EQ(real->pdfDocument->xref().entries(), standIn->pdfDocument->xref().entries());
}

TEST(OwnFile, TheReaderFillsTheHandleAsTheWriterExpects) {
    for (int pages : {1, 3}) {
        WriteFile(pages);
        const std::string bytes = testio::Contents("own.pdf");
        MemoryDocument real("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(real), 0);
        MemoryDocument standIn("own.pdf", false);
        ASSERT_EQ(writertest::OpenAsReader(standIn.get(), "own.pdf", bytes), 0);
        ExpectSameState(real.get(), standIn.get());
        EXPECT_FALSE(real.get()->foreignFile);
        EXPECT_EQ(ZamPdfDocPageCount(real), pages);
        standIn.get()->ioTable.Close(standIn.get()->ioHandle);
        standIn.get()->ioHandle = -1;
    }
}

// Edits of a file written by the driver, each closed and opened again by the reader: every
// earlier byte stays, and the pages come back in the order the edits left.
TEST(OwnFile, EditsAppendAndReopen) {
    WriteFile(3);
    std::string before = testio::Contents("own.pdf");
    std::vector<int32_t> pages;
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        pages = Elements(document.get()->pageList);
        ASSERT_EQ(ZamPdfDocPageMove(document, 3, 3, 1), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    std::string after = testio::Contents("own.pdf");
    ASSERT_GT(after.size(), before.size());
    EXPECT_EQ(after.substr(0, before.size()), before);
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        EXPECT_EQ(Elements(document.get()->pageList), (std::vector<int32_t>{pages[2], pages[0], pages[1]}));
        EXPECT_FALSE(document.get()->foreignFile);
        ASSERT_EQ(ZamPdfDocPageDelete(document, 2, 2), 0);
        PageInput input;
        input.pieces = {"APPENDED"};
        ASSERT_EQ(WritePage(document, input), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    before = after;
    after = testio::Contents("own.pdf");
    EXPECT_EQ(after.substr(0, before.size()), before);
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        std::vector<int32_t> now = Elements(document.get()->pageList);
        ASSERT_EQ(now.size(), 3u);
        EXPECT_EQ(now[0], pages[2]);
        EXPECT_EQ(now[1], pages[1]);
        EXPECT_GT(now[2], pages[2]);
        EXPECT_FALSE(document.get()->foreignFile);
    }
}

}  // namespace

namespace {

TEST(OwnFile, AReadOpenOutsideThePagesGivesThePageNumberError) {
    WriteFile(2);
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    for (int32_t number : {0, -1, INT32_MIN, 3, INT32_MAX}) {
        ZamPdfPage* page = reinterpret_cast<ZamPdfPage*>(1);
        EXPECT_EQ(ZamPdfPageOpen(document, &page, number, 0), ZAMPDF_ERR_PAGE_NUMBER) << number;
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_PAGE_NUMBER) << number;
    }
}

// A replaced page of an existing file: the page list and the image list both hold the new page,
// the node's kids too, and the file opened again shows it in the old page's place.
TEST(OwnFile, AReplacedPageKeepsThePageImageListInStep) {
    WriteFile(3);
    std::vector<int32_t> old;
    int32_t replacement = 0;
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        old = Elements(document.get()->pageList);
        const std::vector<int32_t> images = Elements(document.get()->pageImageList);
        PageInput input;
        input.mode = ZAMPDF_PAGE_REPLACE;
        input.pageNumber = 2;
        input.pieces = {"NEW"};
        ASSERT_EQ(WritePage(document, input), 0);
        std::vector<int32_t> pages = Elements(document.get()->pageList);
        ASSERT_EQ(pages.size(), 3u);
        replacement = pages[1];
        EXPECT_NE(replacement, old[1]);
        // The pages read stand there as their images, the written one as its page object.
        EXPECT_EQ(Elements(document.get()->pageImageList), (std::vector<int32_t>{images[0], replacement, images[2]}));
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_EQ(Elements(document.get()->pageList), (std::vector<int32_t>{old[0], replacement, old[2]}));
    EXPECT_FALSE(document.get()->foreignFile);
}

// Another producer's file: no page open for writing, delete or move, and not a byte written.
TEST(OwnFile, AnotherProducersFileIsNeverWritten) {
    WriteFile(2);
    std::string bytes = testio::Contents("own.pdf");
    const std::string mark = "Corvale (ZAMPDF";
    bytes.replace(bytes.find(mark), mark.size(), "Corvale (zampdf");
    testio::SetContents("own.pdf", bytes);
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_TRUE(document.get()->foreignFile);
    ZamPdfPage* page = nullptr;
    for (int32_t mode : {ZAMPDF_PAGE_INSERT, ZAMPDF_PAGE_REPLACE})
        EXPECT_EQ(ZamPdfPageOpen(document, &page, 1, mode), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(ZamPdfDocPageDelete(document, 1, 1), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(ZamPdfDocPageMove(document, 2, 2, 1), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(testio::Contents("own.pdf"), bytes);
}

}  // namespace

namespace {

std::string ReadTag(ZamPdfDoc* document, int32_t id) {
    char text[300] = {0};
    TagGetValues(TagListFind(ZamPdfDocTags(document), id), 0, ZAM_ASCII, sizeof(text), text);
    return text;
}

// An edit keeps the information strings the host does not set again; those it sets win.
TEST(OwnFile, AnEditKeepsTheInformationTheHostDoesNotSet) {
    {
        MemoryDocument document("own.pdf");
        document.setText(ZAMPDF_TAG_WRITE_TITLE, "Kept (title)");
        document.setText(ZAMPDF_TAG_WRITE_AUTHOR, "Old author");
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(WritePage(document, PageInput()), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        document.setText(ZAMPDF_TAG_WRITE_AUTHOR, "New author");
        ASSERT_EQ(ZamPdfDocPageDelete(document, 1, 1), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 1);
    EXPECT_EQ(ReadTag(document, ZAMPDF_TAG_READ_TITLE), "Kept (title)");
    EXPECT_EQ(ReadTag(document, ZAMPDF_TAG_READ_AUTHOR), "New author");
    EXPECT_EQ(ReadTag(document, ZAMPDF_TAG_READ_SUBJECT), "");
}

}  // namespace

namespace {

// A page opened for reading is never written: the write is refused and the file stays as it was,
// also after the document close.
TEST(OwnFile, APageOpenedForReadingIsNeverWritten) {
    WriteFile(2);
    const std::string before = testio::Contents("own.pdf");
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, 0), 0) << ZamPdfError(document);
    for (int32_t length : {0, 5}) {
        EXPECT_EQ(ZamPdfPageWrite(page, "BYTES", length), -1) << length;
        EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_FORMAT);
    }
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_FALSE(document.get()->modified);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(testio::Contents("own.pdf"), before);
}

}  // namespace
