// Programming-error assertions: the expression, our source file and line, then abort.
// No input reaches them; they guard invariants of the code itself.
#pragma once

namespace zam {
[[noreturn]] void AssertionFailed(const char* expression, const char* file, int line);
}

#define ZAM_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::zam::AssertionFailed(#expression, __FILE__, __LINE__))
