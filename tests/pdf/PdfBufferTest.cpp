// The input buffers: file buffers reading 512 bytes at a time through the host I/O table, data
// buffers over memory, and the iterators that walk them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFileBuffer.h"
#include "support/Memory.h"
#include "testkit/SampleData.h"
#include "tests/pdf/PdfTestSupport.h"
#include "zampdf.h"

namespace {

std::string Pattern(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    return bytes;
}

class PdfFileBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = Pattern(1300);
        m_file.raw(m_bytes.substr(9));  // the test file begins with its 9-byte header
        m_bytes.replace(0, 9, m_file.body().substr(0, 9));
        m_file.open();
    }
    PdfFile* file() { return &m_file->file(); }

    pdftest::TestFile m_file;
    std::string m_bytes;
};

TEST_F(PdfFileBufferTest, ReadsIn512ByteStepsOnlyAsFarAsLookedAt) {
    PdfFileBuffer buffer(file(), 100);
    EXPECT_EQ(testio::Calls().reads, 1);
    EXPECT_EQ(testio::Calls().bytesRead, 512);
    EXPECT_EQ(buffer.getPosition(), 100);
    EXPECT_TRUE(buffer.has(511));
    EXPECT_FALSE(buffer.has(512));

    // Walking onto byte 512 pulls the next step.
    PdfBufferIterator it = buffer.begin();
    for (int i = 0; i < 512; ++i) ++it;
    EXPECT_EQ(testio::Calls().reads, 2);
    EXPECT_EQ(*it, static_cast<uint8_t>(m_bytes[612]));

    // A copy reads as far as it needs and consumes nothing.
    std::string out;
    EXPECT_EQ(buffer.copy(out, 1100), 0);
    EXPECT_EQ(out, m_bytes.substr(100, 1100));
    EXPECT_EQ(testio::Calls().reads, 3);
    EXPECT_EQ(buffer.getPosition(), 100);
    EXPECT_EQ(buffer.copy(out, 1201), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(out, m_bytes.substr(100, 1100));
    EXPECT_EQ(buffer.copy(out, 0), 0);
    EXPECT_EQ(out, "");
}

TEST_F(PdfFileBufferTest, ConsumingTheWindowRefillsAndConsumingPastItSkips) {
    PdfFileBuffer buffer(file(), 0);
    EXPECT_EQ(buffer.consume(10), 0);
    EXPECT_EQ(buffer.getPosition(), 10);
    EXPECT_EQ(*buffer.begin(), static_cast<uint8_t>(m_bytes[10]));
    // Exactly the rest of the window: the next 512 bytes are read.
    EXPECT_EQ(buffer.consume(502), 0);
    EXPECT_EQ(testio::Calls().reads, 2);
    EXPECT_EQ(buffer.getPosition(), 512);
    EXPECT_TRUE(buffer.has(511));
    // Far past the window: the bytes in between are never read.
    EXPECT_EQ(buffer.consume(700), 0);
    EXPECT_EQ(testio::Calls().reads, 3);
    EXPECT_EQ(testio::Calls().bytesRead, 512 + 512 + 88);
    EXPECT_EQ(buffer.getPosition(), 1212);
    std::string out;
    EXPECT_EQ(buffer.take(out, 3), 0);
    EXPECT_EQ(out, m_bytes.substr(1212, 3));
    // Past the end of the file the consume lands but fails.
    EXPECT_EQ(buffer.consume(5000), ZAMPDF_ERR_FORMAT);
    EXPECT_FALSE(buffer.has(0));
}

TEST_F(PdfFileBufferTest, AtAndPastTheEndOfTheFileTheBufferIsEmpty) {
    for (int32_t start : {1300, 1301, 100000}) {
        PdfFileBuffer buffer(file(), start);
        EXPECT_FALSE(buffer.has(0));
        EXPECT_EQ(buffer.getPosition(), start);
        PdfBufferIterator it = buffer.begin();
        EXPECT_EQ(*it, 0);
        ++it;
        EXPECT_TRUE(it == buffer.end());
        std::string out = "kept";
        EXPECT_EQ(buffer.copy(out, 1), ZAMPDF_ERR_FORMAT);
        EXPECT_EQ(out, "kept");
    }
    // An iterator incremented past the last byte becomes the end and stays there.
    PdfFileBuffer buffer(file(), 1290);
    PdfBufferIterator it = buffer.begin();
    for (int i = 0; i < 9; ++i) ++it;
    EXPECT_EQ(*it, static_cast<uint8_t>(m_bytes[1299]));
    PdfBufferIterator before = it++;
    EXPECT_EQ(before.index(), 9u);
    EXPECT_TRUE(it == buffer.end());
    ++it;
    EXPECT_TRUE(it == buffer.end());
    // A negative start cannot be read.
    PdfFileBuffer negative(file(), -5);
    EXPECT_FALSE(negative.has(0));
}

TEST_F(PdfFileBufferTest, AFailedReadOrNoOpenFileLeavesTheBufferEmpty) {
    testio::FailReadAt(1);
    PdfFileBuffer failed(file(), 0);
    EXPECT_FALSE(failed.has(0));

    PdfFileBuffer buffer(file(), 0);
    testio::FailReadAt(1);
    PdfBufferIterator it = buffer.begin();
    for (int i = 0; i < 511; ++i) ++it;
    EXPECT_FALSE(it.isEnd());
    ++it;
    EXPECT_TRUE(it.isEnd());

    IOFuncs table = testio::Table();
    PdfDocument unopened(&table);
    PdfFileBuffer closed(&unopened.file(), 0);
    EXPECT_FALSE(closed.has(0));
    PdfFileBuffer none(nullptr, 0);
    EXPECT_FALSE(none.has(0));
}

TEST_F(PdfFileBufferTest, IteratorRangesCopyConsumeAndTake) {
    PdfFileBuffer buffer(file(), 500);
    PdfBufferIterator from = buffer.begin();
    for (int i = 0; i < 5; ++i) ++from;
    PdfBufferIterator to = from;
    for (int i = 0; i < 20; ++i) ++to;  // across the first 512-byte step
    EXPECT_EQ(to - from, 20u);
    std::string out;
    EXPECT_EQ(buffer.copyRange(out, from, to), 0);
    EXPECT_EQ(out, m_bytes.substr(505, 20));
    EXPECT_EQ(buffer.copyTo(out, from), 0);
    EXPECT_EQ(out, m_bytes.substr(500, 5));

    EXPECT_EQ(buffer.takeTo(out, from), 0);
    EXPECT_EQ(out, m_bytes.substr(500, 5));
    EXPECT_EQ(from.index(), 0u);
    EXPECT_EQ(buffer.getPosition(), 505);
    PdfBufferIterator next = buffer.begin();
    ++next;
    EXPECT_EQ(buffer.consumeTo(next), 0);
    EXPECT_TRUE(next == buffer.begin());
    EXPECT_EQ(*next, static_cast<uint8_t>(m_bytes[506]));
}

TEST(PdfBufferIterator, AssignmentCopiesOnlyWithinOneBuffer) {
    const char bytes[] = "abcdef";
    PdfDataBuffer one(bytes, 6, 0), other(bytes, 6, 0);
    PdfBufferIterator a = one.begin(), b = other.begin();
    ++b;
    ++b;
    a = b;
    EXPECT_EQ(a.index(), 0u);
    EXPECT_FALSE(a == b);
    PdfBufferIterator c = one.begin();
    ++c;
    a = c;
    EXPECT_EQ(a.index(), 1u);
    EXPECT_TRUE(a == c);
    EXPECT_EQ(*a, 'b');
    // A copy walks the same buffer from the same index.
    PdfBufferIterator copy(c);
    EXPECT_TRUE(copy == c);
}

TEST(PdfDataBuffer, PresentsMemoryWithoutReadingPastIt) {
    const std::string memory = "0123456789";
    PdfDataBuffer buffer(memory.data(), 10, 1000);
    EXPECT_EQ(buffer.getPosition(), 1000);
    EXPECT_EQ(buffer.at(3), reinterpret_cast<const uint8_t*>(memory.data()) + 3);
    // Not held: the front byte; never grows.
    EXPECT_EQ(*buffer.at(10), '0');
    EXPECT_FALSE(buffer.fill());

    std::string out = "kept";
    EXPECT_EQ(buffer.copy(out, 11), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(buffer.copy(out, 10), 0);
    EXPECT_EQ(out, memory);
    EXPECT_EQ(buffer.copy(out, 0), 0);
    EXPECT_EQ(out, "");

    // Consuming all that is held, or more, fails and consumes nothing.
    EXPECT_EQ(buffer.consume(10), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(buffer.consume(11), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(buffer.getPosition(), 1000);
    EXPECT_EQ(buffer.take(out, 4), 0);
    EXPECT_EQ(out, "0123");
    EXPECT_EQ(buffer.getPosition(), 1004);
    EXPECT_EQ(*buffer.begin(), '4');
    // A take of everything copies, then fails to consume.
    EXPECT_EQ(buffer.take(out, 6), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(buffer.getPosition(), 1004);

    PdfBufferIterator it = buffer.begin();
    for (int i = 0; i < 5; ++i) ++it;
    EXPECT_EQ(*it, '9');
    ++it;
    EXPECT_TRUE(it == buffer.end());

    PdfDataBuffer empty(nullptr, 0, 0);
    EXPECT_EQ(*empty.at(0), 0);
    EXPECT_EQ(empty.consume(0), ZAMPDF_ERR_FORMAT);
    EXPECT_TRUE(++empty.begin() == empty.end());
}

TEST(PdfBuffer, TheBaseClassHoldsNothing) {
    struct Bare : PdfBuffer {
        const uint8_t* at(uint32_t) override {
            static const uint8_t zero = 0;
            return &zero;
        }
    } bare;
    std::string out;
    EXPECT_EQ(bare.getPosition(), -1);
    EXPECT_EQ(bare.copy(out, 1), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(bare.consume(1), ZAMPDF_ERR_FORMAT);
    EXPECT_EQ(bare.take(out, 1), ZAMPDF_ERR_FORMAT);
    EXPECT_FALSE(bare.has(0));
    EXPECT_FALSE(bare.fill());
    EXPECT_TRUE(bare.end().isEnd());
}


// The read-ahead of the document's file: the same bytes and results as reading straight through
// the table, for any order of seeks and reads, in far fewer calls of the table.
class PdfFileReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 300,000 bytes: several blocks of the largest size.
        const std::string bytes = sampledata::SeededString(300000, 12345);
        m_file.raw(bytes);
        m_file.open();
    }
    PdfFile& file() { return m_file->file(); }

    // A seek and a read as the file answers them: the seek's result, the read's result and the
    // bytes read.
    struct Answer {
        int32_t seek, read;
        std::string bytes;
        bool operator==(const Answer& other) const {
            return seek == other.seek && read == other.read && bytes == other.bytes;
        }
    };
    Answer seekAndRead(int32_t offset, int32_t origin, int32_t count) {
        Answer answer;
        answer.seek = file().seek(offset, origin);
        std::string buffer(static_cast<size_t>(count), '\0');
        answer.read = file().read(&buffer[0], count);
        answer.bytes = buffer.substr(0, answer.read > 0 ? static_cast<size_t>(answer.read) : 0);
        return answer;
    }

    pdftest::TestFile m_file;
};

TEST_F(PdfFileReadAheadTest, SeeksAndReadsGiveWhatTheTableGives) {
    const int32_t size = static_cast<int32_t>(m_file.body().size());
    // Reads near each other, back and forth, across block boundaries, as large as a block and
    // larger, at the end of the file and beyond it; then seeded random ones.
    std::vector<std::pair<int32_t, int32_t>> steps = {
        {0, 512},        {512, 512},       {100, 20},          {4090, 100},     {4096, 4096},
        {8000, 70000},   {70000, 65536},   {69000, 1},         {size - 10, 512}, {size, 512},
        {size + 5, 512}, {size - 4096, 4096}, {131072, 200000}, {5, 3},          {0, 0}};
    sampledata::SeededSequence random(99);
    for (int i = 0; i < 400; ++i) {
        const int32_t offset = static_cast<int32_t>((random.next() >> 8) % static_cast<uint32_t>(size + 1000));
        const uint32_t length = random.next() >> 8;
        const int32_t count = static_cast<int32_t>(i % 7 == 0 ? length % 100000 : length % 3000);
        steps.push_back({offset, count});
    }
    std::vector<Answer> direct, ahead;
    for (const auto& step : steps) direct.push_back(seekAndRead(step.first, 0, step.second));
    {
        PdfReadAhead readAhead(file());
        ASSERT_EQ(readAhead.result(), 0);
        EXPECT_TRUE(file().readingAhead());
        for (const auto& step : steps) ahead.push_back(seekAndRead(step.first, 0, step.second));
        // Reads that follow each other without a seek continue where the last one ended.
        Answer first = seekAndRead(1000, 0, 300);
        std::string next(300, '\0');
        EXPECT_EQ(file().read(&next[0], 300), 300);
        EXPECT_EQ(first.bytes + next, m_file.body().substr(1000, 600));
        EXPECT_EQ(file().seek(-100, 1), 1500);
        EXPECT_EQ(file().seek(0, 2), size);
    }
    EXPECT_FALSE(file().readingAhead());
    ASSERT_EQ(direct.size(), ahead.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        EXPECT_TRUE(direct[i] == ahead[i]) << "step " << i << ": " << steps[i].first << ", " << steps[i].second;
    }
}

TEST_F(PdfFileReadAheadTest, SmallReadsCloseTogetherCostOneReadPerBlock) {
    char buffer[512];
    {
        PdfReadAhead readAhead(file());
        ASSERT_EQ(readAhead.result(), 0);
        // 512-byte steps, as file buffers read, over the first 200,000 bytes: the block grows to
        // its largest size, so that a few reads do the work of 391.
        for (int32_t at = 0; at < 200000; at += 512) {
            ASSERT_EQ(file().seek(at, 0), at);
            ASSERT_EQ(file().read(buffer, 512), 512);
            ASSERT_EQ(std::string(buffer, 512), m_file.body().substr(static_cast<size_t>(at), 512)) << at;
        }
        EXPECT_LE(testio::Calls().reads, 8);
        EXPECT_EQ(testio::Calls().seeks, testio::Calls().reads);
    }
    // Objects far apart (large images between them) start small again: each costs one read of
    // at most twice the smallest block, not of the largest.
    testio::Calls() = testio::Counters();
    PdfReadAhead readAhead(file());
    ASSERT_EQ(readAhead.result(), 0);
    for (int32_t at = 1000; at < 300000; at += 70000) {
        ASSERT_EQ(file().seek(at, 0), at);
        ASSERT_EQ(file().read(buffer, 512), 512);
        ASSERT_EQ(std::string(buffer, 512), m_file.body().substr(static_cast<size_t>(at), 512)) << at;
    }
    EXPECT_EQ(testio::Calls().reads, 5);
    EXPECT_LE(testio::Calls().bytesRead, 5 * 2 * PdfFile::kReadAheadMinimum);
}

TEST_F(PdfFileReadAheadTest, FailuresAreTheTablesAndNothingIsLeftHeld) {
    const int32_t live = MemTestLiveBlocks();
    {
        PdfReadAhead outer(file());
        PdfReadAhead inner(file());
        ASSERT_EQ(outer.result(), 0);
        ASSERT_EQ(inner.result(), 0);
        EXPECT_EQ(MemTestLiveBlocks(), live + 1);
        char buffer[512];
        testio::FailReadAt(1);
        EXPECT_EQ(file().seek(100, 0), 100);
        EXPECT_EQ(file().read(buffer, 512), ZAMPDF_ERR_READ);
        // The failed read held nothing: the next one reads again.
        EXPECT_EQ(file().read(buffer, 512), 512);
        EXPECT_EQ(std::string(buffer, 512), m_file.body().substr(100, 512));
        // A buffer reading through the block refills as it would from the table.
        PdfFileBuffer buffered(&file(), 5000);
        EXPECT_TRUE(buffered.has(511));
        std::string out;
        EXPECT_EQ(buffered.copy(out, 3000), 0);
        EXPECT_EQ(out, m_file.body().substr(5000, 3000));
    }
    EXPECT_EQ(MemTestLiveBlocks(), live);
    // Without memory for the block the read-ahead is refused and the file reads as before.
    MemTestFailAfter(1);
    {
        PdfReadAhead refused(file());
        EXPECT_EQ(refused.result(), ZAMPDF_ERR_MEMORY);
        EXPECT_FALSE(file().readingAhead());
    }
    MemTestFailAfter(0);
    EXPECT_EQ(MemTestLiveBlocks(), live);
    testio::Calls() = testio::Counters();
    char byte = 0;
    EXPECT_EQ(file().seek(7, 0), 7);
    EXPECT_EQ(file().read(&byte, 1), 1);
    EXPECT_EQ(testio::Calls().reads, 1);
}

}  // namespace
