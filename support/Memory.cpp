#include "support/Memory.h"

#include <cstdlib>
#include <cstring>

// Each block carries its size in a header so that MemRealloc can zero the grown part.
namespace {

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

int32_t g_failAfter = 0;
int32_t g_calls = 0;
int32_t g_liveBlocks = 0;

bool InjectFailure() {
    ++g_calls;
    if (g_failAfter > 0 && --g_failAfter == 0) return true;
    return false;
}

}  // namespace

void* MemAlloc(size_t size, uint32_t flags) {
    if (InjectFailure()) return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) return nullptr;
    header->size = size;
    if (flags & MEM_ZERO) std::memset(header + 1, 0, size);
    ++g_liveBlocks;
    return header + 1;
}

void* MemRealloc(void* block, size_t size, uint32_t flags) {
    if (!block) return MemAlloc(size, flags);
    if (InjectFailure()) return nullptr;
    if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    size_t oldSize = header->size;
    auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
    if (!grown) return nullptr;
    grown->size = size;
    if ((flags & MEM_ZERO) && size > oldSize)
        std::memset(reinterpret_cast<unsigned char*>(grown + 1) + oldSize, 0, size - oldSize);
    return grown + 1;
}

int32_t MemFree(void* block) {
    if (block) {
        std::free(static_cast<BlockHeader*>(block) - 1);
        --g_liveBlocks;
    }
    return 0;
}

void MemTestFailAfter(int32_t n) {
    g_failAfter = n;
    g_calls = 0;
}

int32_t MemTestCalls() { return g_calls; }

int32_t MemTestLiveBlocks() { return g_liveBlocks; }
