// Failures while a document is written: every write that fails, through a host I/O table and on
// real files that run out of room; every allocation that fails, in the driver and in the tag
// library. Each is reported by the call it happened in, nothing leaks, and a file that did not
// get its trailer never closes with 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "tests/writer/ReaderStandIn.h"
#include "tests/writer/WriterTestSupport.h"
#include "testkit/FileText.h"
#include "testkit/ToolCheck.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;

// The steps of writing a two-page document, each a call of the driver; the results land in
// results, and the first failing step ends the run as a careful host ends it: pages released,
// the document closed.
enum Step { kOpen, kPageOpen1, kWrite1a, kWrite1b, kClose1, kPageOpen2, kWrite2, kClose2, kDocClose, kSteps };
// The host's own step failed: setting the page tags in the tag library.
constexpr int32_t kHostTags = kSteps;

struct WriteRun {
    int32_t results[kSteps];
    int32_t firstFailure = -1;  // step, or -1
    int32_t pagesAtClose = 0;
};

PageInput PalettePage() {
    PageInput input;
    input.width = 64;
    input.height = 32;
    input.bits = 8;
    input.compression = ZAMPDF_COMPRESSION_LZW;
    input.photometric = 3;
    input.resolution = 72;
    input.colorMap.assign(768, 0x8080);
    input.pieces = {std::string(300, 'L')};
    return input;
}

WriteRun WriteTwoPages(ZamPdfDoc* document) {
    WriteRun run;
    for (int32_t& r : run.results) r = 1;  // not reached
    auto step = [&](Step s, int32_t result, bool ok) {
        run.results[s] = result;
        if (!ok && run.firstFailure < 0) run.firstFailure = s;
        return ok;
    };
    ZamPdfPage* page = nullptr;
    auto abandon = [&]() {
        if (page) ZamPdfPageClose(page);
        run.pagesAtClose = ZamPdfDocPageCount(document);
        int32_t closed = ZamPdfDocClose(document);
        run.results[kDocClose] = closed;
        return run;
    };
    int32_t opened = ZamPdfDocOpen(document);
    if (!step(kOpen, opened, opened == 0)) return abandon();
    int32_t result = ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT);
    if (!step(kPageOpen1, result, result == 0)) return abandon();
    PageInput first;
    if (writertest::SetPageTags(page, first) < 0) {
        run.firstFailure = kHostTags;
        return abandon();
    }
    result = ZamPdfPageWrite(page, "G4-FIRST-", 9);
    if (!step(kWrite1a, result, result == 9)) return abandon();
    result = ZamPdfPageWrite(page, "PIECE", 5);
    if (!step(kWrite1b, result, result == 5)) return abandon();
    result = ZamPdfPageClose(page);
    page = nullptr;
    if (!step(kClose1, result, result == 0)) return abandon();
    result = ZamPdfPageOpen(document, &page, 2, ZAMPDF_PAGE_INSERT);
    if (!step(kPageOpen2, result, result == 0)) return abandon();
    PageInput second = PalettePage();
    if (writertest::SetPageTags(page, second) < 0) {
        run.firstFailure = kHostTags;
        return abandon();
    }
    result = ZamPdfPageWrite(page, second.pieces[0].data(), 300);
    if (!step(kWrite2, result, result == 300)) return abandon();
    result = ZamPdfPageClose(page);
    page = nullptr;
    if (!step(kClose2, result, result == 0)) return abandon();
    run.pagesAtClose = ZamPdfDocPageCount(document);
    result = ZamPdfDocClose(document);
    step(kDocClose, result, result == 0);
    return run;
}

// The file of a run without failure.
std::string ReferenceFile() {
    MemoryDocument document;
    WriteRun run = WriteTwoPages(document);
    EXPECT_EQ(run.firstFailure, -1);
    return document.contents();
}

// A file that got its trailer ends with the table it points to.
bool HasTrailer(const std::string& file) {
    size_t startxref = file.rfind("startxref\n");
    if (startxref == std::string::npos || file.size() < 6 || file.substr(file.size() - 6) != "%%EOF\n") return false;
    long table = std::strtol(file.c_str() + startxref + 10, nullptr, 10);
    return table > 0 && static_cast<size_t>(table) < file.size() && file.compare(table, 5, "xref\n") == 0;
}

