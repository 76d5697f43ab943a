// The stream pipeline: where a chain stops (the stored bytes, before the image compression, the
// end), a source in a file through the object's cipher or in memory, decoders stacked over one
// another, and the stages it refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pdf/PdfFilterChain.h"
#include "pdf/PdfStreamPipeline.h"
#include "support/FileReader.h"
#include "support/ObjectCipher.h"
#include "support/Rc4.h"
#include "support/TrackedFile.h"
#include "testkit/MemoryIO.h"
#include "zampdf.h"

namespace {

// "pipeline " six times, and zlib's compression of it.
const std::string kPlain = [] {
    std::string text;
    for (int i = 0; i < 6; ++i) text += "pipeline ";
    return text;
}();
const std::string kZlib("\x78\x9c\x2b\xc8\x2c\x48\xcd\xc9\xcc\x4b\x55\x28\x20\x85\x01\x00\x43\x2a\x14\xc5", 20);

std::string HexText(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
        text += ' ';
    }
    return text + ">";
}

// /Filter [/ASCIIHexDecode /FlateDecode]: a text encoding over an image compression.
FilterChain HexOverFlate() {
    FilterChain chain{};
    chain.form = FilterChain::kArray;
    chain.count = 2;
    chain.stages[0] = FilterStage{FilterType::kAsciiHex, true, nullptr, false};
    chain.stages[1] = FilterStage{FilterType::kFlate, true, nullptr, false};
    return chain;
}

// Everything the pipeline gives, in calls of the capacities sizes gives (1 to 7 bytes).
std::string ReadInPieces(PdfStreamPipeline& pipeline, std::mt19937& sizes, int32_t* error) {
    std::string out;
    *error = 0;
    uint8_t piece[7];
    for (;;) {
        const int32_t count = pipeline.read(piece, 1 + static_cast<int32_t>(sizes() % 7));
        if (count < 0) *error = count;
        if (count <= 0) return out;
        out.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(count));
    }
}

class PipelineFile : public ::testing::Test {
protected:
    void SetUp() override { testio::Reset(); }

    // stored lies in a file between bytes that must never be read as data.
    FileReader store(const std::string& stored) {
        testio::SetContents("stream.bin", "before" + stored + "after");
        m_file = TrackedFile{};
        m_file.ioTable = testio::Table();
        m_file.ioHandle = m_file.ioTable.Open("stream.bin", 0, 0, nullptr, 0);
        m_file.position = -1;
        return TrackedFileReader(&m_file);
    }

    static constexpr int32_t kOffset = 6;
    TrackedFile m_file{};
};

