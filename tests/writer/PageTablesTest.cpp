// The page table and the page-node table: filled as the page-tree walk fills them, edited by
// insert, replace, remove and move, and written back as page-tree nodes and page objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "handle/PageTables.h"
#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "support/IOLayer.h"
#include "support/Memory.h"
#include "tests/writer/ReaderStandIn.h"
#include "tests/writer/WriterTestSupport.h"
#include "writer/PageTreeOutput.h"
#include "zampdf.h"

namespace {

using writertest::MemoryDocument;

std::vector<int32_t> Kids(ZamPdfDoc* document, int32_t node) {
    int32_t row = FindNodeRow(document, node);
    std::vector<int32_t> kids;
    if (row < 0) return kids;
    const PageNodeRow& r = document->pageNodeTable.rows[row];
    for (int32_t i = 1; i <= r.kidsCount; ++i) kids.push_back(r.kids[i]);
    return kids;
}

std::vector<int32_t> PageRows(ZamPdfDoc* document) {
    std::vector<int32_t> pages;
    for (int32_t k = 1; k <= document->pageTable.count; ++k) pages.push_back(document->pageTable.rows[k].pageObject);
    return pages;
}

std::vector<int32_t> Elements(ZamTag* tag) {
    int32_t count = 0;
    TagGetCount(tag, &count);
    std::vector<int32_t> values(count > 1 ? count - 1 : 0);
    if (!values.empty()) TagGetValues(tag, 1, ZAM_LONG, count - 1, values.data());
    return values;
}

// The walk's view of a tree: root 100 with kids [node 200, page 13]; node 200 with pages 11, 12.
void FillTwoLevelTree(ZamPdfDoc* document) {
    ASSERT_EQ(AddNodeKid(document, 100, 200, 0), 0);
    ASSERT_EQ(AddNodeKid(document, 200, 11, 100), 0);
    ASSERT_EQ(StorePageRow(document, 1, 11, 200), 0);
    ASSERT_EQ(AddNodeKid(document, 200, 12, 100), 0);
    ASSERT_EQ(StorePageRow(document, 2, 12, 200), 0);
    ASSERT_EQ(AddNodeKid(document, 100, 13, 0), 0);
    ASSERT_EQ(StorePageRow(document, 3, 13, 100), 0);
    const int32_t pages[] = {11, 12, 13};
    TagSetValues(document->pageList, 1, ZAM_LONG, 3, pages);
    TagSetValues(document->pageImageList, 1, ZAM_LONG, 3, pages);
    document->pagesObject = 100;
    document->pageCount = 3;
}

TEST(PageTables, RowsAndKidsGrowAsTheyFill) {
    MemoryDocument document;
    ZamPdfDoc* d = document.get();
    ASSERT_EQ(StorePageRow(d, 60, 7, 3), 0);
    EXPECT_EQ(d->pageTable.capacity, 100);
    EXPECT_EQ(d->pageTable.count, 60);
    EXPECT_EQ(d->pageTable.rows[60].pageObject, 7);
    EXPECT_EQ(d->pageTable.rows[59].pageObject, 0) << "new rows are zero";
    ASSERT_EQ(StorePageRow(d, 10, 8, 3), 0);
    EXPECT_EQ(d->pageTable.count, 60) << "the count is the highest row";
    EXPECT_EQ(StorePageRow(d, 0, 8, 3), ZAMPDF_ERR_RANGE);

    ASSERT_EQ(AddNodeKid(d, 500, 1, 0), 0);
    EXPECT_EQ(d->pageNodeTable.lastIndex, 0) << "the first row of an empty table is row 0";
    for (int32_t kid = 2; kid <= 25; ++kid) ASSERT_EQ(AddNodeKid(d, 500, kid, 0), 0);
    EXPECT_EQ(d->pageNodeTable.rows[0].kidsCount, 25);
    EXPECT_EQ(d->pageNodeTable.rows[0].kidsCapacity, 200);
    for (int32_t node = 1; node <= 30; ++node) ASSERT_EQ(AddNodeKid(d, 600 + node, 1, 500), 0);
    EXPECT_EQ(d->pageNodeTable.lastIndex, 30);
    EXPECT_EQ(d->pageNodeTable.capacity, 40);
    EXPECT_EQ(Kids(d, 500).size(), 25u);
    EXPECT_EQ(Kids(d, 500)[24], 25);
}

TEST(PageTables, InsertGoesToTheNodeOfThePageItPrecedes) {
    MemoryDocument document;
    ZamPdfDoc* d = document.get();
    FillTwoLevelTree(d);
    // At count + 1: appended to the node of the last page.
    ASSERT_EQ(InsertPage(d, 4, 50), 0);
    EXPECT_EQ(Kids(d, 100), (std::vector<int32_t>{200, 13, 50}));
    EXPECT_EQ(d->pageTable.rows[4].parentNode, 100);
    // Before page 1, which lives in node 200.
    ASSERT_EQ(InsertPage(d, 1, 51), 0);
    EXPECT_EQ(Kids(d, 200), (std::vector<int32_t>{51, 11, 12}));
    EXPECT_EQ(d->pagesObject, 200) << "the parent of the page being written";
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{51, 11, 12, 13, 50}));
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{51, 11, 12, 13, 50}));
    EXPECT_EQ(Elements(d->pageImageList), (std::vector<int32_t>{51, 11, 12, 13, 50}));
    EXPECT_EQ(d->pageImageCount, 2);
    EXPECT_TRUE(d->pageNodeTable.rows[FindNodeRow(d, 200)].rewrite);
    // Outside the pages nothing changes.
    for (int32_t k : {0, -1, 7}) EXPECT_EQ(InsertPage(d, k, 60), ZAMPDF_ERR_RANGE) << k;
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{51, 11, 12, 13, 50}));
    EXPECT_EQ(d->pageTable.count, 5);
}

