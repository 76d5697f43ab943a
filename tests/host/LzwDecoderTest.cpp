// libzamlzwn, the LZW decoder, reached as the driver reaches it: loaded at run time and called
// through its five entry points on a caller-owned record.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/LzwEncoder.h"
#include "testkit/SampleData.h"
#include "zamlzwn.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Entries {
    ZamLzwDecodeInitFn init;
    ZamLzwDecodeSetBitsPerSampleFn setBits;
    ZamLzwDecodeSetSamplesPerPixelFn setSamples;
    ZamLzwDecodeFn decode;
    ZamLzwDecodeDoneFn done;
};

class LzwDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        m_library = dlopen(ZAMPDF_LIB_DIR "/libzamlzwn.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_lzw.init = reinterpret_cast<ZamLzwDecodeInitFn>(dlsym(m_library, "ZamLzwDecodeInit"));
        m_lzw.setBits = reinterpret_cast<ZamLzwDecodeSetBitsPerSampleFn>(dlsym(m_library, "ZamLzwDecodeSetBitsPerSample"));
        m_lzw.setSamples =
            reinterpret_cast<ZamLzwDecodeSetSamplesPerPixelFn>(dlsym(m_library, "ZamLzwDecodeSetSamplesPerPixel"));
        m_lzw.decode = reinterpret_cast<ZamLzwDecodeFn>(dlsym(m_library, "ZamLzwDecode"));
        m_lzw.done = reinterpret_cast<ZamLzwDecodeDoneFn>(dlsym(m_library, "ZamLzwDecodeDone"));
    }
    static void TearDownTestSuite() {
        if (m_library) dlclose(m_library);
        m_library = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(m_lzw.init, nullptr);
        ASSERT_NE(m_lzw.setBits, nullptr);
        ASSERT_NE(m_lzw.setSamples, nullptr);
        ASSERT_NE(m_lzw.decode, nullptr);
        ASSERT_NE(m_lzw.done, nullptr);
    }

    static void setInput(ZamLzwDecoder& record, const uint8_t* at, size_t size) {
        record.inputStart = record.inputNext = at;
        record.inputEnd = at + size;
        record.inputSize = static_cast<uint16_t>(size);
    }
    static void setOutput(ZamLzwDecoder& record, uint8_t* at, size_t size) {
        record.outputStart = record.outputNext = at;
        record.outputEnd = at + size;
        record.outputSize = static_cast<uint16_t>(size);
    }

    // Decodes encoded in input windows of inStep bytes and output windows of outStep bytes;
    // *last is the last result (the first failure or the end).
    static Bytes decode(const Bytes& encoded, size_t inStep, size_t outStep, int32_t* last,
                        int32_t variant = ZAMLZW_VARIANT_EARLY_CHANGE) {
        ZamLzwDecoder record{};
        *last = m_lzw.init(&record, variant);
        if (*last != 0) return {};
        Bytes out;
        std::vector<uint8_t> window(outStep);
        size_t used = 0;
        setInput(record, encoded.data(), std::min(inStep, encoded.size()));
        setOutput(record, window.data(), outStep);
        for (int guard = 0; guard < 100000000; ++guard) {
            *last = m_lzw.decode(&record);
            out.insert(out.end(), record.outputStart, record.outputNext);
            setOutput(record, window.data(), outStep);
            if (*last <= 0 || *last == ZAMLZW_END_OF_DATA) break;
            if (*last == ZAMLZW_INPUT_USED) {
                used += static_cast<size_t>(record.inputNext - record.inputStart);
                if (used >= encoded.size()) break;
                setInput(record, encoded.data() + used, std::min(inStep, encoded.size() - used));
            }
        }
        m_lzw.done(&record);
        return out;
    }

    static void* m_library;
    static Entries m_lzw;
};

void* LzwDecoder::m_library = nullptr;
Entries LzwDecoder::m_lzw{};

TEST_F(LzwDecoder, DecodesTheExampleOfThePdfFormat) {
    // The PDF reference's LZW example: 45 45 45 45 45 65 45 45 45 66 as the codes
    // 256 45 258 258 65 259 66 257.
    Bytes encoded = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    int32_t last = 0;
    Bytes out = decode(encoded, encoded.size(), 100, &last);
    EXPECT_EQ(last, ZAMLZW_END_OF_DATA);
    EXPECT_EQ(out, (Bytes{0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42}));
}

struct WindowCase {
    const char* name;
    size_t inStep;
    size_t outStep;
};

class LzwWindows : public LzwDecoder, public ::testing::WithParamInterface<WindowCase> {};

