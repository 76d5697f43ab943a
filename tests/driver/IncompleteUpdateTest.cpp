// An edit cut off part-way (a crash, a kill) leaves its appended bytes without their end: the file
// opens as it was before that edit, says how many bytes it ignored, and the next edit writes over
// them and leaves a file that opens as it stands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Process.h"
#include "tests/writer/WriterTestSupport.h"

namespace {

using writertest::MemoryDocument;
using writertest::PageInput;
using writertest::WritePage;

int32_t TagLong(ZamPdfDoc* document, int32_t id) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), id);
    int32_t value = -1;
    if (!tag || TagGetValue(tag, &value) < 0) return -1;
    return value;
}

std::string ErrorText(ZamPdfDoc* document) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_ERROR_TEXT);
    char text[512] = {0};
    if (!tag || TagGetValues(tag, 0, ZAM_ASCII, sizeof(text) - 1, text) < 0) return std::string();
    return text;
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The file "doc.pdf" of the in-memory store with pages pages, each its own data.
std::string MemoryFileWithPages(int pages) {
    MemoryDocument document("doc.pdf");
    EXPECT_EQ(ZamPdfDocOpen(document), 0);
    for (int i = 0; i < pages; ++i) {
        PageInput input;
        input.pieces = {"PAGE" + std::to_string(i)};
        EXPECT_EQ(WritePage(document, input), 0);
    }
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    return document.contents();
}

// "doc.pdf" as it stands after appending one page to it.
std::string MemoryFileAppended() {
    MemoryDocument document("doc.pdf", false);
    EXPECT_EQ(ZamPdfDocOpen(document), 0);
    PageInput input;
    input.pieces = {"NEWPAGE"};
    EXPECT_EQ(WritePage(document, input), 0);
    EXPECT_EQ(ZamPdfDocClose(document), 0);
    return document.contents();
}