TEST(PageTables, ReplaceSwapsThePageInItsNode) {
    MemoryDocument document;
    ZamPdfDoc* d = document.get();
    FillTwoLevelTree(d);
    ASSERT_EQ(ReplacePage(d, 2, 70), 0);
    EXPECT_EQ(Kids(d, 200), (std::vector<int32_t>{11, 70}));
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{11, 70, 13}));
    EXPECT_EQ(d->pageTable.rows[2].pageObject, 70);
    EXPECT_EQ(d->pagesObject, 200);
    EXPECT_EQ(ReplacePage(d, 4, 71), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ReplacePage(d, 0, 71), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(Elements(d->pageList), (std::vector<int32_t>{11, 70, 13}));
}

TEST(PageTables, ANodeLeftWithoutKidsLeavesItsParent) {
    MemoryDocument document;
    ZamPdfDoc* d = document.get();
    FillTwoLevelTree(d);
    ASSERT_EQ(RemovePageRow(d, 1), 0);
    EXPECT_EQ(Kids(d, 200), (std::vector<int32_t>{12}));
    EXPECT_TRUE(d->pageNodeTable.rows[FindNodeRow(d, 200)].rewrite);
    EXPECT_FALSE(d->pageNodeTable.rows[0].rewrite);
    ASSERT_EQ(RemovePageRow(d, 1), 0);
    EXPECT_EQ(Kids(d, 100), (std::vector<int32_t>{13})) << "node 200 is gone from the root";
    EXPECT_TRUE(d->pageNodeTable.rows[0].rewrite);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{13}));
    EXPECT_EQ(d->pageTable.rows[2].pageObject, 0);
    EXPECT_EQ(RemovePageRow(d, 2), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(RemovePageRow(d, 0), ZAMPDF_ERR_RANGE);
    // The last page of the root: the root stays, without kids, and is to be written again.
    ASSERT_EQ(RemovePageRow(d, 1), 0);
    EXPECT_TRUE(Kids(d, 100).empty());
    EXPECT_EQ(d->pageTable.count, 0);
}

