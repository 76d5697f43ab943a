#include "testkit/MemoryIO.h"

#include <algorithm>
#include <cstring>

namespace testio {
namespace {

struct OpenFile {
    std::string name;
    int64_t position = 0;
};

std::map<std::string, MemoryFile> g_files;
std::map<int32_t, OpenFile> g_open;
int32_t g_nextHandle = 1;
Counters g_counters;
int32_t g_failWrite = 0, g_failWriteCode = 0, g_failRead = 0, g_failReadCode = 0;

bool Hit(int32_t& countdown) { return countdown > 0 && --countdown == 0; }

int32_t Create(const char* name, int32_t, int32_t, int32_t, int32_t) {
    ++g_counters.creates;
    g_files[name].bytes.clear();
    g_open[g_nextHandle] = OpenFile{name, 0};
    return g_nextHandle++;
}

int32_t Delete(const char* name, int32_t) {
    ++g_counters.deletes;
    return g_files.erase(name) ? 0 : ZAMPDF_ERR_DELETE;
}

int32_t Open(const char* name, int32_t, int32_t, const char*, int32_t) {
    ++g_counters.opens;
    if (!g_files.count(name)) return ZAMPDF_ERR_OPEN;
    g_open[g_nextHandle] = OpenFile{name, 0};
    return g_nextHandle++;
}

int32_t Close(int32_t handle) {
    ++g_counters.closes;
    if (handle == 0) return 0;
    return g_open.erase(handle) ? 0 : ZAMPDF_ERR_INVALID_HANDLE;
}

int32_t Write(int32_t handle, const void* buffer, int32_t count) {
    ++g_counters.writes;
    if (Hit(g_failWrite)) return g_failWriteCode;
    auto it = g_open.find(handle);
    if (it == g_open.end() || count < 0) return ZAMPDF_ERR_INVALID_HANDLE;
    auto& bytes = g_files[it->second.name].bytes;
    size_t end = static_cast<size_t>(it->second.position) + static_cast<size_t>(count);
    if (bytes.size() < end) bytes.resize(end);
    if (count) std::memcpy(bytes.data() + it->second.position, buffer, static_cast<size_t>(count));
    it->second.position = static_cast<int64_t>(end);
    g_counters.bytesWritten += count;
    return 0;
}

int32_t Read(int32_t handle, void* buffer, int32_t count) {
    ++g_counters.reads;
    if (Hit(g_failRead)) return g_failReadCode;
    auto it = g_open.find(handle);
    if (it == g_open.end() || count < 0) return ZAMPDF_ERR_INVALID_HANDLE;
    auto& bytes = g_files[it->second.name].bytes;
    int64_t available = std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - it->second.position);
    int32_t n = static_cast<int32_t>(std::min<int64_t>(available, count));
    if (n) std::memcpy(buffer, bytes.data() + it->second.position, static_cast<size_t>(n));
    it->second.position += n;
    g_counters.bytesRead += n;
    return n;
}

int32_t Seek(int32_t handle, int32_t offset, int32_t origin) {
    ++g_counters.seeks;
    auto it = g_open.find(handle);
    if (it == g_open.end()) return ZAMPDF_ERR_INVALID_HANDLE;
    int64_t base = origin == 0 ? 0 : origin == 1 ? it->second.position
                                                 : static_cast<int64_t>(g_files[it->second.name].bytes.size());
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return ZAMPDF_ERR_SEEK;
    it->second.position = target;
    return static_cast<int32_t>(target);
}

}  // namespace

void Reset() {
    g_files.clear();
    g_open.clear();
    g_nextHandle = 1;
    g_counters = Counters();
    g_failWrite = g_failRead = 0;
}

IOFuncs Table() {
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

std::map<std::string, MemoryFile>& Files() { return g_files; }
Counters& Calls() { return g_counters; }

void FailWriteAt(int32_t n, int32_t code) {
    g_failWrite = n;
    g_failWriteCode = code;
}

void FailReadAt(int32_t n, int32_t code) {
    g_failRead = n;
    g_failReadCode = code;
}

std::string Contents(const std::string& name) {
    auto it = g_files.find(name);
    return it == g_files.end() ? std::string() : std::string(it->second.bytes.begin(), it->second.bytes.end());
}

void SetContents(const std::string& name, const std::string& bytes) {
    g_files[name].bytes.assign(bytes.begin(), bytes.end());
}

}  // namespace testio
