// Files that cannot be read and edits that fail: every truncation and many damaged bytes of real
// files give an error or a sound open, never a crash or a read outside the file; an edit whose
// close fails at any write, any allocation or any byte of a full disk leaves a file that opens
// with its old pages, the old bytes untouched.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "handle/ZamPdfDoc.h"
#include "testkit/PdfFileBuilder.h"
#include "tests/writer/WriterTestSupport.h"
#include "zamtiffn.h"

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

// A file the driver wrote, with three pages, as "own.pdf".
std::string OwnFile(int pages = 3) {
    MemoryDocument document("own.pdf");
    EXPECT_EQ(ZamPdfDocOpen(document), 0);
    for (int i = 0; i < pages; ++i) {
        PageInput input;
        input.pieces = {"DATA" + std::to_string(i)};
        EXPECT_EQ(WritePage(document, input), 0);
    }
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    return testio::Contents("own.pdf");
}

// Opens the bytes as "in.pdf", counts, probes every page number and closes. The result of the
// open; the open must give the pages it claims.
int32_t OpenAndProbe(const std::string& bytes) {
    testio::SetContents("in.pdf", bytes);
    MemoryDocument document("in.pdf", false);
    int32_t result = ZamPdfDocOpen(document);
    if (result == 0) {
        const int32_t pages = ZamPdfDocPageCount(document);
        EXPECT_GE(pages, 0);
        for (int32_t k = 0; k <= pages + 1; ++k) {
            ZamPdfPage* page = nullptr;
            if (ZamPdfPageOpen(document, &page, k, 0) == 0) ZamPdfPageClose(page);
        }
        EXPECT_EQ(ZamPdfDocClose(document), 0);
    }
    EXPECT_EQ(testio::Contents("in.pdf"), bytes) << "a read open changed the file";
    return result;
}

TEST(ReadFailure, EveryTruncationGivesAnErrorOrASoundOpen) {
    testio::Reset();
    pdffile::PdfFileBuilder foreign = pdffile::FlatFile(2);
    foreign.section("/Root 1 0 R /Info 50 0 R");
    for (const std::string& file : {OwnFile(2), foreign.bytes()}) {
        int32_t opened = 0;
        for (size_t length = 0; length < file.size(); ++length) {
            int32_t result = OpenAndProbe(file.substr(0, length));
            EXPECT_LE(result, 0) << length;
            if (result == 0) ++opened;
        }
        // Only a cut within the final end-of-file line can leave a readable file.
        EXPECT_LE(opened, 7);
        EXPECT_EQ(OpenAndProbe(file), 0);
    }
}

