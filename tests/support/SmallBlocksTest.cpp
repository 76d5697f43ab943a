// The small blocks of parsed objects: a freed block serves the next request of its size class
// and no other, every size gets room enough and operator new's alignment, the lists are bounded and
// belong to the thread that frees, and the bypass sends everything to operator new.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "support/SmallBlocks.h"

namespace {

// Leaves the calling thread's lists as empty as they can be made: blocks taken until a new one
// comes, then given back to operator delete with the bypass on.
class SmallBlocks : public ::testing::Test {
protected:
    void SetUp() override { drain(); }
    void TearDown() override {
        SmallBlocksBypass(false);
        drain();
    }
    static void drain() {
        std::vector<std::pair<void*, size_t>> taken;
        for (size_t size = 16; size <= kSmallBlockMaximum; size += 16) {
            while (SmallBlocksHeld() > 0 && taken.size() < 100000) {
                const size_t before = SmallBlocksHeld();
                void* block = AllocateSmallBlock(size);
                taken.emplace_back(block, size);
                if (SmallBlocksHeld() == before) break;  // a new block: this class is empty
            }
        }
        SmallBlocksBypass(true);
        for (const auto& block : taken) FreeSmallBlock(block.first, block.second);
        SmallBlocksBypass(false);
    }
};

TEST_F(SmallBlocks, AFreedBlockServesItsClassOnly) {
    ASSERT_EQ(SmallBlocksHeld(), 0u);
    const struct {
        size_t freed;
        size_t asked;
        bool same;
    } cases[] = {
        {40, 40, true},  {40, 33, true},   {40, 48, true},  {40, 32, false}, {40, 49, false},
        {1, 16, true},   {16, 17, false},  {256, 241, true}, {256, 257, false}, {200, 100, false},
    };
    for (const auto& c : cases) {
        void* block = AllocateSmallBlock(c.freed);
        FreeSmallBlock(block, c.freed);
        EXPECT_EQ(SmallBlocksHeld(), 1u) << c.freed;
        void* again = AllocateSmallBlock(c.asked);
        EXPECT_EQ(again == block, c.same) << c.freed << " then " << c.asked;
        FreeSmallBlock(again, c.asked);
        if (!c.same) {
            // The block freed first is still kept for its own class.
            void* first = AllocateSmallBlock(c.freed);
            EXPECT_EQ(first, block) << c.freed;
            FreeSmallBlock(first, c.freed);
        }
        drain();
    }
}

TEST_F(SmallBlocks, EverySizeGetsItsRoomAligned) {
    // Twice through every size: new blocks first, then the ones the first pass kept.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<unsigned char*> blocks;
        for (size_t size = 1; size <= kSmallBlockMaximum + 40; ++size) {
            auto* block = static_cast<unsigned char*>(AllocateSmallBlock(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
            std::memset(block, static_cast<int>(size & 0xFF), size);
            blocks.push_back(block);
        }
        // No block overlaps another: each still holds its own fill.
        for (size_t size = 1; size <= blocks.size(); ++size) {
            unsigned char* block = blocks[size - 1];
            for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], size & 0xFF) << size << " at " << i;
            FreeSmallBlock(block, size);
        }
    }
}

TEST_F(SmallBlocks, TheListsAreBoundedAndLargeBlocksAreNeverKept) {
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) blocks.push_back(AllocateSmallBlock(64));
    for (void* block : blocks) FreeSmallBlock(block, 64);
    const size_t kept = SmallBlocksHeld();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, blocks.size());
    void* large = AllocateSmallBlock(kSmallBlockMaximum + 1);
    FreeSmallBlock(large, kSmallBlockMaximum + 1);
    EXPECT_EQ(SmallBlocksHeld(), kept);
}

TEST_F(SmallBlocks, ABlockJoinsTheListsOfTheThreadThatFreesIt) {
    void* block = AllocateSmallBlock(24);
    size_t heldThere = 0, heldAtStart = 1;
    std::thread other([&] {
        heldAtStart = SmallBlocksHeld();
        FreeSmallBlock(block, 24);
        heldThere = SmallBlocksHeld();
    });
    other.join();
    EXPECT_EQ(heldAtStart, 0u);
    EXPECT_EQ(heldThere, 1u);
    EXPECT_EQ(SmallBlocksHeld(), 0u) << "not this thread's";
}

TEST_F(SmallBlocks, TheBypassKeepsNothingAndTakesNothing) {
    void* kept = AllocateSmallBlock(32);
    FreeSmallBlock(kept, 32);
    ASSERT_EQ(SmallBlocksHeld(), 1u);
    SmallBlocksBypass(true);
    void* fresh = AllocateSmallBlock(32);
    EXPECT_NE(fresh, kept);
    FreeSmallBlock(fresh, 32);
    EXPECT_EQ(SmallBlocksHeld(), 1u);
    SmallBlocksBypass(false);
    void* again = AllocateSmallBlock(32);
    EXPECT_EQ(again, kept);
    FreeSmallBlock(again, 32);
}

TEST_F(SmallBlocks, ContainersOverTheAllocatorHoldTheirElements) {
    std::vector<int64_t, SmallBlockAllocator<int64_t>> values;
    for (int64_t i = 0; i < 1000; ++i) values.push_back(i * 7);
    for (int64_t i = 0; i < 1000; ++i) ASSERT_EQ(values[static_cast<size_t>(i)], i * 7);
    values.clear();
    values.shrink_to_fit();
    // The growth freed blocks of every class it passed through on its way beyond them.
    EXPECT_GT(SmallBlocksHeld(), 0u);
}

}  // namespace
