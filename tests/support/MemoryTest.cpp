// The memory service: zeroed and grown blocks, and its counters and armed failure when several
// threads allocate at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/Memory.h"

namespace {

TEST(Memory, ZeroedBlocksStayZeroedWhenTheyGrow) {
    auto* block = static_cast<unsigned char*>(MemAlloc(16, kMemZero));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 16);
    block = static_cast<unsigned char*>(MemRealloc(block, 4096, kMemZero));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0xAB) << i;
    for (int i = 16; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    MemFree(block);
}

// Documents on different threads share the counters: every call is counted, every block freed
// is uncounted, and an armed failure hits exactly one call of all the threads.
TEST(Memory, CountersHoldWhenThreadsAllocateTogether) {
    constexpr int32_t kThreads = 4;
    constexpr int32_t kRounds = 50000;
    const int32_t live = MemTestLiveBlocks();
    MemTestFailAfter(kThreads * kRounds / 2);
    std::atomic<int32_t> failures{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int32_t i = 0; i < kRounds; ++i) {
                void* block = MemAlloc(8, 0);
                if (!block) {
                    failures.fetch_add(1);
                    continue;
                }
                MemFree(block);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(MemTestCalls(), kThreads * kRounds);
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(MemTestLiveBlocks(), live);
    MemTestFailAfter(0);
}

}  // namespace
