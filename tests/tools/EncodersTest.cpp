// The encoders: Group 4 through libtiff's fax codec and Flate through zlib, checked by decoding
// their output again, and streamed in bounded pieces.
#include <gtest/gtest.h>

#include <algorithm>

#include "ToolTestSupport.h"
#include "testkit/SampleData.h"
#include "tools/zampdf/pages/Encoders.h"

namespace zampdf {
namespace {

class CountingSink : public ByteSink {
public:
    Status write(const uint8_t* data, size_t size) override {
        ++writes;
        largest = std::max(largest, size);
        bytes.insert(bytes.end(), data, data + size);
        return Status::success();
    }
    int writes = 0;
    size_t largest = 0;
    std::vector<uint8_t> bytes;
};

class FailingSink : public ByteSink {
public:
    Status write(const uint8_t*, size_t) override { return Status::driverError(-4509, "full"); }
};

// A bilevel picture with runs of every length, edges and a noisy band.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height, 0);
    sampledata::SeededSequence noise(12345);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            bool white;
            if (y % 17 < 5)
                white = (x / (1 + y % 13)) % 2 == 0;
            else if (y % 17 < 9)
                white = noise.next() >> 31;
            else
                white = (x + y) % 40 < 20;
            if (white) rows[rowBytes * y + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        }
    return rows;
}

void ClearPadding(std::vector<uint8_t>* rows, uint32_t width, uint32_t) { testing::ClearPadding(rows, width); }

TEST(G4Encoder, DecodesToTheSameRowsForAnyWidth) {
    testing::TempDir dir;
    for (uint32_t width : {1u, 7u, 8u, 9u, 333u, 2550u}) {
        const uint32_t height = 61;
        std::vector<uint8_t> rows = Picture(width, height);
        ClearPadding(&rows, width, height);
        MemorySink sink;
        G4Encoder encoder(sink, width, height);
        const size_t rowBytes = (width + 7) / 8;
        for (uint32_t y = 0; y < height; ++y) ASSERT_TRUE(encoder.writeRow(rows.data() + rowBytes * y).ok());
        ASSERT_TRUE(encoder.finish().ok());
        std::vector<uint8_t> decoded = testing::DecodeG4(sink.bytes, width, height, dir.file("g4.tif"));
        ClearPadding(&decoded, width, height);
        EXPECT_EQ(decoded, rows) << "width " << width;
    }
}

TEST(G4Encoder, StreamsItsOutputInBoundedPieces) {
    const uint32_t width = 4000, height = 3000;
    std::vector<uint8_t> rows = Picture(width, height);
    CountingSink sink;
    G4Encoder encoder(sink, width, height);
    const size_t rowBytes = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) ASSERT_TRUE(encoder.writeRow(rows.data() + rowBytes * y).ok());
    const int writesBeforeFinish = sink.writes;
    ASSERT_TRUE(encoder.finish().ok());
    EXPECT_GT(writesBeforeFinish, 10) << "output waited for the end";
    EXPECT_LE(sink.largest, 64u * 1024);
}

TEST(G4Encoder, RowCountAndSinkFailuresAreErrors) {
    std::vector<uint8_t> row(2, 0x55);
    {
        MemorySink sink;
        G4Encoder encoder(sink, 16, 2);
        ASSERT_TRUE(encoder.writeRow(row.data()).ok());
        EXPECT_FALSE(encoder.finish().ok()) << "one row short";
    }
    {
        MemorySink sink;
        G4Encoder encoder(sink, 16, 1);
        ASSERT_TRUE(encoder.writeRow(row.data()).ok());
        EXPECT_FALSE(encoder.writeRow(row.data()).ok()) << "one row too many";
    }
    {
        FailingSink sink;
        G4Encoder encoder(sink, 16, 1);
        Status status = encoder.writeRow(row.data());
        if (status.ok()) status = encoder.finish();
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.isDriverError());
        EXPECT_EQ(status.driverCode(), -4509);
    }
}

TEST(FlateEncoder, InflatesToTheInputAndStreams) {
    const std::vector<uint8_t> data = sampledata::SeededBytes(3 * 1024 * 1024, 7);
    CountingSink sink;
    FlateEncoder encoder(sink);
    for (size_t at = 0; at < data.size(); at += 100000)
        ASSERT_TRUE(encoder.write(data.data() + at, std::min<size_t>(100000, data.size() - at)).ok());
    const int writesBeforeFinish = sink.writes;
    ASSERT_TRUE(encoder.finish().ok());
    EXPECT_GT(writesBeforeFinish, 1);
    EXPECT_LE(sink.largest, kChunkSize);
    bool ok = false;
    EXPECT_EQ(testing::Inflate(sink.bytes, &ok), data);
    EXPECT_TRUE(ok);
}

TEST(FlateEncoder, SinkFailureIsReturned) {
    FailingSink sink;
    FlateEncoder encoder(sink);
    std::vector<uint8_t> data(10, 1);
    Status status = encoder.write(data.data(), data.size());
    if (status.ok()) status = encoder.finish();
    EXPECT_TRUE(status.isDriverError());
}

class VectorRows : public RowSource {
public:
    VectorRows(std::vector<uint8_t> rows, size_t rowBytes) : m_rows(std::move(rows)), m_rowBytes(rowBytes) {}
    Status open() override {
        m_at = 0;
        return Status::success();
    }
    Status readRow(uint8_t* row) override {
        if (m_at + m_rowBytes > m_rows.size()) return Status::inputError("no more rows");
        std::copy(m_rows.begin() + m_at, m_rows.begin() + m_at + m_rowBytes, row);
        m_at += m_rowBytes;
        return Status::success();
    }

private:
    std::vector<uint8_t> m_rows;
    size_t m_rowBytes;
    size_t m_at = 0;
};

TEST(EncodeRows, ChoosesG4ForBilevelAndFlateOtherwise) {
    testing::TempDir dir;
    std::vector<uint8_t> bilevel = Picture(100, 40);
    ClearPadding(&bilevel, 100, 40);
    VectorRows bilevelRows(bilevel, 13);
    MemorySink g4;
    ASSERT_TRUE(bilevelRows.open().ok());
    ASSERT_TRUE(EncodeRows(bilevelRows, PixelKind::kBilevel, 100, 40, g4).ok());
    std::vector<uint8_t> decoded = testing::DecodeG4(g4.bytes, 100, 40, dir.file("g4.tif"));
    ClearPadding(&decoded, 100, 40);
    EXPECT_EQ(decoded, bilevel);

    std::vector<uint8_t> rgb(30 * 20 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i);
    VectorRows rgbRows(rgb, 90);
    MemorySink flate;
    ASSERT_TRUE(rgbRows.open().ok());
    ASSERT_TRUE(EncodeRows(rgbRows, PixelKind::kRgb8, 30, 20, flate).ok());
    bool ok = false;
    EXPECT_EQ(testing::Inflate(flate.bytes, &ok), rgb);

    VectorRows shortRows(std::vector<uint8_t>(90 * 3), 90);
    MemorySink unused;
    ASSERT_TRUE(shortRows.open().ok());
    EXPECT_FALSE(EncodeRows(shortRows, PixelKind::kRgb8, 30, 20, unused).ok()) << "a source that runs out of rows";
}

}  // namespace
}  // namespace zampdf