TEST(PageTables, AMoveAcrossNodesMarksThePageForItsNewParent) {
    MemoryDocument document;
    ZamPdfDoc* d = document.get();
    FillTwoLevelTree(d);
    EXPECT_EQ(MovePageRow(d, 2, 2), 0);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{11, 12, 13}));
    EXPECT_FALSE(d->pageNodeTable.rows[0].rewrite);
    // Page 13 (root) before page 1 (node 200).
    ASSERT_EQ(MovePageRow(d, 3, 1), 0);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{13, 11, 12}));
    EXPECT_EQ(Kids(d, 200), (std::vector<int32_t>{13, 11, 12}));
    EXPECT_EQ(Kids(d, 100), (std::vector<int32_t>{200}));
    EXPECT_EQ(d->pageTable.rows[1].parentNode, 200);
    EXPECT_TRUE(d->pageTable.rows[1].rewrite);
    EXPECT_FALSE(d->pageTable.rows[2].rewrite);
    EXPECT_EQ(d->pagesObject, 100) << "a move leaves the page-tree root alone";
    // Within one node the parent stays and the page needs no rewrite.
    ASSERT_EQ(MovePageRow(d, 2, 3), 0);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{13, 12, 11}));
    EXPECT_FALSE(d->pageTable.rows[3].rewrite);
    for (auto range : {std::pair<int32_t, int32_t>{0, 1}, {4, 1}, {1, 0}, {1, 4}})
        EXPECT_EQ(MovePageRow(d, range.first, range.second), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{13, 12, 11}));
}

TEST(PageTables, WritePageNodeCountsThePagesAtTheRootAndTheKidsElsewhere) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfDoc* d = document.get();
    FillTwoLevelTree(d);
    ASSERT_EQ(WritePageNode(d, 0), 0);
    ASSERT_EQ(WritePageNode(d, 1), 0);
    EXPECT_EQ(document.contents(), "%PDF-1.1\n"
                                   "100 0 obj\n<< /Type /Pages\n/Count 3\n/Kids [ 200 0 R\n 13 0 R\n]\n>>\nendobj\n"
                                   "200 0 obj\n<< /Type /Pages\n/Count 2\n/Kids [ 11 0 R\n 12 0 R\n]\n>>\nendobj\n");
    int32_t offset = 0;
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(200, offset), 0);
    EXPECT_EQ(document.contents().substr(offset, 10), "200 0 obj\n");
    EXPECT_EQ(WritePageNode(d, 2), ZAMPDF_ERR_RANGE);
}

// A three-page file written by the driver, opened again as the reader opens it.
class WrittenFile : public ::testing::Test {
protected:
    void SetUp() override {
        {
            MemoryDocument writer;
            ASSERT_EQ(ZamPdfDocOpen(writer), 0);
            for (const char* data : {"PAGE-ONE", "PAGE-TWO", "PAGE-THREE"}) {
                writertest::PageInput input;
                input.pieces = {data};
                ASSERT_EQ(writertest::WritePage(writer, input), 0);
            }
            ASSERT_EQ(ZamPdfDocClose(writer), 0);
            m_original = writer.contents();
        }
        m_document = std::make_unique<MemoryDocument>("out.pdf", false);
        ASSERT_EQ(writertest::OpenAsReader(m_document->get(), "out.pdf", m_original), 0);
    }
    ZamPdfDoc* document() { return m_document->get(); }
    std::string contents() { return m_document->contents(); }
    std::string m_original;
    std::unique_ptr<MemoryDocument> m_document;
};

TEST_F(WrittenFile, TheTablesMirrorTheDriversTree) {
    ZamPdfDoc* d = document();
    EXPECT_EQ(d->pagesObject, 9);
    EXPECT_FALSE(d->foreignFile);
    EXPECT_EQ(PageRows(d), (std::vector<int32_t>{6, 12, 17}));
    EXPECT_EQ(Kids(d, 9), (std::vector<int32_t>{6, 12, 17}));
    EXPECT_EQ(d->fileLength, static_cast<int32_t>(m_original.size()));
}

