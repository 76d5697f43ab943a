// A host's mistakes with its handles: every export given a page or document handle that was
// closed, freed, closed with its document or never given out refuses it without touching it (the
// sanitizer build shows that nothing freed is read), and the handles still live keep working.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/writer/WriterTestSupport.h"
#include "zampdf.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;

// The one in-memory file that all documents here open, so a change made through one of them shows
// in the contents the others are checked against.
const char kFile[] = "in.pdf";

// A document over the in-memory files, opened on kFile with the given access; null when the
// open fails.
ZamPdfDoc* OpenDocument(int32_t access) {
    // The open takes the file name and access from the document's tags and its I/O from the table,
    // so all three are set first. The caller frees the document it gets.
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) return nullptr;
    IOFuncs table = testio::Table();
    ZamPdfSetIOFns(document, &table);
    ZamTagList* tags = ZamPdfDocTags(document);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, kFile);
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), access);
    if (ZamPdfDocOpen(document) != 0) {
        // A failed open leaves the document itself allocated, so it is freed here before null is
        // returned.
        ZamPdfFree(document);
        return nullptr;
    }
    return document;
}

// Null when the open is refused. The page must be closed before its document is closed or freed,
// because either of those ends the page too and a later close is then refused.
ZamPdfPage* OpenReadPage(ZamPdfDoc* document, int32_t pageNumber) {
    ZamPdfPage* page = nullptr;
    return ZamPdfPageOpen(document, &page, pageNumber, 0) == 0 ? page : nullptr;
}

// Memory the driver never handed out, filled with bytes that would show if it were read as a
// handle.
alignas(16) unsigned char g_neverGivenOut[4096];

// Keeps a healthy document and page open beside each misuse. A test gives a dead handle to the
// exports and then calls expectLiveHandlesWork, so a refusal that harms something else is noticed
// as well.
class HandleMisuse : public ::testing::Test {
protected:
    void SetUp() override {
        // Filled again for each test, so the block has the same contents whatever an earlier test
        // did to it.
        std::memset(g_neverGivenOut, 0xA5, sizeof(g_neverGivenOut));
        {
            // The block ends the writer before the file's contents are taken and the live document
            // is opened.
            MemoryDocument writer(kFile);
            ASSERT_EQ(ZamPdfDocOpen(writer), 0);
            // Two pages are written, which is where the page count of 2 and the use of position 3
            // for an insert come from.
            ASSERT_EQ(writertest::WritePage(writer, PageInput()), 0);
            ASSERT_EQ(writertest::WritePage(writer, PageInput()), 0);
            ASSERT_EQ(ZamPdfDocClose(writer), 0);
        }
        // The reference for expectLiveHandlesWork, taken before anything is misused.
        m_file = testio::Contents(kFile);
        m_live = OpenDocument(ZAMPDF_IO_READ);
        ASSERT_NE(m_live, nullptr);
        m_livePage = OpenReadPage(m_live, 1);
        ASSERT_NE(m_livePage, nullptr);
    }
    void TearDown() override {
        // The page goes first, since freeing the document would end it and make this close fail.
        // Both results must be 0, which also shows that no misuse closed the live handles.
        EXPECT_EQ(ZamPdfPageClose(m_livePage), 0);
        EXPECT_EQ(ZamPdfFree(m_live), 0);
    }

    // The live document and its page answer as before, and the file is as it was written.
    void expectLiveHandlesWork(const std::string& what) {
        SCOPED_TRACE(what);
        // Asked before anything else is called, so an error that a refused call left on the live
        // document is not hidden by the calls below.
        EXPECT_EQ(ZamPdfError(m_live), 0);
        // Stays 2 even after another document has added a page to the same file, as this document
        // keeps the pages it found when it was opened.
        EXPECT_EQ(ZamPdfDocPageCount(m_live), 2);
        int32_t width = 0;
        EXPECT_EQ(TagGetValue(TagListFind(ZamPdfPageTags(m_livePage), ZAMPDF_TAG_WIDTH), &width), 0);
        EXPECT_EQ(width, 2550);
        // Goes back to the start of the page's data, because this check runs once per case on the
        // same page and would otherwise continue after the previous read.
        EXPECT_EQ(ZamPdfPageReset(m_livePage), 0);
        char data[16] = {0};
        // Asks for 16 bytes and gets the 6 the page has, so a short page is a success with its
        // length as the result.
        EXPECT_EQ(ZamPdfPageRead(m_livePage, data, sizeof(data)), 6);
        EXPECT_EQ(std::string(data, 6), "G4DATA");
        EXPECT_EQ(ZamPdfError(m_live), 0);
        // Compares every byte, so a case that writes to the file on purpose must take m_file again
        // before this is called.
        EXPECT_EQ(testio::Contents(kFile), m_file);
    }

