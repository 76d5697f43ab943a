// The fuzz input as the document's file: a host I/O table whose Read and Seek work on one range
// of bytes. One range at a time, as each fuzz run is one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zampdf.h"

namespace bytefile {

inline const uint8_t* g_bytes = nullptr;
inline size_t g_size = 0;
inline int64_t g_position = 0;

inline int32_t Read(int32_t, void* buffer, int32_t count) {
    if (count < 0) return ZAMPDF_ERR_READ;
    int64_t available = static_cast<int64_t>(g_size) - g_position;
    if (available <= 0) return 0;
    int32_t n = static_cast<int32_t>(available < count ? available : count);
    std::memcpy(buffer, g_bytes + g_position, static_cast<size_t>(n));
    g_position += n;
    return n;
}

inline int32_t Seek(int32_t, int32_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? g_position : static_cast<int64_t>(g_size);
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return ZAMPDF_ERR_SEEK;
    g_position = target;
    return static_cast<int32_t>(target);
}

// The table over bytes [data, data + size), positioned at its start.
inline IOFuncs Table(const uint8_t* data, size_t size) {
    g_bytes = data;
    g_size = size;
    g_position = 0;
    IOFuncs table{};
    table.Version = ZAMPDF_IO_VERSION;
    table.Read = Read;
    table.Seek = Seek;
    return table;
}

}  // namespace bytefile