TEST_F(WrittenFile, RewritePageParentCopiesThePageWithItsNewParent) {
    ZamPdfDoc* d = document();
    d->pageTable.rows[2].parentNode = 77;
    int32_t oldOffset = 0;
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(12, oldOffset), 0);
    ASSERT_EQ(IOSeek(d, 0, 2), static_cast<int32_t>(m_original.size()));
    ASSERT_EQ(RewritePageParent(d, 2), 0);

    std::string old = writertest::ObjectText(m_original, oldOffset) + "endobj\n";
    std::string expected = old;
    expected.replace(expected.find("/Parent 9 0 R\n"), 14, "/Parent 77 0 R \n");
    ASSERT_EQ(contents().substr(0, m_original.size()), m_original) << "the old bytes stay";
    EXPECT_EQ(contents().substr(m_original.size()), expected);
    int32_t newOffset = 0;
    ASSERT_EQ(d->pdfDocument->xref().offsetOf(12, newOffset), 0);
    EXPECT_EQ(newOffset, static_cast<int32_t>(m_original.size()));
    EXPECT_EQ(d->position, static_cast<int32_t>(contents().size()));
}

TEST_F(WrittenFile, RewritePageParentWithoutAParentKeyOrAKeyAfterIt) {
    ZamPdfDoc* d = document();
    struct Case {
        const char* name;
        const char* object;
        const char* copy;  // null: refused with ZAMPDF_ERR_FORMAT
    };
    const Case cases[] = {
        {"no /Parent: it becomes the first entry", "50 0 obj\n<</Type /Page\n/Contents 7 0 R\n>>\nendobj\n",
         "50 0 obj\n<</Parent 33 0 R \n/Type /Page\n/Contents 7 0 R\n>>\nendobj\n"},
        {"/Parent last: the dictionary ends after it", "50 0 obj\n<</Type /Page /Parent 9 0 R>>\nendobj\n",
         "50 0 obj\n<</Type /Page /Parent 33 0 R \n>>\nendobj\n"},
        {"no dictionary end", "50 0 obj\n<</Type /Page\nendobj\n", nullptr},
        {"no end of object", "50 0 obj\n<</Type /Page>>\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object sits at the end of the file, where the reader found it.
        int32_t at = IOSeek(d, 0, 2);
        ASSERT_EQ(IOWriteAll(d, c.object, static_cast<int32_t>(std::strlen(c.object))), 0);
        d->pdfDocument->xref().entry(50) = at;
        d->pageTable.rows[1].pageObject = 50;
        d->pageTable.rows[1].parentNode = 33;
        int32_t end = IOSeek(d, 0, 2);
        int32_t result = RewritePageParent(d, 1);
        if (c.copy) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(contents().substr(end), c.copy);
        } else {
            EXPECT_EQ(result, ZAMPDF_ERR_FORMAT);
            EXPECT_EQ(static_cast<int32_t>(contents().size()), end) << "nothing is written";
        }
    }
    d->pageTable.rows[1].pageObject = 99;  // no offset recorded
    EXPECT_EQ(RewritePageParent(d, 1), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(RewritePageParent(d, 4), ZAMPDF_ERR_RANGE);
}

TEST_F(WrittenFile, RewritePageParentWithoutMemoryFailsCleanly) {
    ZamPdfDoc* d = document();
    IOSeek(d, 0, 2);
    const size_t size = contents().size();
    int32_t liveBlocks = MemTestLiveBlocks();
    MemTestFailAfter(1);
    EXPECT_EQ(RewritePageParent(d, 1), ZAMPDF_ERR_MEMORY);
    MemTestFailAfter(0);
    EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
    EXPECT_EQ(contents().size(), size);
}

}  // namespace
