// A switch that makes the n-th allocation of the process through operator new throw
// std::bad_alloc, for tests of the paths that turn it into a null object or ZAMPDF_ERR_MEMORY.
#pragma once

#include <cstdint>

namespace testkit {

// The n-th operator new from now throws std::bad_alloc (n = 1: the next one), once; 0: none.
void FailAllocationAt(int64_t n);
// Whether the armed failure has happened since the last FailAllocationAt.
bool AllocationFailed();

}  // namespace testkit
