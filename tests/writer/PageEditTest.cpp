// Deleting and moving pages: of a new document before its close, and of a file the driver
// wrote, opened again as the reader opens it; the ranges refused and the files not ours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Memory.h"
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

// The kids of the last /Pages object written into the file.
std::vector<int> RootKids(const std::string& file) {
    size_t at = file.rfind("<< /Type /Pages");
    return at == std::string::npos ? std::vector<int>() : writertest::KidsOf(file.substr(at));
}

long RootCount(const std::string& file) {
    size_t at = file.rfind("<< /Type /Pages");
    return at == std::string::npos ? -1 : writertest::NumberAfter(file, at, "/Count ");
}

// A new document with three pages written: page objects 6, 12 and 17.
class NewDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZamPdfDocOpen(m_document), 0);
        for (const char* data : {"ONE", "TWO", "THREE"}) {
            PageInput input;
            input.pieces = {data};
            ASSERT_EQ(WritePage(m_document, input), 0);
        }
        ASSERT_EQ(Elements(m_document.get()->pageList), (std::vector<int32_t>{6, 12, 17}));
    }
    std::vector<int> closedRoot() {
        EXPECT_EQ(ZamPdfDocClose(m_document), 0);
        EXPECT_EQ(RootCount(m_document.contents()), static_cast<long>(RootKids(m_document.contents()).size()));
        return RootKids(m_document.contents());
    }
    MemoryDocument m_document;
};

TEST_F(NewDocument, ADeletedPageIsLeftOutOfTheRoot) {
    ASSERT_EQ(ZamPdfDocPageDelete(m_document, 1, 1), 0);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 2);
    EXPECT_EQ(m_document.get()->pageCount, 2);
    EXPECT_EQ(Elements(m_document.get()->pageImageList), (std::vector<int32_t>{12, 17}));
    EXPECT_EQ(closedRoot(), (std::vector<int>{12, 17}));
    // The deleted page's objects stay in the file and in the table.
    EXPECT_NE(m_document.contents().find("6 0 obj\n<</Type /Page"), std::string::npos);
}

TEST_F(NewDocument, MovesReorderTheRoot) {
    // Each move applies to the order the one before left.
    struct Case {
        int32_t first, last, destination;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {3, 3, 1, {17, 6, 12}},  // backwards, one page
        {1, 2, 4, {12, 17, 6}},  // forwards to the end, two pages
        {2, 3, 1, {17, 6, 12}},  // backwards, two pages
        {1, 1, 3, {6, 17, 12}},  // forwards, before the last page
        {2, 2, 2, {6, 17, 12}},  // destination within the range: nothing
        {1, 2, 3, {6, 17, 12}},  // destination just after the range: nothing
    };
    const int32_t touches = TagTouchCount(m_document.get()->pageImageList);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << "-" << c.last << " to " << c.destination);
        EXPECT_EQ(ZamPdfDocPageMove(m_document, c.first, c.last, c.destination), 0);
        EXPECT_EQ(Elements(m_document.get()->pageList), c.order);
        EXPECT_EQ(Elements(m_document.get()->pageImageList), c.order);
        std::vector<int32_t> rows;
        for (int32_t k = 1; k <= m_document.get()->pageTable.count; ++k)
            rows.push_back(m_document.get()->pageTable.rows[k].pageObject);
        EXPECT_EQ(rows, c.order);
    }
    EXPECT_EQ(TagTouchCount(m_document.get()->pageImageList), touches + 4) << "once per move that moves";
    EXPECT_EQ(closedRoot(), (std::vector<int>{6, 17, 12}));
}

