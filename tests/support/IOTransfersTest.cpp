// Handle-level transfers (tracked position and file length), FindBytes and FileReadUntil, over a
// host I/O table in memory that counts the calls and injects faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Memory.h"
#include "support/TrackedFile.h"
#include "support/IOLayer.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace {

class IOTransfers : public ::testing::Test {
protected:
    void SetUp() override {
        testio::Reset();
        m_file = TrackedFile{};
        m_file.ioTable = testio::Table();
        m_file.ioHandle = -1;
    }
    void TearDown() override {
        MemTestFailAfter(0);
        if (m_file.ioHandle > 0) m_file.ioTable.Close(m_file.ioHandle);
        m_file.ioHandle = -1;
        testio::Reset();
    }
    // Opens the named file with these contents at position 0, its length known.
    void openFile(const std::string& contents) {
        testio::SetContents("file", contents);
        m_file.ioHandle = m_file.ioTable.Open("file", 0, 0, nullptr, ZAMPDF_IO_READ_WRITE);
        ASSERT_GT(m_file.ioHandle, 0);
        m_file.position = 0;
        m_file.fileLength = static_cast<int32_t>(contents.size());
        testio::Calls() = testio::Counters();
    }

    TrackedFile m_file{};
};

TEST_F(IOTransfers, WriteAllOfNothingCallsNoSlot) {
    openFile("abc");
    EXPECT_EQ(IOWriteAll(&m_file, nullptr, 0), 0);
    EXPECT_EQ(testio::Calls().writes, 0);
    EXPECT_EQ(m_file.position, 0);
    EXPECT_EQ(m_file.fileLength, 3);
}

TEST_F(IOTransfers, WriteAllAdvancesThePositionAndRaisesTheLengthOnlyBeyondTheEnd) {
    openFile("");
    ASSERT_EQ(IOWriteAll(&m_file, "abcdef", 6), 0);
    EXPECT_EQ(m_file.position, 6);
    EXPECT_EQ(m_file.fileLength, 6);
    ASSERT_EQ(IOSeek(&m_file, 2, 0), 2);
    ASSERT_EQ(IOWriteAll(&m_file, "XY", 2), 0);
    EXPECT_EQ(m_file.position, 4);
    EXPECT_EQ(m_file.fileLength, 6);
    EXPECT_EQ(testio::Contents("file"), "abXYef");
}