// A file opened through the default I/O functions.
class FileDocument {
public:
    explicit FileDocument(const std::string& path) {
        if (ZamPdfNew(&m_document) != 0) return;
        TagSetValues(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
    }
    ~FileDocument() { ZamPdfFree(m_document); }
    FileDocument(const FileDocument&) = delete;
    FileDocument& operator=(const FileDocument&) = delete;
    operator ZamPdfDoc*() const { return m_document; }

private:
    ZamPdfDoc* m_document = nullptr;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class IncompleteUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = MemoryFileWithPages(2);
        const std::string edited = MemoryFileAppended();
        ASSERT_GT(edited.size(), m_old.size());
        ASSERT_EQ(edited.compare(0, m_old.size(), m_old), 0) << "an edit appends";
        m_appended = edited.substr(m_old.size());
        m_startxref = m_appended.rfind("startxref");
        ASSERT_NE(m_startxref, std::string::npos);
        char folder[] = "/tmp/zampdf-incomplete-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::ProcessOverrideTime(true, writertest::kFixedTime);
        platform::ProcessOverrideCommandLine("zampdf_tests --gtest");
    }
    void TearDown() override {
        platform::ProcessOverrideTime(false, 0);
        platform::ProcessOverrideCommandLine(nullptr);
        const std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string m_old;
    std::string m_appended;
    size_t m_startxref = 0;
    std::string m_folder;
};

// Cut after every byte of the edit's appended bytes, as a killed edit leaves it: the file opens
// with its old pages until the new startxref is whole; an edit afterwards cuts the rest away and
// gives the old pages and the new one, in a file that opens as it stands.
TEST_F(IncompleteUpdate, AnEditCutAtEveryByteOpensWithItsOldPagesAndTakesTheNextEdit) {
    const std::string path = m_folder + "/cut.pdf";
    // The old file edited as it stands: what an edit of the cut file must leave.
    WriteBytes(path, m_old);
    {
        FileDocument document(path);
        ASSERT_EQ(ZamPdfDocOpen(document), 0);
        PageInput input;
        input.pieces = {"AFTERCUT"};
        ASSERT_EQ(WritePage(document, input), 0);
        ASSERT_EQ(ZamPdfDocClose(document), 0);
    }
    const std::string editedWhole = ReadBytes(path);
    for (size_t cut = 1; cut < m_appended.size(); ++cut) {
        SCOPED_TRACE(::testing::Message() << "cut after " << cut << " of " << m_appended.size() << " bytes");
        WriteBytes(path, m_old + m_appended.substr(0, cut));
        int32_t pages = 0;
        {
            FileDocument document(path);
            ASSERT_EQ(ZamPdfDocOpen(document), 0) << ErrorText(document);
            pages = ZamPdfDocPageCount(document);
            if (cut <= m_startxref) {
                EXPECT_EQ(pages, 2);
                EXPECT_EQ(TagLong(document, ZAMPDF_TAG_OPEN_STATE), ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE);
                EXPECT_EQ(TagLong(document, ZAMPDF_TAG_IGNORED_BYTES), static_cast<int32_t>(cut));
            } else if (pages == 3) {
                EXPECT_EQ(TagLong(document, ZAMPDF_TAG_OPEN_STATE), 0);
            } else {
                EXPECT_EQ(pages, 2);
            }
            PageInput input;
            input.pieces = {"AFTERCUT"};
            ASSERT_EQ(WritePage(document, input), 0);
            ASSERT_EQ(ZamPdfDocClose(document), 0);
        }
        const std::string edited = ReadBytes(path);
        // Nothing of the cut-off update is left: the file is the old one edited.
        if (pages == 2) {
            EXPECT_EQ(edited, editedWhole);
        }
        FileDocument reopened(path);
        ASSERT_EQ(ZamPdfDocOpen(reopened), 0) << ErrorText(reopened);
        EXPECT_EQ(ZamPdfDocPageCount(reopened), pages + 1);
        EXPECT_EQ(TagLong(reopened, ZAMPDF_TAG_OPEN_STATE), 0);
        EXPECT_EQ(TagLong(reopened, ZAMPDF_TAG_IGNORED_BYTES), 0);
    }
}

// An edit whose close fails at its n-th write, for every write the close makes (the host's I/O
// table failing, as a full disk or a killed process leaves it): the file opens afterwards with
// its old pages or, once the close got through, its new ones, and the next edit gives a file
// that opens as it stands with one page more.
TEST_F(IncompleteUpdate, AnEditFailingAtEveryWriteOfItsCloseLeavesTheOldOrTheNewPages) {
    const struct Edit {
        const char* name;
        int32_t pages;  // after the edit
        std::function<int32_t(ZamPdfDoc*)> change;
    } edits[] = {
        {"append", 3,
         [](ZamPdfDoc* document) {
             PageInput input;
             input.pieces = {"NEWPAGE"};
             return WritePage(document, input);
         }},
        {"delete", 1, [](ZamPdfDoc* document) { return ZamPdfDocPageDelete(document, 1, 1); }},
        {"move", 2, [](ZamPdfDoc* document) { return ZamPdfDocPageMove(document, 2, 2, 1); }},
    };
    for (const Edit& edit : edits) {
        bool closed = false;
        int32_t failed = 0;
        for (int32_t n = 1; !closed && n < 1000; ++n) {
            SCOPED_TRACE(::testing::Message() << edit.name << ", write " << n << " of the close failing");
            testio::Reset();
            testio::SetContents("doc.pdf", m_old);
            {
                MemoryDocument document("doc.pdf", false);
                ASSERT_EQ(ZamPdfDocOpen(document), 0);
                ASSERT_EQ(edit.change(document), 0);
                testio::FailWriteAt(n);
                closed = ZamPdfDocClose(document) == 0;
                if (!closed) ++failed;
            }
            testio::FailWriteAt(0);
            int32_t pages = 0;
            {
                MemoryDocument document("doc.pdf", false);
                ASSERT_EQ(ZamPdfDocOpen(document), 0) << ErrorText(document);
                pages = ZamPdfDocPageCount(document);
                if (closed) {
                    EXPECT_EQ(pages, edit.pages);
                } else {
                    EXPECT_EQ(pages, 2);
                }
                PageInput input;
                input.pieces = {"AFTERFAILURE"};
                ASSERT_EQ(WritePage(document, input), 0);
                ASSERT_EQ(ZamPdfDocClose(document), 0);
            }
            MemoryDocument reopened("doc.pdf", false);
            ASSERT_EQ(ZamPdfDocOpen(reopened), 0) << ErrorText(reopened);
            EXPECT_EQ(ZamPdfDocPageCount(reopened), pages + 1);
            EXPECT_EQ(TagLong(reopened, ZAMPDF_TAG_IGNORED_BYTES), 0);
        }
        EXPECT_TRUE(closed) << edit.name << ": the close never got through";
        // The close writes in more than one piece.
        EXPECT_GE(failed, 2) << edit.name;
    }
}

// A host's I/O table cannot cut a file: the edit appends behind the ignored bytes, and the file
// still opens as it stands, with the old pages and the new one.
TEST_F(IncompleteUpdate, AHostTableThatCannotCutGetsTheEditBehindTheIgnoredBytes) {
    for (size_t cut = 1; cut <= m_startxref; cut += 7) {
        SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
        testio::Reset();
        testio::SetContents("doc.pdf", m_old + m_appended.substr(0, cut));
        {
            MemoryDocument document("doc.pdf", false);
            ASSERT_EQ(ZamPdfDocOpen(document), 0) << ErrorText(document);
            EXPECT_EQ(ZamPdfDocPageCount(document), 2);
            EXPECT_EQ(TagLong(document, ZAMPDF_TAG_IGNORED_BYTES), static_cast<int32_t>(cut));
            PageInput input;
            input.pieces = {"AFTERCUT"};
            ASSERT_EQ(WritePage(document, input), 0);
            ASSERT_EQ(ZamPdfDocClose(document), 0);
            EXPECT_EQ(document.contents().compare(0, m_old.size() + cut, m_old + m_appended.substr(0, cut)), 0);
        }
        MemoryDocument reopened("doc.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(reopened), 0) << ErrorText(reopened);
        EXPECT_EQ(ZamPdfDocPageCount(reopened), 3);
        EXPECT_EQ(TagLong(reopened, ZAMPDF_TAG_OPEN_STATE), 0);
    }
}

// Bytes behind the last %%EOF that are no update at all are ignored alike, and the open tells
// how many; whitespace there (padding, zeros) is part of the file, however long.
TEST_F(IncompleteUpdate, BytesBehindTheLastEndOfFileAreIgnoredAndCounted) {
    const struct {
        const char* name;
        std::string tail;
        size_t ignored;
    } cases[] = {
        {"101 spaces", std::string(101, ' '), 0},
        {"4096 zeros", std::string(4096, '\0'), 0},
        {"a window and more of text", std::string(70000, 'x'), 70000},
        {"text behind a window of spaces", std::string(70000, ' ') + "x", 70001},
        {"an object without its end", "\n9 0 obj\n<< /Length 100 >>\nstream\nabc", 37},
        {"an end of file marker without startxref", "1 0 obj 5 endobj %%EOF\n", 23},
        // The look back reads 64 KiB windows from the end: a marker across two of them, and
        // windows full of the marker's pieces.
        {"a marker without startxref across a window's edge", "x%%EOF" + std::string(65533, 'y'), 65539},
        {"pieces of the marker", Repeated("%%EO F%%EOf %EOF %%%EOE ", 9000), 9000 * 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testio::Reset();
        testio::SetContents("doc.pdf", m_old + c.tail);
        MemoryDocument document("doc.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0) << ErrorText(document);
        EXPECT_EQ(ZamPdfDocPageCount(document), 2);
        EXPECT_EQ(TagLong(document, ZAMPDF_TAG_IGNORED_BYTES), static_cast<int32_t>(c.ignored));
        EXPECT_EQ(TagLong(document, ZAMPDF_TAG_OPEN_STATE), c.ignored ? ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE : 0);
    }
}

// An update cut short behind the last complete one is told from the structure after that
// update's %%EOF: its streams are jumped by their direct /Length, its table by its entry counts,
// so that megabytes of stream data in the tail are never read. The file opens with its old
// pages; a stream whose /Length is indirect can only be crossed, and still gives them.
TEST_F(IncompleteUpdate, ACutUpdateIsToldWithoutReadingItsStreamData) {
    std::string data(4 << 20, '\0');
    uint32_t seed = 20270102;
    for (char& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    for (size_t at = data.find("%%EOF"); at != std::string::npos; at = data.find("%%EOF", at)) data[at + 4] = 'E';
    const std::string size = std::to_string(data.size());
    const std::string stream = "900001 0 obj\n<< /Type /XObject /Subtype /Image /Length " + size + " >>\nstream\n" + data;
    const std::string whole = stream + "\nendstream\nendobj\n";
    const std::string table = "xref\n0 1\n0000000000 65535 f\r\n900001 1\n0000000017 00000 n\r\n";
    const struct {
        const char* name;
        std::string tail;
        bool streamRead;
    } cases[] = {
        {"a stream whose data reaches the end", "\n" + stream, false},
        {"a stream cut inside its data", "\n" + stream.substr(0, stream.size() - 1000), false},
        {"an object, then a stream cut", "\n900000 0 obj\n<< /A (a >> b) /B [1 2] >>\nendobj\n% note\n" + stream, false},
        {"a whole stream, then nothing", "\n" + whole, false},
        {"a whole stream, then the table cut", "\n" + whole + table.substr(0, table.size() - 25), false},
        {"a whole stream, then the trailer cut", "\n" + whole + table + "trailer\n<< /Size 9000", false},
        {"a whole stream, then startxref cut", "\n" + whole + table + "trailer\n<< /Size 1 >>\nstartxref\n12", false},
        {"a stream of an indirect /Length", "\n900001 0 obj\n<< /Length 900002 0 R >>\nstream\n" + data, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testio::Reset();
        testio::SetContents("doc.pdf", m_old + c.tail);
        MemoryDocument document("doc.pdf", false);
        ASSERT_EQ(ZamPdfDocOpen(document), 0) << ErrorText(document);
        EXPECT_EQ(ZamPdfDocPageCount(document), 2);
        EXPECT_EQ(TagLong(document, ZAMPDF_TAG_IGNORED_BYTES), static_cast<int32_t>(c.tail.size()));
        EXPECT_EQ(TagLong(document, ZAMPDF_TAG_OPEN_STATE), ZAMPDF_OPEN_STATE_INCOMPLETE_UPDATE);
        if (!c.streamRead)
            EXPECT_LT(testio::Calls().bytesRead, static_cast<int64_t>(m_old.size() + (1 << 20)));
        else
            EXPECT_LT(testio::Calls().bytesRead, static_cast<int64_t>(m_old.size() + data.size() + (1 << 20)));
    }
}

// Only the last complete update is taken: when its section cannot be read, the file does not
// open with an older one, and the reason is told.
TEST_F(IncompleteUpdate, ADamagedLastUpdateIsNotReplacedByAnOlderOne) {
    std::string edited = m_old + m_appended;
    const size_t table = edited.rfind("xref\n0 ");
    ASSERT_NE(table, std::string::npos);
    ASSERT_GT(table, m_old.size());
    edited.replace(table, 4, "xraf");
    testio::Reset();
    testio::SetContents("doc.pdf", edited + std::string(200, ' '));
    MemoryDocument document("doc.pdf", false);
    EXPECT_EQ(ZamPdfDocOpen(document), ZAMPDF_ERR_FORMAT);
    EXPECT_NE(ErrorText(document).find("no startxref in the last 100 bytes"), std::string::npos) << ErrorText(document);
}

}  // namespace