TEST(WriteFailure, EveryFailingWriteIsReportedByItsCall) {
    const std::string reference = ReferenceFile();
    const int32_t writes = testio::Calls().writes;
    // At least one write for each step that writes, two for each first write of a page.
    ASSERT_GE(writes, 8);
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << "write " << n);
        const int32_t liveBlocks = MemTestLiveBlocks();
        const int32_t liveTags = TagTestLiveObjects();
        bool hit = false;
        std::string file;
        bool exists = false;
        WriteRun run;
        {
            MemoryDocument document;
            testio::FailWriteAt(n);
            // Writes counted per step show which call met the failing one.
            run = WriteTwoPages(document);
            hit = testio::Calls().writes >= n;
            exists = document.exists();
            file = document.contents();
        }
        EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
        EXPECT_EQ(TagTestLiveObjects(), liveTags);
        if (!hit) {
            EXPECT_EQ(run.firstFailure, -1);
            EXPECT_EQ(file, reference);
            EXPECT_EQ(n, writes + 1) << "every write of the run was made to fail once";
            break;
        }
        ASSERT_GE(run.firstFailure, 0) << "a failed write went unreported";
        const int32_t step = run.firstFailure;
        if (step == kWrite1a || step == kWrite1b || step == kWrite2) {
            EXPECT_EQ(run.results[step], -1);
        } else if (step == kOpen) {
            EXPECT_EQ(run.results[kOpen], ZAMPDF_ERR_FORMAT) << "the header could not be written";
        } else {
            EXPECT_EQ(run.results[step], ZAMPDF_ERR_DISK_FULL) << "step " << step;
        }
        if (step != kDocClose) {
            // The driver saw the failure; the document close finished what it could.
            EXPECT_LE(run.results[kDocClose], 0);
        }
        if (run.results[kDocClose] == 0 && exists) {
            EXPECT_TRUE(HasTrailer(file)) << "closed with 0 without a trailer";
        }
        if (step == kDocClose) {
            EXPECT_NE(file, reference);
        }
        // A created file without pages does not stay.
        EXPECT_EQ(exists, run.pagesAtClose > 0) << "pages " << run.pagesAtClose;
        ASSERT_LT(n, 10000);
    }
}

TEST(WriteFailure, FailuresOfTheDocumentCloseAndItsClosingOfPagesAreReturned) {
    // The host leaves its page open: the close finishes it and reports its failure, whichever of
    // the close's writes fails.
    int32_t closeWrites = 0;
    for (int32_t offset = 0; offset <= closeWrites; ++offset) {
        SCOPED_TRACE(offset);
        MemoryDocument document;
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        ZamPdfPage* page = nullptr;
        ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
        ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
        if (offset == 0) {
            // The writes of a close that succeeds: the page's closing objects, then the document's.
            const int32_t before = testio::Calls().writes;
            ASSERT_EQ(ZamPdfDocClose(document), 0);
            closeWrites = testio::Calls().writes - before;
            ASSERT_GE(closeWrites, 2);
            continue;
        }
        testio::FailWriteAt(offset);
        EXPECT_EQ(ZamPdfDocClose(document), ZAMPDF_ERR_DISK_FULL);
        EXPECT_EQ(document.get()->ioHandle, -1);
        EXPECT_EQ(document.get()->openPages.next, &document.get()->openPages);
    }
}

TEST(WriteFailure, AFailedCloseOfAWrittenFileIsReported) {
    MemoryDocument document;
    IOFuncs table = testio::Table();
    table.Close = [](int32_t) { return static_cast<int32_t>(ZAMPDF_ERR_CLOSE); };
    ZamPdfSetIOFns(document, &table);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(writertest::WritePage(document, PageInput()), 0);
    EXPECT_EQ(ZamPdfDocClose(document), ZAMPDF_ERR_CLOSE);
    EXPECT_EQ(document.get()->ioHandle, -1);
}

TEST(WriteFailure, AFailedHeaderWriteLeavesTheNextObjectNumber) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(writertest::WritePage(document, PageInput()), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 2, ZAMPDF_PAGE_INSERT), 0);
    testio::FailWriteAt(1);
    EXPECT_EQ(ZamPdfPageWrite(page, "DATA", 4), -1);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(document.get()->nextObjectNumber, 10);
    // Written again, the page lands where it would have: the failure left no trace.
    EXPECT_EQ(ZamPdfPageWrite(page, "DATA", 4), 4);
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    EXPECT_TRUE(HasTrailer(document.contents()));
    EXPECT_NE(document.contents().find("10 0 obj\n<</Type /XObject"), std::string::npos);
    EXPECT_NE(document.contents().find("/Kids [ 6 0 R\n 12 0 R\n]"), std::string::npos);
}

TEST(WriteFailure, AFailedFirstWriteDoesNotLetTheCloseOverwriteAnotherObject) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ASSERT_EQ(writertest::WritePage(document, PageInput()), 0);
    const std::string before = document.contents();
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 2, ZAMPDF_PAGE_INSERT), 0);
    testio::FailWriteAt(1);
    EXPECT_EQ(ZamPdfPageWrite(page, "DATA", 4), -1);
    // The page has no image; its close writes nothing, least of all over page 1's objects.
    EXPECT_EQ(ZamPdfPageClose(page), 0);
    EXPECT_EQ(document.contents(), before);
}

