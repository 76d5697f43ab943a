// The format catalogue offered to the host (the table of pixel types and compressions the writer
// takes, the default tags of each choice) and the check that the host's tag library is recent
// enough, with the message shown when it is not.
#pragma once

#include <cstdint>

#include "zamtiffn.h"

extern const ZamFormatTable kFormatTable;

// The default tag list: a count, then (tag id, value) pairs.
constexpr int32_t kDefaultTagCount = 9;
extern const int32_t kDefaultTags[1 + 2 * kDefaultTagCount];

extern "C" int32_t TagDefaultsCallback(const int32_t* entry, int32_t unused, int32_t* out);

// 0 when the loaded tag library is at least requiredMajor.requiredMinor or tells no version;
// ZAMPDF_ERR_HOST_VERSION, after the message box, when it is older or its version text is empty.
int32_t CheckHostLibraryVersion(uint16_t requiredMajor, uint16_t requiredMinor, const char* formatName);
void ReadHostLibraryVersion();
void EnsureHostLibraryVersion();

// The version pair as read (both -1 before the first read).
void HostLibraryVersion(int32_t* major, int32_t* minor);
// Tests: forget the pair, so that the next check reads it again.
void ResetHostLibraryVersion();
