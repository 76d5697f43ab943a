// The driver's memory service: the one door for its working buffers (tables, arrays, copies of
// file text). A null result means memory is exhausted and becomes ZAMPDF_ERR_MEMORY at the caller.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t { kMemZero = 1 };

void* MemAlloc(size_t size, uint32_t flags);
void* MemRealloc(void* block, size_t size, uint32_t flags);
int32_t MemFree(void* block);

// Memory running out where the work carries on without what was asked for (a null object, a
// copy not made): counted for the calling thread, so that an operation that then fails can tell
// it failed for want of memory. A failed MemAlloc or MemRealloc counts itself.
void MemNoteExhausted();
uint32_t MemExhaustedCount();

// Test hooks. MemTestFailAfter(n) makes the n-th MemAlloc or MemRealloc from now fail once
// (n = 1: the next call); 0 turns it off. MemTestCalls counts the calls since the last
// MemTestFailAfter; MemTestLiveBlocks the blocks allocated and not freed.
void MemTestFailAfter(int32_t n);
int32_t MemTestCalls();
int32_t MemTestLiveBlocks();