// Every data set through every window size decodes to the same bytes: width changes at 511,
// 1023 and 2047 entries, clear codes in the middle, strings cut by the end of an output window.
TEST_P(LzwWindows, SameBytesForAnyWindows) {
    const WindowCase& windows = GetParam();
    const std::vector<std::pair<const char*, Bytes>> sets = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"random", sampledata::RandomBytes(60000)},
        {"text", sampledata::Text(120000)},
        {"runs", Bytes(50000, 0xAA)},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.first);
        Bytes encoded = lzwtest::Encode(set.second);
        int32_t last = 0;
        Bytes out = decode(encoded, windows.inStep, windows.outStep, &last);
        EXPECT_EQ(last, ZAMLZW_END_OF_DATA);
        EXPECT_EQ(out, set.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LzwWindows,
                         ::testing::Values(WindowCase{"whole", 65535, 65535}, WindowCase{"bytes", 1, 1},
                                           WindowCase{"odd", 7, 13}, WindowCase{"pages", 4096, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LzwDecoder, FullTableWithoutClearStopsGrowing) {
    // An encoder that never clears keeps using the 4096 entries it has.
    Bytes data = sampledata::Text(200000);
    Bytes encoded = lzwtest::Encode(data, 1, 0);
    int32_t last = 0;
    EXPECT_EQ(decode(encoded, 65535, 65535, &last), data);
    EXPECT_EQ(last, ZAMLZW_END_OF_DATA);
}

TEST_F(LzwDecoder, LateChangeDataDecodesAsTheLateChangeVariantOnly) {
    Bytes data = sampledata::Text(30000);
    int32_t last = 0;
    EXPECT_EQ(decode(lzwtest::Encode(data, 0), 65535, 65535, &last, ZAMLZW_VARIANT_LATE_CHANGE), data);
    EXPECT_EQ(last, ZAMLZW_END_OF_DATA);
    // The other variant reads the widths wrong from the 511th entry on.
    Bytes wrong = decode(lzwtest::Encode(data, 0), 65535, 65535, &last, ZAMLZW_VARIANT_EARLY_CHANGE);
    EXPECT_NE(wrong, data);
}

TEST_F(LzwDecoder, StreamCutShortGivesItsPrefix) {
    Bytes data = sampledata::Text(20000);
    Bytes encoded = lzwtest::Encode(data);
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(700), encoded.size() / 2, encoded.size() - 2}) {
        SCOPED_TRACE(cut);
        Bytes part(encoded.begin(), encoded.begin() + static_cast<long>(cut));
        int32_t last = 0;
        Bytes out = decode(part, 65535, 65535, &last);
        EXPECT_EQ(last, ZAMLZW_INPUT_USED);
        ASSERT_LE(out.size(), data.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
        if (cut > encoded.size() / 4) {
            EXPECT_GT(out.size(), data.size() / 8);
        }
    }
}

TEST_F(LzwDecoder, CodesOutsideTheTableFail) {
    lzwtest::BitWriter afterClear;  // a first code that is not a literal
    afterClear.put(256, 9);
    afterClear.put(258, 9);
    lzwtest::BitWriter ahead;  // a code two entries ahead of the table
    ahead.put(65, 9);
    ahead.put(66, 9);
    ahead.put(260, 9);
    for (Bytes encoded : {afterClear.finish(), ahead.finish()}) {
        ZamLzwDecoder record{};
        ASSERT_EQ(m_lzw.init(&record, ZAMLZW_VARIANT_EARLY_CHANGE), 0);
        uint8_t out[64];
        setInput(record, encoded.data(), encoded.size());
        setOutput(record, out, sizeof out);
        EXPECT_EQ(m_lzw.decode(&record), ZAMLZW_ERR_CODE);
        setInput(record, encoded.data(), encoded.size());
        EXPECT_EQ(m_lzw.decode(&record), ZAMLZW_ERR_CODE) << "a failed stream keeps failing";
        EXPECT_LE(record.outputNext, record.outputEnd);
        m_lzw.done(&record);
    }
}

TEST_F(LzwDecoder, RecordsAreChecked) {
    ZamLzwDecoder record{};
    EXPECT_EQ(m_lzw.decode(&record), ZAMLZW_ERR_RECORD) << "not initialised";
    EXPECT_EQ(m_lzw.decode(nullptr), ZAMLZW_ERR_RECORD);
    EXPECT_EQ(m_lzw.setBits(&record, 1), ZAMLZW_ERR_RECORD);
    EXPECT_EQ(m_lzw.init(&record, 3), ZAMLZW_ERR_PARAMETER);
    EXPECT_EQ(m_lzw.done(&record), 0) << "nothing to release";

    ASSERT_EQ(m_lzw.init(&record, ZAMLZW_VARIANT_EARLY_CHANGE), 0);
    EXPECT_EQ(m_lzw.setBits(&record, 1), 0);
    EXPECT_EQ(m_lzw.setSamples(&record, 1), 0);
    EXPECT_EQ(m_lzw.setBits(&record, 0), ZAMLZW_ERR_PARAMETER);
    EXPECT_EQ(m_lzw.setSamples(&record, 17), ZAMLZW_ERR_PARAMETER);
    uint8_t in[4] = {0x80, 0, 0, 0};
    uint8_t out[8];
    setInput(record, in, sizeof in);
    setOutput(record, out, 4);
    record.inputSize = 3;  // the size field disagrees with the window
    EXPECT_EQ(m_lzw.decode(&record), ZAMLZW_ERR_RECORD);
    setInput(record, in, sizeof in);
    record.outputNext = out + 5;  // the cursor outside its window
    EXPECT_EQ(m_lzw.decode(&record), ZAMLZW_ERR_RECORD);
    EXPECT_EQ(m_lzw.done(&record), 0);
    EXPECT_EQ(record.state, nullptr);
}

}  // namespace
