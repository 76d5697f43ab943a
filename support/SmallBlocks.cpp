#include "support/SmallBlocks.h"

#include <atomic>
#include <cstdint>

// Under AddressSanitizer a kept block is poisoned, so that a use after it was freed is caught.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Classes of 16, 32, ... 256 bytes: operator new's alignment, and a block of a class fits any size
// that rounds up to it.
constexpr size_t kClassStep = 16;
constexpr size_t kClassCount = kSmallBlockMaximum / kClassStep;
// Blocks kept per class: enough for the objects of a large dictionary tree freed at once, little
// memory held (at most about 2 MiB over all classes).
constexpr uint32_t kKeptPerClass = 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that it outlives the thread's objects with destructors: a block freed by one of
// those after the lists were emptied goes straight to operator delete.
struct Lists {
    FreeBlock* heads[kClassCount];
    uint32_t counts[kClassCount];
    bool owned;  // the thread's ListsOwner is made
    bool ended;  // and has emptied the lists
};
thread_local Lists t_lists;

std::atomic<bool> g_bypassed{false};

void EmptyLists(Lists& lists) {
    for (size_t i = 0; i < kClassCount; ++i) {
        while (FreeBlock* block = lists.heads[i]) {
            ASAN_UNPOISON_MEMORY_REGION(block, (i + 1) * kClassStep);
            lists.heads[i] = block->next;
            ::operator delete(block);
        }
        lists.counts[i] = 0;
    }
}

// Empties the calling thread's lists when the thread ends.
struct ListsOwner {
    ListsOwner() = default;
    ListsOwner(const ListsOwner&) = delete;
    ListsOwner& operator=(const ListsOwner&) = delete;
    ~ListsOwner() {
        EmptyLists(t_lists);
        t_lists.ended = true;
    }
};

void OwnLists() {
    thread_local ListsOwner t_owner;
    (void)t_owner;
}

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kClassStep; }

}  // namespace

void* AllocateSmallBlock(size_t size) {
    if (size <= kSmallBlockMaximum) {
        Lists& lists = t_lists;
        const size_t index = ClassOf(size);
        FreeBlock* block = lists.heads[index];
        if (block && !g_bypassed.load(std::memory_order_relaxed)) {
            ASAN_UNPOISON_MEMORY_REGION(block, (index + 1) * kClassStep);
            lists.heads[index] = block->next;
            --lists.counts[index];
            return block;
        }
        return ::operator new((index + 1) * kClassStep);
    }
    return ::operator new(size);
}

void FreeSmallBlock(void* block, size_t size) noexcept {
    if (!block) return;
    if (size > kSmallBlockMaximum) {
        ::operator delete(block);
        return;
    }
    Lists& lists = t_lists;
    const size_t index = ClassOf(size);
    if (lists.ended || lists.counts[index] >= kKeptPerClass || g_bypassed.load(std::memory_order_relaxed)) {
        ::operator delete(block);
        return;
    }
    // The first block kept by a thread makes sure its lists are emptied when it ends.
    if (!lists.owned) {
        OwnLists();
        lists.owned = true;
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = lists.heads[index];
    lists.heads[index] = freed;
    ++lists.counts[index];
    ASAN_POISON_MEMORY_REGION(freed, (index + 1) * kClassStep);
}

void SmallBlocksBypass(bool bypass) { g_bypassed.store(bypass, std::memory_order_relaxed); }

size_t SmallBlocksHeld() {
    size_t held = 0;
    for (size_t i = 0; i < kClassCount; ++i) held += t_lists.counts[i];
    return held;
}
