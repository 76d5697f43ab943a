// The input buffers: file buffers reading 512 bytes at a time through the host I/O table, data
// buffers over memory, and the iterators that walk them.
#include <gtest/gtest.h>

#include <string>

#include "pdf/PdfDataBuffer.h"
#include "pdf/PdfFileBuffer.h"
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

}  // namespace