TEST(ReadFailure, DamagedTablesTrailersAndPagesGiveAnErrorOrASoundOpen) {
    testio::Reset();
    const std::string file = OwnFile(2);
    const size_t table = file.rfind("xref\n0 ");
    const size_t page = file.find("0 obj\n<</Type /Page\n");
    ASSERT_NE(table, std::string::npos);
    ASSERT_NE(page, std::string::npos);
    std::vector<size_t> positions;
    for (size_t i = table; i < file.size(); ++i) positions.push_back(i);
    for (size_t i = page - 2; i < file.find("endobj", page) + 6; ++i) positions.push_back(i);
    const char replacements[] = {'0', '9', ' ', '\n', 'x', '/', '<', '(', '[', 'R', '\0', '-'};
    int32_t failures = 0;
    for (size_t at : positions) {
        for (char c : replacements) {
            if (file[at] == c) continue;
            std::string damaged = file;
            damaged[at] = c;
            int32_t result = OpenAndProbe(damaged);
            EXPECT_LE(result, 0);
            if (result < 0) ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

// The edits of a file the driver wrote, each ending with the document close.
struct Edit {
    const char* name;
    std::function<int32_t(ZamPdfDoc*)> apply;  // before the close
    int32_t pagesAfter;
};

std::vector<Edit> Edits() {
    return {
        {"delete", [](ZamPdfDoc* d) { return ZamPdfDocPageDelete(d, 2, 2); }, 2},
        {"move", [](ZamPdfDoc* d) { return ZamPdfDocPageMove(d, 3, 3, 1); }, 3},
        {"append",
         [](ZamPdfDoc* d) {
             PageInput input;
             input.pieces = {std::string(700, 'A')};
             return WritePage(d, input);
         },
         4},
        {"replace",
         [](ZamPdfDoc* d) {
             PageInput input;
             input.mode = ZAMPDF_PAGE_REPLACE;
             input.pageNumber = 1;
             input.pieces = {"NEWDATA"};
             return WritePage(d, input);
         },
         3},
    };
}

// The file opens with the pages it had before the edit, or with those after it when the edit
// succeeded; the old bytes stay its beginning.
void ExpectOldOrNewPages(const std::string& before, const std::vector<int32_t>& oldPages, bool succeeded,
                         int32_t pagesAfter) {
    const std::string after = testio::Contents("own.pdf");
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(after.compare(0, before.size(), before), 0) << "old bytes changed";
    MemoryDocument document("own.pdf", false);
    ASSERT_EQ(ZamPdfDocOpen(document), 0);
    if (succeeded) {
        EXPECT_EQ(ZamPdfDocPageCount(document), pagesAfter);
    } else {
        EXPECT_EQ(Elements(document.get()->pageList), oldPages);
    }
    EXPECT_FALSE(document.get()->foreignFile);
}

TEST(EditFailure, AWriteFailingAnywhereInTheCloseLeavesTheOldPages) {
    for (const Edit& edit : Edits()) {
        testio::Reset();
        const std::string before = OwnFile();
        std::vector<int32_t> oldPages;
        for (int32_t n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << edit.name << ", write " << n << " of the close fails");
            testio::SetContents("own.pdf", before);
            int32_t closed = 0;
            {
                MemoryDocument document("own.pdf", false);
                ASSERT_EQ(ZamPdfDocOpen(document), 0);
                oldPages = Elements(document.get()->pageList);
                ASSERT_EQ(edit.apply(document), 0);
                testio::FailWriteAt(n);
                closed = ZamPdfDocClose(document);
                testio::FailWriteAt(0);
            }
            ExpectOldOrNewPages(before, oldPages, closed == 0, edit.pagesAfter);
            if (closed == 0) break;
            EXPECT_EQ(closed, ZAMPDF_ERR_DISK_FULL);
            ASSERT_LT(n, 50);
        }
    }
}

TEST(EditFailure, AnAllocationFailingAnywhereLeavesTheOldPagesAndLeaksNothing) {
    for (const Edit& edit : Edits()) {
        for (int kind = 0; kind < 2; ++kind) {
            testio::Reset();
            const std::string before = OwnFile();
            std::vector<int32_t> oldPages;
            {
                MemoryDocument document("own.pdf", false);
                ASSERT_EQ(ZamPdfDocOpen(document), 0);
                oldPages = Elements(document.get()->pageList);
            }
            int32_t successes = 0;
            for (int32_t n = 1;; ++n) {
                SCOPED_TRACE(::testing::Message() << edit.name << (kind ? ", tag library" : ", memory service")
                                                  << " allocation " << n);
                testio::SetContents("own.pdf", before);
                const int32_t liveBlocks = MemTestLiveBlocks();
                const int32_t liveTags = TagTestLiveObjects();
                bool failed = false, hit = false;
                {
                    MemoryDocument document("own.pdf", false);
                    if (kind == 0) MemTestFailAfter(n);
                    else TagTestFailAllocation(n);
                    int32_t result = ZamPdfDocOpen(document);
                    if (result == 0) result = edit.apply(document);
                    int32_t closed = ZamPdfDocClose(document);
                    hit = kind == 0 && MemTestCalls() >= n;
                    MemTestFailAfter(0);
                    TagTestFailAllocation(0);
                    failed = result != 0 || closed != 0;
                }
                EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
                EXPECT_EQ(TagTestLiveObjects(), liveTags);
                ExpectOldOrNewPages(before, oldPages, !failed, edit.pagesAfter);
                if (!failed) {
                    EXPECT_FALSE(hit) << "a failed allocation went unreported";
                    if (kind == 0 || ++successes == 30) break;
                }
                ASSERT_LT(n, 2000);
            }
        }
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the edit on a real file in a child process whose files may not grow beyond limit bytes.
// The result of the close, or 1 when the child could not run.
int32_t EditWithFileLimit(const std::string& path, long limit, const Edit& edit) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {};
        rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_FSIZE, &rl);
        int32_t result = 1;
        ZamPdfDoc* document = nullptr;
        if (ZamPdfNew(&document) == 0) {
            TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
            result = ZamPdfDocOpen(document);
            if (result == 0) result = edit.apply(document);
            int32_t closed = ZamPdfDocClose(document);
            if (result == 0) result = closed;
            ZamPdfFree(document);
        }
        ssize_t written = write(fds[1], &result, sizeof(result));
        _exit(written == static_cast<ssize_t>(sizeof(result)) ? 0 : 1);
    }
    close(fds[1]);
    int32_t result = 1;
    ssize_t got = read(fds[0], &result, sizeof(result));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof(result)) && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : 1;
}

TEST(EditFailure, AFullDiskAtAnyByteOfAnEditLeavesTheOldPages) {
    char folder[] = "/tmp/zampdf-edit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/own.pdf";
    testio::Reset();
    const std::string before = OwnFile();
    std::vector<int32_t> oldPages;
    {
        MemoryDocument document("own.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        oldPages = Elements(document.get()->pageList);
    }
    for (const Edit& edit : Edits()) {
        bool succeeded = false;
        for (long room = 0; !succeeded; room += room < 64 ? 1 : 31) {
            SCOPED_TRACE(::testing::Message() << edit.name << ", room for " << room << " more bytes");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << before;
            }
            int32_t result = EditWithFileLimit(path, static_cast<long>(before.size()) + room, edit);
            ASSERT_NE(result, 1);
            succeeded = result == 0;
            // The file as the child left it, read through the in-memory table.
            testio::SetContents("own.pdf", ReadFile(path));
            ExpectOldOrNewPages(before, oldPages, succeeded, edit.pagesAfter);
            ASSERT_LT(room, 20000);
        }
    }
    std::string command = std::string("rm -rf '") + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
