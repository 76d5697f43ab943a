// libzamramn: the host's RAM-disk I/O driver. Files live in memory under their full names
// ("mem://..."), from Create until Delete; a deleted file stays readable through the handles still
// open on it. RIOGetIOFuncs hands out the driver's I/O function table (Version 3); its handles
// are 16-bit, from 1 to 32767. Nothing is kept on disk and nothing outlives the process.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "zampdf.h"

#define ZAMRAMN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kMaxHandles = 32767;
// Files end below 2 GiB, so that every position is a non-negative signed 32-bit number.
constexpr int64_t kMaxFileSize = INT32_MAX;

struct RamFile {
    std::vector<uint8_t> bytes;
};

struct OpenFile {
    std::shared_ptr<RamFile> file;
    int64_t position = 0;
    bool canRead = false;
    bool canWrite = false;
};

struct RamDisk {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<RamFile>> files;
    std::vector<std::unique_ptr<OpenFile>> handles;  // handle h at index h - 1
    size_t firstFree = 0;                            // no free slot below this index
};

RamDisk& Disk() {
    static RamDisk* disk = new RamDisk;  // kept to the end of the process, after every static destructor
    return *disk;
}

// A free handle for the file, or a negative code.
int32_t AddHandle(RamDisk& disk, std::shared_ptr<RamFile> file, bool canRead, bool canWrite) {
    size_t index = disk.firstFree;
    while (index < disk.handles.size() && disk.handles[index]) ++index;
    disk.firstFree = index;
    if (index == disk.handles.size()) {
        if (disk.handles.size() >= static_cast<size_t>(kMaxHandles)) return ZAMPDF_ERR_SYSTEM;
        disk.handles.emplace_back();
    }
    auto open = std::make_unique<OpenFile>();
    open->file = std::move(file);
    open->canRead = canRead;
    open->canWrite = canWrite;
    disk.handles[index] = std::move(open);
    return static_cast<int32_t>(index + 1);
}

OpenFile* FindHandle(RamDisk& disk, int32_t handle) {
    if (handle < 1 || static_cast<size_t>(handle) > disk.handles.size()) return nullptr;
    return disk.handles[static_cast<size_t>(handle) - 1].get();
}

void ReleaseHandle(RamDisk& disk, int32_t handle) {
    auto index = static_cast<size_t>(handle) - 1;
    disk.handles[index].reset();
    if (index < disk.firstFree) disk.firstFree = index;
}

