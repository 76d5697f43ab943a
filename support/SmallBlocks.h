// Small blocks for the many short-lived objects of parsing (PDF objects, their element arrays):
// each thread keeps the blocks it frees on a list per size class, so that the next allocation of
// that size takes one from the list instead of going to operator new. Every block is one of
// operator new of its class's size, so a block can always go back to operator delete: a thread's
// lists are emptied when the thread ends, and a list that is full gives the block back at once. Blocks move freely between
// threads: a block allocated by one thread and freed by another joins the second one's list.
//
// Under AddressSanitizer the blocks on the lists are poisoned, so that a use after free is still
// caught.
#pragma once

#include <cstddef>
#include <new>

// The largest size served from the lists; larger sizes go to operator new.
constexpr size_t kSmallBlockMaximum = 256;

// A block of at least size bytes, aligned for any type; throws std::bad_alloc.
void* AllocateSmallBlock(size_t size);
// Returns a block of AllocateSmallBlock with the size it was asked for.
void FreeSmallBlock(void* block, size_t size) noexcept;

// Test hooks. SmallBlocksBypass(true) sends every allocation to operator new and every release
// to operator delete until it is turned off again, so that a test that fails the n-th operator
// new reaches each allocation; SmallBlocksHeld counts the blocks the calling thread keeps.
void SmallBlocksBypass(bool bypass);
size_t SmallBlocksHeld();

// An allocator for the standard containers over the small blocks.
template <typename T>
class SmallBlockAllocator {
public:
    using value_type = T;
    SmallBlockAllocator() noexcept = default;
    template <typename U>
    SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateSmallBlock(count * sizeof(T)));
    }
    void deallocate(T* block, size_t count) noexcept { FreeSmallBlock(block, count * sizeof(T)); }

    template <typename U>
    bool operator==(const SmallBlockAllocator<U>&) const noexcept {
        return true;
    }
    template <typename U>
    bool operator!=(const SmallBlockAllocator<U>&) const noexcept {
        return false;
    }
};
