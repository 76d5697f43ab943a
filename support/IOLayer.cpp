// Placeholder until the I/O layer lands: no slots.
#include "support/IOLayer.h"

#include <cstring>

void IOSetDefaultFunctions(IOFuncs* table) {
    std::memset(table, 0, sizeof(IOFuncs));
    table->Version = ZAMPDF_IO_VERSION;
}