int32_t RamCreate(const char* name, int32_t, int32_t, int32_t, int32_t attributes) {
    try {
        if (!name || !*name) return ZAMPDF_ERR_CREATE;
        RamDisk& disk = Disk();
        std::lock_guard<std::mutex> lock(disk.mutex);
        auto it = disk.files.find(name);
        if (it != disk.files.end() && (attributes & ZAMPDF_IO_ATTR_FAIL_IF_EXISTS)) return ZAMPDF_ERR_CREATE;
        // A new file replaces an existing one; handles still open on the old one keep its bytes.
        auto file = std::make_shared<RamFile>();
        bool readOnly = (attributes & ZAMPDF_IO_ATTR_READ_ONLY) != 0;
        int32_t handle = AddHandle(disk, file, true, !readOnly);
        if (handle < 0) return handle;
        try {
            disk.files[name] = std::move(file);
        } catch (...) {
            // The name could not be stored: the handle goes back.
            ReleaseHandle(disk, handle);
            throw;
        }
        return handle;
    } catch (...) {
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t RamDelete(const char* name, int32_t) {
    try {
        if (!name) return ZAMPDF_ERR_DELETE;
        RamDisk& disk = Disk();
        std::lock_guard<std::mutex> lock(disk.mutex);
        return disk.files.erase(name) ? 0 : ZAMPDF_ERR_NOT_FOUND;
    } catch (...) {
        return ZAMPDF_ERR_DELETE;
    }
}

int32_t RamOpen(const char* name, int32_t, int32_t, const char*, int32_t flags) {
    try {
        if (!name) return ZAMPDF_ERR_OPEN;
        RamDisk& disk = Disk();
        std::lock_guard<std::mutex> lock(disk.mutex);
        auto it = disk.files.find(name);
        if (it == disk.files.end()) return ZAMPDF_ERR_OPEN;
        int32_t access = flags & 3;
        return AddHandle(disk, it->second, access != 1, access != 0);
    } catch (...) {
        return ZAMPDF_ERR_MEMORY;
    }
}

int32_t RamClose(int32_t handle) {
    if (handle == 0) return 0;
    RamDisk& disk = Disk();
    std::lock_guard<std::mutex> lock(disk.mutex);
    if (!FindHandle(disk, handle)) return ZAMPDF_ERR_INVALID_HANDLE;
    ReleaseHandle(disk, handle);
    return 0;
}

int32_t RamWrite(int32_t handle, const void* buffer, int32_t count) {
    try {
        RamDisk& disk = Disk();
        std::lock_guard<std::mutex> lock(disk.mutex);
        OpenFile* open = FindHandle(disk, handle);
        if (!open) return ZAMPDF_ERR_INVALID_HANDLE;
        if (!open->canWrite) return ZAMPDF_ERR_WRITE;
        if (count < 0 || (count > 0 && !buffer)) return ZAMPDF_ERR_RANGE;
        if (count == 0) return 0;
        if (open->position + count > kMaxFileSize) return ZAMPDF_ERR_DISK_FULL;
        auto& bytes = open->file->bytes;
        auto end = static_cast<size_t>(open->position + count);
        if (bytes.size() < end) bytes.resize(end);  // a gap left by a seek past the end reads as zeros
        std::memcpy(bytes.data() + open->position, buffer, static_cast<size_t>(count));
        open->position += count;
        return 0;
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_DISK_FULL;
    } catch (...) {
        return ZAMPDF_ERR_WRITE;
    }
}

int32_t RamRead(int32_t handle, void* buffer, int32_t count) {
    RamDisk& disk = Disk();
    std::lock_guard<std::mutex> lock(disk.mutex);
    OpenFile* open = FindHandle(disk, handle);
    if (!open) return ZAMPDF_ERR_INVALID_HANDLE;
    if (!open->canRead) return ZAMPDF_ERR_ACCESS;
    if (count < 0 || (count > 0 && !buffer)) return ZAMPDF_ERR_RANGE;
    const auto& bytes = open->file->bytes;
    int64_t available = static_cast<int64_t>(bytes.size()) - open->position;
    if (available <= 0 || count == 0) return 0;
    int32_t n = available < count ? static_cast<int32_t>(available) : count;
    std::memcpy(buffer, bytes.data() + open->position, static_cast<size_t>(n));
    open->position += n;
    return n;
}

int32_t RamSeek(int32_t handle, int32_t offset, int32_t origin) {
    RamDisk& disk = Disk();
    std::lock_guard<std::mutex> lock(disk.mutex);
    OpenFile* open = FindHandle(disk, handle);
    if (!open) return ZAMPDF_ERR_INVALID_HANDLE;
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = open->position; break;
    case 2: base = static_cast<int64_t>(open->file->bytes.size()); break;
    default: return ZAMPDF_ERR_RANGE;
    }
    int64_t position = base + offset;
    if (position < 0 || position > kMaxFileSize) return ZAMPDF_ERR_SEEK;
    open->position = position;
    return static_cast<int32_t>(position);
}

const IOFuncs kRamDiskTable = {ZAMPDF_IO_VERSION, 0,        RamCreate, RamDelete, RamOpen,
                               RamClose,          RamWrite, RamRead,   RamSeek,   {}};

}  // namespace

ZAMRAMN_API const IOFuncs* RIOGetIOFuncs(void) { return &kRamDiskTable; }
