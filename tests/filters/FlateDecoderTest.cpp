// The Flate decoder of the stream pipeline over the inflate decoder: out of memory at every
// allocation of a decode is told as ZAMPDF_ERR_MEMORY, never as damaged data, both in the
// streaming form and in the memory form.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/ZlibData.h"
#include "filters/FilterInput.h"
#include "filters/FlateDecoder.h"
#include "support/Memory.h"
#include "testkit/SampleData.h"
#include "zampdf.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data, int strategy) { return zlibdata::ZlibBytes(data, 9, strategy); }

struct Stream {
    const char* name;
    Bytes data;
    Bytes encoded;
    bool blocksAllocate;   // whether the blocks build tables of their own, which failures reach
};

// Streams of fixed blocks and of dynamic blocks: a dynamic block builds its Huffman tables, a
// fixed block decodes with tables shared by the process and allocates nothing.
std::vector<Stream> Streams() {
    Bytes text = sampledata::Text(40000);
    return {{"fixed", text, Compress(text, Z_FIXED), false},
            {"dynamic", text, Compress(text, Z_DEFAULT_STRATEGY), true}};
}

// Every allocation from the decoder's start to the end of its data failing in turn: the start
// fails with ZAMPDF_ERR_MEMORY, or the decode gives a prefix of the data and then
// ZAMPDF_ERR_MEMORY, again on the next call (the decoder's errors are final); once no allocation
// is left to fail, the whole data. Nothing leaks.
TEST(FlateDecoder, OutOfMemoryIsToldAsSuch) {
    for (const Stream& s : Streams()) {
        const int32_t live = MemTestLiveBlocks();
        int failedDecodes = 0;
        bool clean = false;
        for (int32_t failAt = 1; failAt < 200 && !clean; ++failAt) {
            SCOPED_TRACE(std::string(s.name) + " allocation " + std::to_string(failAt));
            FilterInput input{};
            input.startMemory(s.encoded.data(), static_cast<int32_t>(s.encoded.size()));
            Bytes out(s.data.size() + 100);
            int32_t written = 0, result = 0;
            {
                FlateDecoder decoder;
                MemTestFailAfter(failAt);
                result = decoder.start();
                const bool started = result == 0;
                while (result == 0) {
                    int32_t count = decoder.decode(input, out.data() + written, 1000);
                    if (count <= 0) {
                        result = count;
                        break;
                    }
                    written += count;
                }
                clean = MemTestCalls() < failAt;
                MemTestFailAfter(0);
                EXPECT_TRUE(result == 0 || result == ZAMPDF_ERR_MEMORY) << result;
                if (started && result < 0) {
                    // A started decoder keeps its error.
                    uint8_t more[16];
                    EXPECT_EQ(decoder.decode(input, more, sizeof more), ZAMPDF_ERR_MEMORY);
                    ++failedDecodes;
                }
            }
            EXPECT_EQ(MemTestLiveBlocks(), live);
            ASSERT_LE(static_cast<size_t>(written), s.data.size());
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + written, s.data.begin()));
            if (clean) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(static_cast<size_t>(written), s.data.size());
            }
        }
        EXPECT_TRUE(clean);
        // The tables of the blocks: at least two allocations of each block's build failed a decode;
        // without them only the start can fail.
        if (s.blocksAllocate) EXPECT_GE(failedDecodes, 2);
        else EXPECT_EQ(failedDecodes, 0);
    }
}

// The memory form: ZAMPDF_ERR_MEMORY and nothing produced for every allocation that fails, the
// data once none does.
TEST(FlateDecoder, MemoryFormTellsOutOfMemory) {
    for (const Stream& s : Streams()) {
        const int32_t live = MemTestLiveBlocks();
        bool clean = false;
        int failures = 0;
        for (int32_t failAt = 1; failAt < 200 && !clean; ++failAt) {
            SCOPED_TRACE(std::string(s.name) + " allocation " + std::to_string(failAt));
            Bytes out(s.data.size() + 100);
            int32_t produced = -1;
            MemTestFailAfter(failAt);
            int32_t result = FlateDecode(s.encoded.data(), static_cast<int32_t>(s.encoded.size()), out.data(),
                                         static_cast<int32_t>(out.size()), &produced);
            clean = MemTestCalls() < failAt;
            MemTestFailAfter(0);
            EXPECT_EQ(MemTestLiveBlocks(), live);
            if (clean) {
                ASSERT_EQ(result, 0);
                out.resize(static_cast<size_t>(produced));
                EXPECT_TRUE(out == s.data);
            } else {
                EXPECT_EQ(result, ZAMPDF_ERR_MEMORY);
                EXPECT_EQ(produced, 0);
                ++failures;
            }
        }
        EXPECT_TRUE(clean);
        EXPECT_GE(failures, s.blocksAllocate ? 3 : 1);   // the state and at least two of the block's tables
    }
}

}  // namespace
