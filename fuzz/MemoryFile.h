// One in-memory file behind a host I/O table that reads, writes and seeks: the fuzz input opened
// as "in.pdf", and what the driver appends to it. One file at a time, as each fuzz run is one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zampdf.h"

namespace memoryfile {

inline std::vector<uint8_t> g_bytes;
inline int64_t g_position = 0;
inline bool g_open = false;

inline bool IsOurName(const char* name) { return name && std::strcmp(name, "in.pdf") == 0; }

inline int32_t Create(const char* name, int32_t, int32_t, int32_t, int32_t) {
    if (!IsOurName(name) || g_open) return ZAMPDF_ERR_CREATE;
    g_bytes.clear();
    g_position = 0;
    g_open = true;
    return 1;
}
inline int32_t Delete(const char* name, int32_t) {
    if (!IsOurName(name)) return ZAMPDF_ERR_DELETE;
    g_bytes.clear();
    return 0;
}
inline int32_t Open(const char* name, int32_t, int32_t, const char*, int32_t) {
    if (!IsOurName(name) || g_open) return ZAMPDF_ERR_NOT_FOUND;
    g_position = 0;
    g_open = true;
    return 1;
}
inline int32_t Close(int32_t handle) {
    if (handle != 1 || !g_open) return ZAMPDF_ERR_CLOSE;
    g_open = false;
    return 0;
}
inline int32_t Read(int32_t, void* buffer, int32_t count) {
    if (count < 0) return ZAMPDF_ERR_READ;
    int64_t available = static_cast<int64_t>(g_bytes.size()) - g_position;
    if (available <= 0) return 0;
    int32_t n = static_cast<int32_t>(available < count ? available : count);
    std::memcpy(buffer, g_bytes.data() + g_position, static_cast<size_t>(n));
    g_position += n;
    return n;
}
inline int32_t Write(int32_t, const void* buffer, int32_t count) {
    if (count < 0 || g_position + count > (int64_t{1} << 26)) return ZAMPDF_ERR_DISK_FULL;
    const size_t end = static_cast<size_t>(g_position) + static_cast<size_t>(count);
    if (end > g_bytes.size()) g_bytes.resize(end);
    if (count) std::memcpy(g_bytes.data() + g_position, buffer, static_cast<size_t>(count));
    g_position += count;
    return count;
}
inline int32_t Seek(int32_t, int32_t offset, int32_t origin) {
    int64_t base = origin == 0 ? 0 : origin == 1 ? g_position : static_cast<int64_t>(g_bytes.size());
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return ZAMPDF_ERR_SEEK;
    g_position = target;
    return static_cast<int32_t>(target);
}

// The table over a file holding these bytes.
inline IOFuncs Table(const uint8_t* data, size_t size) {
    g_bytes.assign(data, data + size);
    g_position = 0;
    g_open = false;
    IOFuncs table{};
    table.Version = ZAMPDF_IO_VERSION;
    table.Create = Create;
    table.Delete = Delete;
    table.Open = Open;
    table.Close = Close;
    table.Write = Write;
    table.Read = Read;
    table.Seek = Seek;
    return table;
}

}  // namespace memoryfile
