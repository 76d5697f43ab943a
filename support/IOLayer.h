// The stream I/O layer: the default I/O function table over local files and the RAM-disk
// driver, the handle-level transfers that track position and file length, and the search
// helpers over memory and over a tracked file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/TrackedFile.h"
#include "zampdf.h"

// A name or URL the I/O layer takes: up to 1023 characters and the terminating zero; longer ones
// are refused before any lookup.
constexpr size_t kIONameSize = 1024;

// The seven default slots, Version 3, the five unused slots null.
void IOSetDefaultFunctions(IOFuncs* table);

// Whether a table can carry a document: Version 3 or later and none of the seven slots the
// driver calls null. A host's table is copied in unchecked; this is asked before it is used.
bool IOTableUsable(const IOFuncs& table);

// The default slots themselves.
int32_t IODefaultCreate(const char* name, int32_t mode, int32_t arg3, int32_t arg4, int32_t attributes);
int32_t IODefaultDelete(const char* name, int32_t arg2);
int32_t IODefaultOpen(const char* name, int32_t arg2, int32_t arg3, const char* baseUrl, int32_t flags);
int32_t IODefaultClose(int32_t handle);
int32_t IODefaultWrite(int32_t handle, const void* buffer, int32_t count);
int32_t IODefaultRead(int32_t handle, void* buffer, int32_t count);
int32_t IODefaultSeek(int32_t handle, int32_t offset, int32_t origin);

// Cuts a local file of the default functions to length bytes: 0, ZAMPDF_ERR_NO_DRIVER for a
// handle that is not a local file (a URL, a RAM-disk file), or the system's error.
int32_t IODefaultTruncate(int32_t handle, int32_t length);
// Cuts the file to length bytes when its table is the default one: 0, ZAMPDF_ERR_NO_DRIVER when
// the table cannot (a host's own functions have no such slot), or the system's error.
int32_t IOTruncate(TrackedFile* file, int32_t length);
// The driver code for the operating system's last error, or defaultCode.
int32_t MapSystemError(int32_t defaultCode);

// Handle-level transfers through file->ioTable on file->ioHandle.
int32_t IOWriteAll(TrackedFile* file, const void* buffer, int32_t count);
int32_t IOReadExact(TrackedFile* file, void* buffer, int32_t count);
int32_t IOSeek(TrackedFile* file, int32_t offset, int32_t origin);

// First occurrence of the pattern wholly inside [start, start + length), or null.
const uint8_t* FindBytes(const uint8_t* start, int32_t length, const uint8_t* pattern, int32_t patternLength);
const uint8_t* FindBytes(const uint8_t* start, int32_t length, const char* pattern);

// Reads from the tracked position until the pattern has been read or the file ends. The block is
// zero-terminated, allocated with MemAlloc and released by the caller with MemFree; null when
// memory runs out.
char* FileReadUntil(TrackedFile* file, const char* pattern);