TEST_F(NewDocument, RangesOutsideThePagesAreRefused) {
    struct Case {
        int32_t first, last;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 4}, Case{3, 2}, Case{-1, 2}, Case{4, 4}, Case{1, 3},
                          Case{INT32_MIN, INT32_MAX}, Case{2, INT32_MAX}}) {
        EXPECT_EQ(ZamPdfDocPageDelete(m_document, c.first, c.last), ZAMPDF_ERR_RANGE) << c.first << "-" << c.last;
    }
    struct Move {
        int32_t first, last, destination;
    };
    for (const Move& m : {Move{2, 1, 4}, Move{0, 1, 3}, Move{3, 4, 1}, Move{1, 1, 5}, Move{2, 2, 0}, Move{4, 4, 1},
                          Move{1, 1, INT32_MAX}, Move{5, INT32_MAX, 1},
                          // Before the first page, even where the destination would move nothing.
                          Move{INT32_MIN, INT32_MAX, INT32_MIN}, Move{0, 0, 0}, Move{0, 0, 1}, Move{-1, 2, 1}}) {
        EXPECT_EQ(ZamPdfDocPageMove(m_document, m.first, m.last, m.destination), ZAMPDF_ERR_RANGE)
            << m.first << "-" << m.last << " to " << m.destination;
    }
    // A destination within the range or just after it moves nothing, whatever the range, even
    // one that ends at the largest page number.
    for (const Move& m : {Move{1, INT32_MAX, 5}, Move{1, 1, 1}, Move{2, INT32_MAX, INT32_MAX}}) {
        EXPECT_EQ(ZamPdfDocPageMove(m_document, m.first, m.last, m.destination), 0)
            << m.first << "-" << m.last << " to " << m.destination;
    }
    EXPECT_EQ(Elements(m_document.get()->pageList), (std::vector<int32_t>{6, 12, 17}));
    EXPECT_EQ(m_document.get()->pageTable.count, 3);
    EXPECT_EQ(closedRoot(), (std::vector<int>{6, 12, 17}));
}