    std::string m_file;
    ZamPdfDoc* m_live = nullptr;
    ZamPdfPage* m_livePage = nullptr;
};

// Every page export on a page handle that is not live: the error each export gives for a bad
// handle, and the host's buffers left as they were.
void ExpectPageRefused(ZamPdfPage* page) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // Reading and writing answer with a different error from the other calls, and the tags with
    // null, so the expected values cannot be made uniform.
    EXPECT_EQ(ZamPdfPageRead(page, buffer, sizeof(buffer)), ZAMPDF_ERR_FAILED);
    EXPECT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), ZAMPDF_ERR_FAILED);
    EXPECT_EQ(ZamPdfPageGetData(page, nullptr, 0, ZAM_LONG, 1, buffer), ZAMPDF_ERR_RANGE);
    // Covers both calls that were given the buffer to fill, the read and the data request.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), 'x'));
    EXPECT_EQ(ZamPdfPageReset(page), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfPageTags(page), nullptr);
    EXPECT_EQ(ZamPdfPageClose(page), ZAMPDF_ERR_RANGE);
}

// Every document export on a document handle that is not live.
void ExpectDocumentRefused(ZamPdfDoc* document) {
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocTags(document), nullptr);
    // The count and the page check have no error code for a bad handle: both return 0, and for the
    // check the untouched flag is what shows that nothing was looked up.
    EXPECT_EQ(ZamPdfDocPageCount(document), 0);
    int32_t flag = 7;
    EXPECT_EQ(ZamPdfDocPageCheck(document, 0, &flag), 0);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(ZamPdfDocPageMove(document, 2, 2, 1), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocPageDelete(document, 1, 1), ZAMPDF_ERR_RANGE);
    // A value that is neither null nor a real page, so the comparison below shows whether a
    // refused open wrote to the pointer, even if it wrote null.
    ZamPdfPage* sentinel = reinterpret_cast<ZamPdfPage*>(g_neverGivenOut);
    ZamPdfPage* page = sentinel;
    EXPECT_EQ(ZamPdfPageOpen(document, &page, 1, 0), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(page, sentinel);
    IOFuncs table;
    // A recognisable pattern over the whole table, so that even a partly filled one differs from
    // the copy.
    std::memset(&table, 0x5A, sizeof(table));
    const IOFuncs before = table;
    EXPECT_EQ(ZamPdfGetIOFns(document, &table), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
    EXPECT_EQ(ZamPdfSetIOFns(document, &table), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocClose(document), ZAMPDF_ERR_RANGE);
    // A dead document is refused here, unlike null, for which the free returns 0.
    EXPECT_EQ(ZamPdfFree(document), ZAMPDF_ERR_RANGE);
}

TEST_F(HandleMisuse, EveryPageExportRefusesAPageThatIsNotLive) {
    struct Case {
        const char* name;
        // Makes the handle; the document it leaves open, if any, is freed after the case.
        std::function<ZamPdfPage*(ZamPdfDoc** keep)> make;
    };
    // The cases differ in how the handle stopped being valid: by its own close, through its
    // document's close or free, or because it never was a page. The live document passed as a page
    // shows that being a live handle is not enough; it must be live as a page.
    const Case cases[] = {
        {"a page closed by its own close (a second close, a read or the tags after it)",
         [](ZamPdfDoc** keep) {
             *keep = OpenDocument(ZAMPDF_IO_READ);
             // Closing the page leaves its document open, so the handle is dead while its document
             // is still in use.
             ZamPdfPage* page = OpenReadPage(*keep, 2);
             EXPECT_EQ(ZamPdfPageClose(page), 0);
             return page;
         }},
        {"a page of the live document, closed",
         [this](ZamPdfDoc**) {
             // This page belongs to the document that is checked afterwards, so the case also
             // shows that m_livePage survives the close of a page beside it. Nothing is put in
             // keep, as TearDown frees m_live.
             ZamPdfPage* page = OpenReadPage(m_live, 2);
             EXPECT_EQ(ZamPdfPageClose(page), 0);
             return page;
         }},
        {"a page closed with its document (the page close comes after the document's)",
         [](ZamPdfDoc** keep) {
             *keep = OpenDocument(ZAMPDF_IO_READ);
             // The document's close also ends the page, but the document handle itself stays valid
             // and is freed through keep.
             ZamPdfPage* page = OpenReadPage(*keep, 1);
             EXPECT_EQ(ZamPdfDocClose(*keep), 0);
             return page;
         }},
        {"a page being written, closed with its document",
         [](ZamPdfDoc** keep) {
             *keep = OpenDocument(ZAMPDF_IO_READ_WRITE);
             ZamPdfPage* page = nullptr;
             // Position 3 follows the two existing pages, so the insert appends. The page is left
             // open with its data written, and the document's close has to finish it.
             EXPECT_EQ(ZamPdfPageOpen(*keep, &page, 3, ZAMPDF_PAGE_INSERT), 0);
             EXPECT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
             EXPECT_EQ(ZamPdfDocClose(*keep), 0);
             return page;
         }},
        {"a page of a freed document",
         [](ZamPdfDoc**) {
             ZamPdfDoc* document = OpenDocument(ZAMPDF_IO_READ);
             ZamPdfPage* page = OpenReadPage(document, 1);
             // Here both handles are gone, so the refusal cannot depend on anything kept in the
             // page or its document.
             EXPECT_EQ(ZamPdfFree(document), 0);
             return page;
         }},
        {"a pointer never given out",
         [](ZamPdfDoc**) { return reinterpret_cast<ZamPdfPage*>(g_neverGivenOut); }},
        {"a live document passed as a page",
         [this](ZamPdfDoc**) { return reinterpret_cast<ZamPdfPage*>(m_live); }},
        {"null", [](ZamPdfDoc**) { return static_cast<ZamPdfPage*>(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZamPdfDoc* keep = nullptr;
        ZamPdfPage* page = c.make(&keep);
        // A writable copy of the file may have grown by the page written and closed.
        m_file = testio::Contents(kFile);
        ExpectPageRefused(page);
        expectLiveHandlesWork(c.name);
        // Freed only after the checks, so the dead page is tried while its document still exists.
        // Cases without a document of their own leave this null.
        if (keep) {
            EXPECT_EQ(ZamPdfFree(keep), 0);
        }
    }
}

// The file is not taken again in this test, so a case added here must leave it unchanged; those
// that open it do so for reading.
TEST_F(HandleMisuse, EveryDocumentExportRefusesADocumentThatIsNotLive) {
    struct Case {
        const char* name;
        std::function<ZamPdfDoc*()> make;
    };
    const Case cases[] = {
        {"a freed document (a second free, a page open on it)",
         [] {
             ZamPdfDoc* document = OpenDocument(ZAMPDF_IO_READ);
             EXPECT_EQ(ZamPdfFree(document), 0);
             return document;
         }},
        {"a document freed with a page open",
         [] {
             ZamPdfDoc* document = OpenDocument(ZAMPDF_IO_READ);
             // The page is left open on purpose: the free must succeed all the same and end the
             // page with the document.
             EXPECT_NE(OpenReadPage(document, 2), nullptr);
             EXPECT_EQ(ZamPdfFree(document), 0);
             return document;
         }},
        {"a document freed before its open",
         [] {
             ZamPdfDoc* document = nullptr;
             // Has neither a file nor an I/O table yet, so both the free and the later refusals
             // must work without them.
             EXPECT_EQ(ZamPdfNew(&document), 0);
             EXPECT_EQ(ZamPdfFree(document), 0);
             return document;
         }},
        {"a pointer never given out", [] { return reinterpret_cast<ZamPdfDoc*>(g_neverGivenOut); }},
        {"a live page passed as a document", [this] { return reinterpret_cast<ZamPdfDoc*>(m_livePage); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZamPdfDoc* document = c.make();
        ExpectDocumentRefused(document);
        expectLiveHandlesWork(c.name);
    }
    // Null stays what a host may free without harm; every other export refuses it.
    EXPECT_EQ(ZamPdfFree(nullptr), 0);
    EXPECT_EQ(ZamPdfError(nullptr), ZAMPDF_ERR_RANGE);
    EXPECT_EQ(ZamPdfDocClose(nullptr), ZAMPDF_ERR_RANGE);
}

// Closing and freeing are separate steps: after a close the handle is still live, so a second
// close returns 0 and the page count is still answered. The free ends it, and a second free is
// refused.
TEST_F(HandleMisuse, ASecondCloseOfALiveDocumentDoesNothing) {
    ZamPdfDoc* document = OpenDocument(ZAMPDF_IO_READ_WRITE);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_EQ(ZamPdfDocPageCount(document), 2);
    EXPECT_EQ(ZamPdfFree(document), 0);
    EXPECT_EQ(ZamPdfFree(document), ZAMPDF_ERR_RANGE);
    // The document was open for writing but nothing was changed, so its closes must leave the file
    // byte for byte the same.
    expectLiveHandlesWork("after the closes and the free");
}

// These handles are live, and it is the request that is refused. The same error code comes back,
// but the document must stay fully usable.
TEST_F(HandleMisuse, RequestsTheDocumentCannotServeAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        int32_t access;
        std::function<int32_t(ZamPdfDoc*)> call;
    };
    // The first three fail because of the access and would use valid positions otherwise. The
    // moves are made on a writable document, so there only the numbers can be the reason: pages
    // count from 1, for the start of the range as well as for the target.
    const Case cases[] = {
        {"an insert into a file opened for reading", ZAMPDF_IO_READ,
         [](ZamPdfDoc* document) {
             ZamPdfPage* page = nullptr;
             const int32_t result = ZamPdfPageOpen(document, &page, 3, ZAMPDF_PAGE_INSERT);
             EXPECT_EQ(page, nullptr);
             // With a live document the error is also kept in the handle, where the host can ask
             // for it after the call.
             EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_RANGE);
             return result;
         }},
        {"a replacement in a file opened for reading", ZAMPDF_IO_READ,
         [](ZamPdfDoc* document) {
             ZamPdfPage* page = nullptr;
             return ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_REPLACE);
         }},
        {"an unlisted page in a file opened for reading", ZAMPDF_IO_READ,
         [](ZamPdfDoc* document) {
             ZamPdfPage* page = nullptr;
             return ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_UNLISTED);
         }},
        {"a move of page 0", ZAMPDF_IO_READ_WRITE,
         [](ZamPdfDoc* document) { return ZamPdfDocPageMove(document, 0, 0, 1); }},
        {"a move to page 0", ZAMPDF_IO_READ_WRITE,
         [](ZamPdfDoc* document) { return ZamPdfDocPageMove(document, 2, 2, 0); }},
        {"a move of a range starting before page 1", ZAMPDF_IO_READ_WRITE,
         [](ZamPdfDoc* document) { return ZamPdfDocPageMove(document, -1, 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that an error kept from one refusal cannot influence
        // the next.
        ZamPdfDoc* document = OpenDocument(c.access);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(c.call(document), ZAMPDF_ERR_RANGE);
        EXPECT_EQ(ZamPdfDocPageCount(document), 2);
        // The document still reads, and its close leaves the file as it was.
        ZamPdfPage* page = OpenReadPage(document, 2);
        EXPECT_NE(page, nullptr);
        // Closed before its document, whose close would otherwise end the page and make this call
        // fail.
        EXPECT_EQ(ZamPdfPageClose(page), 0);
        EXPECT_EQ(ZamPdfDocClose(document), 0);
        EXPECT_EQ(ZamPdfFree(document), 0);
        // Runs after the close, the point at which a change left pending by a refused request
        // would have reached the file.
        expectLiveHandlesWork(c.name);
    }
}

}  // namespace