TEST(StreamPipeline, TheChainStopsWhereTheCallerSays) {
    const FilterChain chain = HexOverFlate();
    const std::string text = HexText(kZlib);
    const struct {
        ChainStop stop;
        size_t stages;
        std::string expected;
    } cases[] = {
        {ChainStop::kStored, 0, text},
        {ChainStop::kBeforeImageCodec, 1, kZlib},   // the compression goes to the host
        {ChainStop::kEnd, 2, kPlain},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(StagesBefore(chain, c.stop), c.stages);
        for (uint32_t seed : {1u, 2u, 3u}) {
            PdfStreamPipeline pipeline;
            pipeline.openMemory(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
            ASSERT_EQ(pipeline.stack(chain.stages, c.stages, Predictors::kIgnored), 0);
            std::mt19937 sizes(seed);
            int32_t error = 0;
            EXPECT_EQ(ReadInPieces(pipeline, sizes, &error), c.expected) << c.stages << " stages, seed " << seed;
            EXPECT_EQ(error, 0);
        }
    }
}

TEST(StreamPipeline, NoFilterAndUnknownFiltersStopBeforeTheirStages) {
    FilterChain chain{};
    chain.form = FilterChain::kAbsent;
    EXPECT_EQ(StagesBefore(chain, ChainStop::kEnd), 0u);
    chain.form = FilterChain::kArray;
    chain.count = 3;
    chain.stages[0] = FilterStage{FilterType::kAscii85, true, nullptr, false};
    chain.stages[1] = FilterStage{FilterType::kUnknown, true, nullptr, false};
    chain.stages[2] = FilterStage{FilterType::kRunLength, true, nullptr, false};
    EXPECT_EQ(StagesBefore(chain, ChainStop::kBeforeImageCodec), 1u);
    EXPECT_EQ(StagesBefore(chain, ChainStop::kEnd), 3u);
}

// The stages the pipeline has no decoder for, and a stack deeper than it holds.
TEST(StreamPipeline, StagesItCannotDecodeAreRefused) {
    const uint8_t data[] = {'>'};
    for (FilterType type : {FilterType::kDct, FilterType::kCcittFax, FilterType::kUnknown}) {
        PdfStreamPipeline pipeline;
        pipeline.openMemory(data, 1);
        const FilterStage stage{type, true, nullptr, false};
        EXPECT_EQ(pipeline.stack(&stage, 1, Predictors::kIgnored), ZAMPDF_ERR_FORMAT) << static_cast<int>(type);
    }
    std::vector<FilterStage> hexes(PdfStreamPipeline::kMaxStages + 1,
                                   FilterStage{FilterType::kAsciiHex, true, nullptr, false});
    PdfStreamPipeline pipeline;
    pipeline.openMemory(data, 1);
    EXPECT_EQ(pipeline.stack(hexes.data(), PdfStreamPipeline::kMaxStages, Predictors::kIgnored), 0);
    EXPECT_EQ(pipeline.stack(hexes.data(), hexes.size(), Predictors::kIgnored), ZAMPDF_ERR_FORMAT);
}

// The cipher is the first stage over a file: the decoders see the plain text, whatever pieces
// the caller asks for, and the source counts stored bytes.
TEST_F(PipelineFile, TheCipherDecryptsTheFileBeforeTheDecoders) {
    const uint8_t key[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const std::string text = HexText(kZlib);
    std::string stored = text;
    Rc4State encrypt;
    Rc4Init(&encrypt, key, sizeof key);
    Rc4Crypt(&encrypt, reinterpret_cast<uint8_t*>(&stored[0]), stored.size());
    const FileReader reader = store(stored);
    const FilterChain chain = HexOverFlate();
    for (uint32_t seed : {4u, 5u}) {
        PdfStreamPipeline pipeline;
        pipeline.openFile(reader, kOffset, static_cast<int32_t>(stored.size()), ObjectCipher::rc4(key, sizeof key));
        ASSERT_EQ(pipeline.stack(chain.stages, 2, Predictors::kIgnored), 0);
        std::mt19937 sizes(seed);
        int32_t error = 0;
        EXPECT_EQ(ReadInPieces(pipeline, sizes, &error), kPlain) << seed;
        EXPECT_EQ(error, 0);
        // The hex decoder's end marker ends the stored bytes too.
        EXPECT_EQ(pipeline.source().remaining(), 0);
    }
    // Without the cipher the same bytes are not hexadecimal text of a zlib stream.
    PdfStreamPipeline plain;
    plain.openFile(reader, kOffset, static_cast<int32_t>(stored.size()), ObjectCipher());
    ASSERT_EQ(plain.stack(chain.stages, 2, Predictors::kIgnored), 0);
    std::mt19937 sizes(6);
    int32_t error = 0;
    EXPECT_NE(ReadInPieces(plain, sizes, &error), kPlain);
}

TEST_F(PipelineFile, StoredBytesFromAFileAndFromMemoryAgree) {
    const std::string stored = "stored bytes, no filter";
    const FileReader reader = store(stored);
    PdfStreamPipeline fromFile, fromMemory;
    fromFile.openFile(reader, kOffset, static_cast<int32_t>(stored.size()), ObjectCipher());
    fromMemory.openMemory(reinterpret_cast<const uint8_t*>(stored.data()), static_cast<int32_t>(stored.size()));
    std::string a, b;
    EXPECT_EQ(fromFile.readAll(a, 1000), 0);
    EXPECT_EQ(fromMemory.readAll(b, 1000), 0);
    EXPECT_EQ(a, stored);
    EXPECT_EQ(b, stored);
    // A limit below the data is refused; a range past the file's end is an error.
    PdfStreamPipeline limited;
    limited.openFile(reader, kOffset, static_cast<int32_t>(stored.size()), ObjectCipher());
    std::string c;
    EXPECT_EQ(limited.readAll(c, stored.size() - 1), ZAMPDF_ERR_FORMAT);
    PdfStreamPipeline beyond;
    beyond.openFile(reader, kOffset, static_cast<int32_t>(stored.size()) + 100, ObjectCipher());
    std::string d;
    EXPECT_LT(beyond.readAll(d, 1000), 0);
}

}  // namespace