TEST_F(NewDocument, DeletingEveryPageIsRefusedAndTheLastPageStays) {
    ASSERT_EQ(ZamPdfDocPageDelete(m_document, 2, 3), 0);
    EXPECT_EQ(ZamPdfDocPageDelete(m_document, 1, 1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocPageCount(m_document), 1);
    EXPECT_EQ(closedRoot(), (std::vector<int>{6}));
    EXPECT_TRUE(m_document.exists());
}

TEST_F(NewDocument, WithoutMemoryDeleteAndMoveChangeNothing) {
    for (int operation = 0; operation < 2; ++operation) {
        for (int32_t n = 1;; ++n) {
            const std::vector<int32_t> before = Elements(m_document.get()->pageList);
            const int32_t liveBlocks = MemTestLiveBlocks();
            m_document.get()->lastError = 0;
            MemTestFailAfter(n);
            int32_t result = operation == 0 ? ZamPdfDocPageMove(m_document, 3, 3, 1)
                                            : ZamPdfDocPageDelete(m_document, 2, 2);
            MemTestFailAfter(0);
            if (result == 0) break;
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(Elements(m_document.get()->pageList), before);
            EXPECT_EQ(m_document.get()->pageTable.count, 3);
            EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
            ASSERT_LT(n, 100);
        }
    }
    EXPECT_EQ(closedRoot(), (std::vector<int>{17, 12}));
}

TEST(PageEdit, AFileTheDriverDidNotWriteIsNotEdited) {
    MemoryDocument document;
    document.get()->foreignFile = 1;
    const int32_t pages[] = {6, 12};
    TagSetValues(document.get()->pageList, 1, ZAM_LONG, 2, pages);
    EXPECT_EQ(ZamPdfDocPageDelete(document, 1, 1), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(ZamPdfDocPageMove(document, 2, 2, 1), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(ZamPdfDocPageMove(document, 1, 1, 1), ZAMPDF_ERR_FOREIGN_FILE);
    EXPECT_EQ(Elements(document.get()->pageList), (std::vector<int32_t>{6, 12}));
    EXPECT_FALSE(document.get()->modified);
    EXPECT_EQ(ZamPdfDocPageDelete(nullptr, 1, 1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocPageMove(nullptr, 1, 1, 1), ZAMPDF_ERR_RANGE);
}

// A three-page file written by the driver and opened again as the reader opens it.
class ModifiedDocument : public ::testing::Test {
protected:
    void SetUp() override {
        {
            MemoryDocument writer;
            writer.setText(ZAMPDF_TAG_WRITE_TITLE, "first version");
            ASSERT_EQ(ZamPdfDocOpen(writer), 0);
            for (const char* data : {"ONE", "TWO", "THREE"}) {
                PageInput input;
                input.pieces = {data};
                ASSERT_EQ(WritePage(writer, input), 0);
            }
            ASSERT_EQ(ZamPdfDocClose(writer), 0);
            m_original = writer.contents();
        }
        m_document = std::make_unique<MemoryDocument>("out.pdf", false);
        ASSERT_EQ(writertest::OpenAsReader(document(), "out.pdf", m_original), 0);
        ASSERT_EQ(document()->nextObjectNumber, 22);
        ASSERT_EQ(document()->rootObject, 21);
    }
    ZamPdfDoc* document() { return m_document->get(); }
    std::string contents() { return m_document->contents(); }

    // The old bytes are kept, and the new table at the end lists every object at its latest place.
    void expectAppendedTable(int size, int info) {
        const std::string file = contents();
        ASSERT_GT(file.size(), m_original.size());
        EXPECT_EQ(file.substr(0, m_original.size()), m_original);
        size_t startxref = file.rfind("startxref\n");
        long table = std::strtol(file.c_str() + startxref + 10, nullptr, 10);
        EXPECT_GE(table, static_cast<long>(m_original.size()));
        EXPECT_EQ(file.substr(static_cast<size_t>(table), 5), "xref\n");
        EXPECT_EQ(writertest::NumberAfter(file, static_cast<size_t>(table), "xref\n0 "), size);
        EXPECT_EQ(writertest::NumberAfter(file, static_cast<size_t>(table), "/Root "), 21);
        EXPECT_EQ(writertest::NumberAfter(file, static_cast<size_t>(table), "/Info "), info);
        EXPECT_EQ(file.find("/Prev", static_cast<size_t>(table)), std::string::npos);
        const size_t entries = file.find('\n', static_cast<size_t>(table) + 5) + 1;
        for (int n = 4; n < size; ++n) {
            long offset = std::strtol(file.c_str() + entries + 20 * n, nullptr, 10);
            EXPECT_EQ(file.substr(static_cast<size_t>(offset), std::to_string(n).size() + 7),
                      std::to_string(n) + " 0 obj\n")
                << n;
        }
        EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
    }

    std::string m_original;
    std::unique_ptr<MemoryDocument> m_document;
};

TEST_F(ModifiedDocument, ADocumentOnlyReadIsClosedWithoutAByteWritten) {
    int32_t writes = testio::Calls().writes;
    EXPECT_EQ(ZamPdfDocClose(document()), 0);
    EXPECT_EQ(testio::Calls().writes, writes);
    EXPECT_EQ(contents(), m_original);
}

TEST_F(ModifiedDocument, ADeleteRewritesTheRootAfterTheOldEnd) {
    ASSERT_EQ(ZamPdfDocPageDelete(document(), 2, 2), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document()), 2);
    EXPECT_TRUE(document()->modified);
    ASSERT_EQ(ZamPdfDocClose(document()), 0);
    expectAppendedTable(23, 22);
    const std::string added = contents().substr(m_original.size());
    EXPECT_NE(added.find("9 0 obj\n<< /Type /Pages\n/Count 2\n/Kids [ 6 0 R\n 17 0 R\n]\n>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(added.find("22 0 obj\n<<\n/CreationDate ("), std::string::npos);
    // Page 2's objects are still listed, at their old places.
    int32_t offset = 0;
    ASSERT_EQ(document()->pdfDocument->xref().offsetOf(12, offset), 0);
    EXPECT_LT(offset, static_cast<int32_t>(m_original.size()));
}

TEST_F(ModifiedDocument, MovedAndAppendedPagesComeInTheirNewOrder) {
    ASSERT_EQ(ZamPdfDocPageMove(document(), 3, 3, 1), 0);
    PageInput input;
    input.pieces = {"FOUR"};
    ASSERT_EQ(WritePage(document(), input), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document()), 4);
    ASSERT_EQ(ZamPdfDocClose(document()), 0);
    expectAppendedTable(28, 27);
    const std::string added = contents().substr(m_original.size());
    // The new page: image 22, its length 23, page 24 under the existing root, content 25 and 26.
    EXPECT_EQ(added.find("22 0 obj\n<</Type /XObject"), 0u);
    EXPECT_NE(added.find("24 0 obj\n<</Type /Page\n/Parent 9 0 R\n/Resources<</XObject<</Im00000004 22 0 R>>"),
              std::string::npos);
    EXPECT_EQ(RootKids(contents()), (std::vector<int>{17, 6, 12, 24}));
    EXPECT_EQ(RootCount(contents()), 4);
    EXPECT_EQ(added.find("<</Type /Catalog"), std::string::npos) << "the catalog stays";
}

TEST_F(ModifiedDocument, AReplacedPageTakesItsPlaceInTheRoot) {
    PageInput input;
    input.mode = ZAMPDF_PAGE_REPLACE;
    input.pageNumber = 2;
    input.pieces = {"NEW TWO"};
    ASSERT_EQ(WritePage(document(), input), 0);
    ASSERT_EQ(ZamPdfDocClose(document()), 0);
    expectAppendedTable(28, 27);
    EXPECT_EQ(RootKids(contents()), (std::vector<int>{6, 24, 17}));
}

}  // namespace