TEST_F(IOTransfers, FailedWriteMakesTheNextAbsoluteSeekReachTheSlot) {
    openFile("");
    ASSERT_EQ(IOWriteAll(&m_file, "abcd", 4), 0);
    testio::FailWriteAt(1, ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(IOWriteAll(&m_file, "ef", 2), ZAMPDF_ERR_DISK_FULL);
    EXPECT_EQ(m_file.position, -1);
    EXPECT_EQ(m_file.fileLength, 4);
    // 4 was the position before the failure; the seek must still be carried out.
    EXPECT_EQ(IOSeek(&m_file, 4, 0), 4);
    EXPECT_EQ(testio::Calls().seeks, 1);
    // Now that the position is known again, the same seek is skipped.
    EXPECT_EQ(IOSeek(&m_file, 4, 0), 4);
    EXPECT_EQ(testio::Calls().seeks, 1);
    // A relative seek always reaches the slot.
    EXPECT_EQ(IOSeek(&m_file, 0, 1), 4);
    EXPECT_EQ(testio::Calls().seeks, 2);
}

TEST_F(IOTransfers, SeekErrorBecomesTheTrackedPosition) {
    openFile("abc");
    EXPECT_EQ(IOSeek(&m_file, -5, 0), ZAMPDF_ERR_SEEK);
    EXPECT_EQ(m_file.position, ZAMPDF_ERR_SEEK);
    EXPECT_EQ(IOSeek(&m_file, 0, 0), 0);
    EXPECT_EQ(testio::Calls().seeks, 2);
}

TEST_F(IOTransfers, ReadExactReportsAShortReadAndKeepsTheTruePosition) {
    openFile("0123456789");
    char buffer[16] = {};
    ASSERT_EQ(IOReadExact(&m_file, buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(m_file.position, 4);
    EXPECT_EQ(IOReadExact(&m_file, buffer, 10), ZAMPDF_ERR_SHORT_READ);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(m_file.position, 10);
    // The position is the file's real one, so skipping this seek is right.
    EXPECT_EQ(IOSeek(&m_file, 10, 0), 10);
    EXPECT_EQ(testio::Calls().seeks, 0);
    // A count of 0 still calls the slot.
    EXPECT_EQ(IOReadExact(&m_file, buffer, 0), 0);
    EXPECT_EQ(testio::Calls().reads, 3);
}

TEST_F(IOTransfers, ReadErrorLeavesThePositionUnknown) {
    openFile("0123456789");
    char buffer[4];
    testio::FailReadAt(1, ZAMPDF_ERR_READ);
    EXPECT_EQ(IOReadExact(&m_file, buffer, 4), ZAMPDF_ERR_READ);
    EXPECT_EQ(m_file.position, -1);
}

// While a count is 2^31 bytes or more (negative as signed), 32768 bytes go to the slot at a time;
// the rest, below 2^31, goes in one call.
struct PieceCall {
    const void* buffer;
    int32_t count;
};
std::vector<PieceCall> g_pieces;
std::vector<int32_t> g_pieceResults;

int32_t PieceWrite(int32_t, const void* buffer, int32_t count) {
    g_pieces.push_back({buffer, count});
    return g_pieceResults[g_pieces.size() - 1];
}

int32_t PieceRead(int32_t, void* buffer, int32_t count) {
    g_pieces.push_back({buffer, count});
    int32_t result = g_pieceResults[g_pieces.size() - 1];
    if (result > 0) std::memset(buffer, 'r', static_cast<size_t>(result));
    return result;
}

TEST_F(IOTransfers, CountsOf2GiBOrMoreGoFirstInPieces) {
    IOFuncs table = testio::Table();
    table.Write = PieceWrite;
    table.Read = PieceRead;
    m_file.ioTable = table;
    m_file.ioHandle = 1;
    // The slots touch only what they report, so a small buffer serves.
    std::vector<uint8_t> buffer(2 * 32768);
    const int32_t huge = INT32_MIN + 5;  // 2^31 + 5 bytes
    const int32_t rest = INT32_MAX - 32768 + 6;
    struct Case {
        bool write;
        std::vector<int32_t> results;
        int32_t expected;
        int32_t position;
    };
    const Case cases[] = {
        {true, {ZAMPDF_ERR_DISK_FULL}, ZAMPDF_ERR_DISK_FULL, -1},
        {true, {0, ZAMPDF_ERR_WRITE}, ZAMPDF_ERR_WRITE, -1},
        {false, {100}, ZAMPDF_ERR_SHORT_READ, 100},
        {false, {32768, 100}, ZAMPDF_ERR_SHORT_READ, 32768 + 100},
        {false, {32768, ZAMPDF_ERR_READ}, ZAMPDF_ERR_READ, -1},
    };
    for (const Case& c : cases) {
        g_pieces.clear();
        g_pieceResults = c.results;
        m_file.position = 0;
        int32_t result = c.write ? IOWriteAll(&m_file, buffer.data(), huge) : IOReadExact(&m_file, buffer.data(), huge);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(m_file.position, c.position);
        ASSERT_EQ(g_pieces.size(), c.results.size());
        EXPECT_EQ(g_pieces[0].buffer, buffer.data());
        EXPECT_EQ(g_pieces[0].count, 32768);
        if (g_pieces.size() > 1) {
            EXPECT_EQ(g_pieces[1].buffer, buffer.data() + 32768);
            EXPECT_EQ(g_pieces[1].count, rest);
        }
    }
    m_file.ioHandle = -1;
}

struct FindCase {
    std::string data;
    int32_t length;  // the range: the first length bytes of data
    std::string pattern;
    int32_t expected;  // offset of the match, -1 for none
};

TEST(FindBytes, FindsTheFirstWholeMatchInsideTheRange) {
    const FindCase cases[] = {
        {"xxxxa", 5, "ab", -1},     // the first byte only at the end of the range
        {"xxxxab", 5, "ab", -1},    // the rest of the match lies beyond the range
        {"xxxab", 5, "ab", 3},      // a match ending on the last byte
        {"aaab", 4, "ab", 2},       // each mismatch resumes one byte on
        {"abxab", 5, "ab", 0},      // the first of two
        {"abc", 0, "a", -1},        // an empty range
        {"ab", 2, "abc", -1},       // a pattern longer than the range
        {std::string("a\0b\0c", 5), 5, std::string("b\0c", 3), 2},  // bytes, not text
    };
    for (const FindCase& c : cases) {
        auto* start = reinterpret_cast<const uint8_t*>(c.data.data());
        const uint8_t* found = FindBytes(start, c.length, reinterpret_cast<const uint8_t*>(c.pattern.data()),
                                         static_cast<int32_t>(c.pattern.size()));
        EXPECT_EQ(found ? static_cast<int32_t>(found - start) : -1, c.expected) << c.pattern << " in " << c.data;
    }
    const std::string text = "startxref";
    auto* start = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(FindBytes(start, 9, "xref"), start + 5);
    EXPECT_EQ(FindBytes(start, 8, "xref"), nullptr);
}

TEST_F(IOTransfers, FileReadUntilReturnsWhatItReadWhenTheFileEndsFirst) {
    openFile("0123456789 no pattern here");
    ASSERT_EQ(IOSeek(&m_file, 5, 0), 5);
    char* block = FileReadUntil(&m_file, "endobj");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block), "56789 no pattern here");
    EXPECT_EQ(testio::Calls().reads, 1);
    EXPECT_EQ(m_file.position, 26);
    MemFree(block);
}

TEST_F(IOTransfers, FileReadUntilReadsOnUntilThePatternIsIn) {
    // The pattern straddles the first 16384-byte step.
    std::string contents = std::string(16380, 'x') + "endobj" + std::string(40000, 'y');
    openFile(contents);
    int32_t liveBlocks = MemTestLiveBlocks();
    char* block = FileReadUntil(&m_file, "endobj");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(testio::Calls().reads, 2);
    EXPECT_EQ(std::string(block, 32768), contents.substr(0, 32768));
    EXPECT_EQ(block[32768], '\0');
    EXPECT_EQ(m_file.position, 32768);
    MemFree(block);
    EXPECT_EQ(MemTestLiveBlocks(), liveBlocks);
}

TEST_F(IOTransfers, FileReadUntilGivesNothingWhenMemoryRunsOut) {
    openFile(std::string(40000, 'x'));
    int32_t liveBlocks = MemTestLiveBlocks();
    for (int32_t failAt : {1, 2}) {  // the first block, then its growth
        ASSERT_EQ(IOSeek(&m_file, 0, 0), 0);
        MemTestFailAfter(failAt);
        EXPECT_EQ(FileReadUntil(&m_file, "endobj"), nullptr) << failAt;
        MemTestFailAfter(0);
        EXPECT_EQ(MemTestLiveBlocks(), liveBlocks) << failAt;
    }
}

}  // namespace