TEST(WriteFailure, DataThatWouldPassTwoGibibytesFindsTheFileFull) {
    MemoryDocument document;
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    ZamPdfPage* page = nullptr;
    ASSERT_EQ(ZamPdfPageOpen(document, &page, 1, ZAMPDF_PAGE_INSERT), 0);
    ASSERT_EQ(ZamPdfPageWrite(page, "G4DATA", 6), 6);
    // As if two gibibytes less a few bytes had been written.
    page->writing.bytesWritten = INT32_MAX - 8;
    const int32_t writes = testio::Calls().writes;
    EXPECT_EQ(ZamPdfPageWrite(page, "0123456789", 10), -1);
    EXPECT_EQ(ZamPdfError(document), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(testio::Calls().writes, writes);
    page->writing.bytesWritten = 6;
    const int32_t position = page->dataPosition;
    page->dataPosition = INT32_MAX - 3;
    EXPECT_EQ(ZamPdfPageWrite(page, "0123456789", 10), -1);
    EXPECT_EQ(testio::Calls().writes, writes);
    page->dataPosition = position;
    EXPECT_EQ(ZamPdfPageClose(page), 0);
}

// Allocation failures: the driver's memory service (kind 0) and the tag library (kind 1).
void FailAllocation(int kind, int32_t n) {
    if (kind == 0) MemTestFailAfter(n);
    else TagTestFailAllocation(n);
}

void StopFailing() {
    MemTestFailAfter(0);
    TagTestFailAllocation(0);
}

TEST(AllocationFailure, EveryFailingAllocationGivesAnErrorAndLeaksNothing) {
    const std::string reference = ReferenceFile();
    for (int kind = 0; kind < 2; ++kind) {
        // The tag library does not tell whether its failure came: there, the loop ends after a
        // long series of runs that all succeeded.
        int32_t successes = 0;
        for (int32_t n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << (kind ? "tag library" : "memory service") << " allocation " << n);
            const int32_t liveBlocks = MemTestLiveBlocks();
            const int32_t liveTags = TagTestLiveObjects();
            WriteRun run;
            std::string file;
            bool exists = false, hit = false;
            {
                MemoryDocument document;
                FailAllocation(kind, n);
                run = WriteTwoPages(document);
                hit = kind == 0 ? MemTestCalls() >= n : false;
                StopFailing();
                exists = document.exists();
                file = document.contents();
            }
            EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
            EXPECT_EQ(TagTestLiveObjects(), liveTags);
            if (run.firstFailure < 0) {
                EXPECT_FALSE(hit) << "a failed allocation went unreported";
                EXPECT_EQ(file, reference);
                if (kind == 0 || ++successes == 30) {
                    EXPECT_GT(n, 3);
                    break;
                }
                continue;
            }
            successes = 0;
            const int32_t step = run.firstFailure;
            if (step == kWrite1a || step == kWrite1b || step == kWrite2) {
                EXPECT_EQ(run.results[step], -1);
            } else if (step != kHostTags) {
                EXPECT_EQ(run.results[step], ZAMPDF_ERR_MEMORY) << "step " << step;
            }
            if (run.results[kDocClose] == 0 && exists) {
                EXPECT_TRUE(HasTrailer(file));
            }
            EXPECT_EQ(exists, run.pagesAtClose > 0);
            ASSERT_LT(n, 10000);
        }
    }
}

