#include "support/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zam {

void AssertionFailed(const char* expression, const char* file, int line) {
    const char* slash = std::strrchr(file, '/');
    std::fprintf(stderr, "zampdf: assertion failed: %s, file %s, line %d\n", expression,
                 slash ? slash + 1 : file, line);
    std::abort();
}

}  // namespace zam
