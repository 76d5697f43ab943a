// A host I/O table over in-memory files, for tests: files by name, counted calls, and faults
// injected at the n-th Write or Read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zampdf.h"

namespace testio {

struct MemoryFile {
    std::vector<uint8_t> bytes;
};

struct Counters {
    int32_t creates = 0, deletes = 0, opens = 0, closes = 0, writes = 0, reads = 0, seeks = 0;
    int64_t bytesRead = 0, bytesWritten = 0;
};

// One process-wide store; Reset() empties it and clears the counters and faults.
void Reset();
IOFuncs Table();
std::map<std::string, MemoryFile>& Files();
Counters& Calls();
// The n-th Write (or Read) from now fails with the given code (n = 1: the next one); 0: none.
void FailWriteAt(int32_t n, int32_t code = ZAMPDF_ERR_DISK_FULL);
void FailReadAt(int32_t n, int32_t code = ZAMPDF_ERR_READ);
// Contents of a file as a string ("" when absent).
std::string Contents(const std::string& name);
void SetContents(const std::string& name, const std::string& bytes);

}  // namespace testio