TEST(AllocationFailure, APageInsertedBeforeOthersAndARewrittenParent) {
    // Inserting before the first page copies the page arrays; a modified document whose page
    // changed its parent reads the page object back at close.
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        const int32_t liveBlocks = MemTestLiveBlocks();
        int32_t result = 0;
        bool hit = false;
        std::string file;
        {
            MemoryDocument document;
            ASSERT_EQ(ZamPdfDocOpen(document), 0);
            ASSERT_EQ(writertest::WritePage(document, PageInput()), 0);
            PageInput front;
            front.pageNumber = 1;
            MemTestFailAfter(n);
            result = writertest::WritePage(document, front);
            hit = MemTestCalls() >= n;
            MemTestFailAfter(0);
            if (result == 0) {
                EXPECT_FALSE(hit);
                EXPECT_EQ(ZamPdfDocClose(document), 0);
                EXPECT_NE(document.contents().find("/Count 2\n/Kids [ 12 0 R\n 6 0 R\n]"), std::string::npos);
                break;
            }
            EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
            EXPECT_EQ(ZamPdfDocPageCount(document), 1);
        }
        EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
        ASSERT_LT(n, 100);
    }
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        std::string original;
        {
            MemoryDocument writer;
            ASSERT_EQ(ZamPdfDocOpen(writer), 0);
            ASSERT_EQ(writertest::WritePage(writer, PageInput()), 0);
            ASSERT_EQ(ZamPdfDocClose(writer), 0);
            original = writer.contents();
        }
        MemoryDocument document("out.pdf", false);
        ASSERT_EQ(writertest::OpenAsReader(document, "out.pdf", original), 0);
        ASSERT_EQ(ZamPdfDocPageDelete(document, 1, 1), ZAMPDF_ERR_RANGE);
        document.get()->modified = 1;
        document.get()->pageTable.rows[1].rewrite = 1;
        const int32_t liveBlocks = MemTestLiveBlocks();
        MemTestFailAfter(n);
        int32_t result = ZamPdfDocClose(document);
        bool hit = MemTestCalls() >= n;
        MemTestFailAfter(0);
        EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
        if (!hit) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(HasTrailer(document.contents()));
            EXPECT_NE(document.contents().find("/Parent 9 0 R \n", original.size()), std::string::npos);
            break;
        }
        EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
        EXPECT_FALSE(HasTrailer(document.contents().substr(original.size())));
        ASSERT_LT(n, 100);
    }
}

// Writes the two-page document to a real file in a child process whose files may not grow
// beyond limit bytes: the disk is full from that byte on. Returns the run, read from a pipe.
bool RunWithFileLimit(const std::string& path, long limit, WriteRun& run) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {};
        rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &rl);
        ZamPdfDoc* document = nullptr;
        WriteRun result;
        if (ZamPdfNew(&document) == 0) {
            platform::ProcessOverrideTime(true, writertest::kFixedTime);
            platform::ProcessOverrideCommandLine("");
            TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
            result = WriteTwoPages(document);
            ZamPdfFree(document);
        }
        ssize_t written = write(fds[1], &result, sizeof(result));
        _exit(written == static_cast<ssize_t>(sizeof(result)) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], &run, sizeof(run));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof(run)) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using testfiles::ReadFile;

class RealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/zampdf-writer-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_folder;
};

TEST_F(RealFiles, TheDefaultFilesHoldTheSameBytes) {
    const std::string path = m_folder + "/out.pdf";
    WriteRun run;
    ASSERT_TRUE(RunWithFileLimit(path, RLIM_INFINITY, run));
    EXPECT_EQ(run.firstFailure, -1);
    EXPECT_EQ(ReadFile(path), ReferenceFile());
}

TEST_F(RealFiles, AFileThatCannotGrowIsReportedAtEveryByte) {
    const std::string path = m_folder + "/out.pdf";
    const std::string reference = ReferenceFile();
    for (long limit = 0; limit <= static_cast<long>(reference.size()); limit += limit < 64 ? 1 : 13) {
        SCOPED_TRACE(::testing::Message() << "room for " << limit << " bytes");
        unlink(path.c_str());
        WriteRun run;
        ASSERT_TRUE(RunWithFileLimit(path, limit, run));
        const std::string file = ReadFile(path);
        const bool exists = access(path.c_str(), F_OK) == 0;
        if (limit >= static_cast<long>(reference.size())) {
            EXPECT_EQ(run.firstFailure, -1);
            EXPECT_EQ(file, reference);
            continue;
        }
        ASSERT_GE(run.firstFailure, 0) << "a write that did not fit went unreported";
        if (run.firstFailure == kOpen) {
            // The open failed and removed what it created: the close has no file.
            EXPECT_FALSE(exists);
        } else {
            EXPECT_NE(run.results[kDocClose], 0) << "a file without its trailer closed with 0";
        }
        EXPECT_FALSE(HasTrailer(file));
        EXPECT_EQ(exists, run.pagesAtClose > 0);
    }
}

TEST_F(RealFiles, AFullDiskFailsTheOpenAndRemovesNothingButTheName) {
    REQUIRE_TOOLS("/dev/full");
    // A name for the full device in our own folder: deleting the created file removes the link,
    // never the device.
    const std::string path = m_folder + "/full.pdf";
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    ZamPdfDoc* document = nullptr;
    ASSERT_EQ(ZamPdfNew(&document), 0);
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
    int32_t result = ZamPdfDocOpen(document);
    EXPECT_NE(result, 0);
    EXPECT_EQ(ZamPdfError(document), result);
    EXPECT_EQ(document->ioHandle, -1);
    ZamPdfFree(document);
    struct stat device {};
    EXPECT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

}  // namespace
