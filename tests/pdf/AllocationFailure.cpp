// Replaces the global allocation functions of the test program so that a test can make one
// chosen allocation fail with std::bad_alloc; unarmed, they only forward to malloc and free.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/pdf/PdfTestSupport.h"

namespace {
std::atomic<int64_t> g_countdown{0};
std::atomic<bool> g_failed{false};
}  // namespace

namespace pdftest {

void FailAllocationAt(int64_t n) {
    g_failed = false;
    g_countdown = n;
}

bool AllocationFailed() { return g_failed; }

}  // namespace pdftest

void* operator new(std::size_t size) {
    if (g_countdown.load(std::memory_order_relaxed) > 0 && g_countdown.fetch_sub(1) == 1) {
        g_failed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
