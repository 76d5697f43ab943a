// A file reached through an I/O function table, with the position and the length that the
// handle-level transfers keep track of. The document handle holds one; the I/O layer needs
// nothing else of it.
#pragma once

#include <cstdint>

#include "zampdf.h"

struct TrackedFile {
    IOFuncs ioTable;        // the I/O function table, held by value
    int32_t ioHandle;       // result of the table's Open or Create; negative while no file is open
    int32_t position;       // offset of the next transfer; -1 when not known
    int32_t fileLength;     // end of the file: its size when opened, raised by every write past it
};
