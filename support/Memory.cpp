#include "support/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// Each block carries its size in a header so that MemRealloc can zero the grown part.
namespace {

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

// Documents may be used on several threads at once, so the counters are shared by all of them:
// each update is atomic, and an armed failure is taken by exactly one call.
std::atomic<int32_t> g_failAfter{0};
std::atomic<int32_t> g_calls{0};
std::atomic<int32_t> g_liveBlocks{0};

bool InjectFailure() {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    int32_t remaining = g_failAfter.load(std::memory_order_relaxed);
    while (remaining > 0) {
        if (g_failAfter.compare_exchange_weak(remaining, remaining - 1, std::memory_order_relaxed))
            return remaining == 1;
    }
    return false;
}

thread_local uint32_t t_exhausted = 0;

}  // namespace

void MemNoteExhausted() { ++t_exhausted; }

uint32_t MemExhaustedCount() { return t_exhausted; }

void* MemAlloc(size_t size, uint32_t flags) {
    if (InjectFailure() || size > SIZE_MAX - sizeof(BlockHeader)) {
        MemNoteExhausted();
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) {
        MemNoteExhausted();
        return nullptr;
    }
    header->size = size;
    if (flags & kMemZero) std::memset(header + 1, 0, size);
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return header + 1;
}

void* MemRealloc(void* block, size_t size, uint32_t flags) {
    if (!block) return MemAlloc(size, flags);
    if (InjectFailure() || size > SIZE_MAX - sizeof(BlockHeader)) {
        MemNoteExhausted();
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(block) - 1;
    size_t oldSize = header->size;
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (!grown) {
        MemNoteExhausted();
        return nullptr;
    }
    grown->size = size;
    if ((flags & kMemZero) && size > oldSize)
        std::memset(reinterpret_cast<unsigned char*>(grown + 1) + oldSize, 0, size - oldSize);
    return grown + 1;
}

int32_t MemFree(void* block) {
    if (block) {
        std::free(static_cast<BlockHeader*>(block) - 1);
        g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    return 0;
}

void MemTestFailAfter(int32_t n) {
    g_calls.store(0);
    g_failAfter.store(n);
}

int32_t MemTestCalls() { return g_calls.load(); }

int32_t MemTestLiveBlocks() { return g_liveBlocks.load(); }
