// Replaces the global operator new of the test program so that a test can make one chosen
// allocation fail with std::bad_alloc. Every allocation is still made by the operator new that
// would have served it (the C++ library's, or the sanitizer's), and operator delete is not
// replaced, so allocations and releases stay matched.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "testkit/AllocationFailure.h"

namespace {

std::atomic<int64_t> g_countdown{0};
std::atomic<bool> g_failed{false};

using OperatorNew = void* (*)(std::size_t);

OperatorNew NextOperatorNew() {
    static const OperatorNew next = [] {
        const char* name = sizeof(std::size_t) == 8 ? "_Znwm" : "_Znwj";
        auto found = reinterpret_cast<OperatorNew>(dlsym(RTLD_NEXT, name));
        if (!found) {
            std::fprintf(stderr, "AllocationFailure: no operator new after the program's own\n");
            std::abort();
        }
        return found;
    }();
    return next;
}

}  // namespace

namespace testkit {

void FailAllocationAt(int64_t n) {
    g_failed = false;
    g_countdown = n;
}

bool AllocationFailed() { return g_failed; }

}  // namespace testkit

void* operator new(std::size_t size) {
    if (g_countdown.load(std::memory_order_relaxed) > 0 && g_countdown.fetch_sub(1) == 1) {
        g_failed = true;
        throw std::bad_alloc();
    }
    return NextOperatorNew()(size);
}
