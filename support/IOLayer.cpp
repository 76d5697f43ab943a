// The default I/O function table: local files through the operating-system layer, and names that
// belong to I/O driver libraries loaded at run time (the RAM disk behind "mem://").
#include "support/IOLayer.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/Memory.h"
#include "platform/Files.h"
#include "platform/Module.h"
#include "support/UrlSource.h"

namespace {

// Open records at most; handles are 1 to this.
constexpr int32_t kMaxRecords = 1 << 20;

using GetIOFuncsFn = const IOFuncs* (*)();

// A name prefix that belongs to an I/O driver library, loaded on first use and kept for the life
// of the process; a failed load is remembered and never tried again.
struct IODriverEntry {
    const char* prefix;
    const char* libraryName;
    int32_t loadFailed;
    platform::ModuleHandle module;
    const IOFuncs* driverTable;
};

IODriverEntry g_drivers[] = {{"mem://", "zamramn", 0, nullptr, nullptr}, {nullptr, nullptr, 0, nullptr, nullptr}};

// One open file of the default functions.
struct IOFile {
    IODriverEntry* driverEntry;  // set when the file belongs to a driver library
    int16_t driverHandle;        // that driver's own handle, 1 or more
    platform::FileHandle file;   // the local file
    UrlState urlState;           // a URL record when its url handle is set
    int32_t reopenBeforeWrite;   // opened for reading only although write access was asked for
    uint32_t requestedAccess;
    uint32_t shareMode;
    char name[kIONameSize];        // the name as opened, to reopen the file for writing
};

// Guards the record table and the driver rows. Records themselves belong to the one thread that
// uses their file.
std::mutex g_mutex;
IOFile** g_records = nullptr;
int32_t g_recordCapacity = 0;
int32_t g_recordCount = 0;

// A zero-filled record in a free slot of the table; its handle (1 or more), or 0 when memory or
// slots run out, with the last system error telling which.
int32_t AllocateRecord(IOFile** out) {
    platform::SetLastSystemError(platform::kErrorNone);
    auto* record = static_cast<IOFile*>(MemAlloc(sizeof(IOFile), kMemZero));
    if (!record) return 0;
    record->file = platform::kInvalidFile;
    std::lock_guard<std::mutex> lock(g_mutex);
    int32_t index = 0;
    while (index < g_recordCapacity && g_records[index]) ++index;
    if (index == g_recordCapacity) {
        if (g_recordCapacity >= kMaxRecords) {
            MemFree(record);
            platform::SetLastSystemError(platform::kErrorTooManyOpenFiles);
            return 0;
        }
        // The table is process-wide and outlives every document, so it is not a working buffer
        // of the memory service.
        int32_t capacity = g_recordCapacity ? g_recordCapacity * 2 : 16;
        auto* grown = static_cast<IOFile**>(std::realloc(g_records, sizeof(IOFile*) * static_cast<size_t>(capacity)));
        if (!grown) {
            MemFree(record);
            return 0;
        }
        std::memset(grown + g_recordCapacity, 0, sizeof(IOFile*) * static_cast<size_t>(capacity - g_recordCapacity));
        g_records = grown;
        g_recordCapacity = capacity;
    }
    g_records[index] = record;
    ++g_recordCount;
    *out = record;
    return index + 1;
}

IOFile* FindRecord(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (handle < 1 || handle > g_recordCapacity) return nullptr;
    return g_records[handle - 1];
}

void FreeRecord(int32_t handle) {
    IOFile* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (handle < 1 || handle > g_recordCapacity) return;
        record = g_records[handle - 1];
        if (!record) return;
        g_records[handle - 1] = nullptr;
        // With no file open the table goes too, so that unloading the driver leaves nothing.
        if (--g_recordCount == 0) {
            std::free(g_records);
            g_records = nullptr;
            g_recordCapacity = 0;
        }
    }
    ReleaseUrl(&record->urlState);
    MemFree(record);
}

// The name copied into a buffer of kIONameSize bytes; false for a null name or one of 1024
// characters or more, which the caller refuses.
bool CopyIoName(const char* name, char* buffer) {
    if (!name) return false;
    size_t length = strnlen(name, kIONameSize);
    if (length >= kIONameSize) return false;
    std::memcpy(buffer, name, length + 1);
    return true;
}

// After the first ':' every '\' of the run of '/' and '\' that follows becomes '/', so that
// "mem:\\name" is looked up as "mem://name".
void NormaliseName(char* name) {
    char* colon = std::strchr(name, ':');
    if (!colon) return;
    for (char* at = colon + 1; *at == '/' || *at == '\\'; ++at) {
        if (*at == '\\') *at = '/';
    }
}

bool PrepareName(const char* name, char* buffer) {
    if (!CopyIoName(name, buffer)) return false;
    NormaliseName(buffer);
    return true;
}

void LoadDriver(IODriverEntry* entry) {
    if (!entry->module && !entry->loadFailed) {
        entry->module = platform::ModuleLoad(entry->libraryName);
        if (!entry->module) entry->loadFailed = 1;
    }
    if (entry->module && !entry->driverTable) {
        auto getTable = reinterpret_cast<GetIOFuncsFn>(platform::ModuleExport(entry->module, "RIOGetIOFuncs"));
        const IOFuncs* table = getTable ? getTable() : nullptr;
        if (table && table->Version < ZAMPDF_IO_VERSION) {
            platform::ModuleRelease(entry->module);
            entry->module = nullptr;
            entry->loadFailed = 1;
        } else {
            entry->driverTable = table;
        }
    }
}

// The driver row whose prefix starts the prepared name (case matters), its library loaded when
// possible; null for a name of no driver. *table is the driver's table, or null when the library
// is unavailable.
IODriverEntry* FindDriver(const char* name, const IOFuncs** table) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (IODriverEntry* entry = g_drivers; entry->prefix; ++entry) {
        if (std::strncmp(name, entry->prefix, std::strlen(entry->prefix)) != 0) continue;
        LoadDriver(entry);
        *table = entry->driverTable;
        return entry;
    }
    *table = nullptr;
    return nullptr;
}

// The result for a driver library, or one of its operations, that is not there.
int32_t DriverUnavailable(int32_t defaultCode) {
    platform::SetLastSystemError(platform::kErrorModNotFound);
    return MapSystemError(defaultCode);
}

int32_t BadHandle(int32_t defaultCode) {
    platform::SetLastSystemError(platform::kErrorInvalidHandle);
    return MapSystemError(defaultCode);
}

int32_t BadParameter(int32_t defaultCode) {
    platform::SetLastSystemError(platform::kErrorInvalidParameter);
    return MapSystemError(defaultCode);
}

// Open flags: bits 0-1 the access, bits 4-7 what others may do.
uint32_t AccessFromFlags(int32_t flags) {
    switch (flags & 3) {
    case 0: return platform::kFileAccessRead;
    case 1: return platform::kFileAccessWrite;
    default: return platform::kFileAccessRead | platform::kFileAccessWrite;
    }
}

uint32_t ShareFromFlags(int32_t flags) {
    switch (flags & 0xF0) {
    case ZAMPDF_IO_SHARE_EXCLUSIVE: return 0;
    case ZAMPDF_IO_SHARE_READ: return platform::kFileShareRead;
    case ZAMPDF_IO_SHARE_WRITE: return platform::kFileShareWrite;
    default: return platform::kFileShareRead | platform::kFileShareWrite;
    }
}

// A file opened for reading only although write access was asked for is opened again with that
// access, at the position it had. 0 when the file can now be written; otherwise the error, with
// the file left open for reading at its position when only read access could be had.
int32_t ReopenForWriting(IOFile* record) {
    int64_t position = 0;
    if (!platform::FileSeek(record->file, 0, 1, &position)) return MapSystemError(ZAMPDF_ERR_SEEK);
    bool closed = platform::FileClose(record->file);
    record->file = platform::kInvalidFile;
    if (!closed) return MapSystemError(ZAMPDF_ERR_CLOSE);
    record->file = platform::FileOpen(record->name, record->requestedAccess, record->shareMode,
                                      platform::FileDisposition::kOpenExisting, 0);
    if (record->file == platform::kInvalidFile) {
        record->requestedAccess = platform::kFileAccessRead;
        record->file = platform::FileOpen(record->name, platform::kFileAccessRead, record->shareMode,
                                          platform::FileDisposition::kOpenExisting, 0);
        if (record->file == platform::kInvalidFile) return MapSystemError(ZAMPDF_ERR_OPEN);
    }
    if (!platform::FileSeek(record->file, position, 0, nullptr)) return MapSystemError(ZAMPDF_ERR_SEEK);
    if (!(record->requestedAccess & platform::kFileAccessWrite)) return ZAMPDF_ERR_WRITE;
    return 0;
}

}  // namespace

bool IOTableUsable(const IOFuncs& table) {
    return table.Version >= ZAMPDF_IO_VERSION && table.Create && table.Delete && table.Open && table.Close &&
           table.Write && table.Read && table.Seek;
}

void IOSetDefaultFunctions(IOFuncs* table) {
    std::memset(table, 0, sizeof(IOFuncs));
    table->Version = ZAMPDF_IO_VERSION;
    table->Create = IODefaultCreate;
    table->Delete = IODefaultDelete;
    table->Open = IODefaultOpen;
    table->Close = IODefaultClose;
    table->Write = IODefaultWrite;
    table->Read = IODefaultRead;
    table->Seek = IODefaultSeek;
}

int32_t MapSystemError(int32_t defaultCode) {
    switch (platform::LastSystemError()) {
    case 1:    // ERROR_INVALID_FUNCTION
    case 87:   // ERROR_INVALID_PARAMETER
        return ZAMPDF_ERR_RANGE;
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
    case 18:   // ERROR_NO_MORE_FILES
        return ZAMPDF_ERR_NOT_FOUND;
    case 5:    // ERROR_ACCESS_DENIED
    case 12:   // ERROR_INVALID_ACCESS
        return ZAMPDF_ERR_ACCESS;
    case 6:    // ERROR_INVALID_HANDLE
        return ZAMPDF_ERR_INVALID_HANDLE;
    case 4:    // ERROR_TOO_MANY_OPEN_FILES
    case 8:    // ERROR_NOT_ENOUGH_MEMORY
    case 16:   // ERROR_CURRENT_DIRECTORY
    case 26:   // ERROR_NOT_DOS_DISK
    case 109:  // ERROR_BROKEN_PIPE
    case 206:  // ERROR_FILENAME_EXCED_RANGE
    case 234:  // ERROR_MORE_DATA
        return ZAMPDF_ERR_SYSTEM;
    case 33:   // ERROR_LOCK_VIOLATION
        return ZAMPDF_ERR_LOCK;
    case 36:   // ERROR_SHARING_BUFFER_EXCEEDED
        return ZAMPDF_ERR_SHARING;
    default:
        return defaultCode;
    }
}

int32_t IODefaultCreate(const char* name, int32_t mode, int32_t arg3, int32_t arg4, int32_t attributes) {
    IOFile* record = nullptr;
    int32_t handle = AllocateRecord(&record);
    if (handle == 0) return MapSystemError(ZAMPDF_ERR_MEMORY);
    if (!PrepareName(name, record->name)) {
        FreeRecord(handle);
        return ZAMPDF_ERR_CREATE;
    }
    const IOFuncs* driver = nullptr;
    if (IODriverEntry* entry = FindDriver(record->name, &driver)) {
        if (!driver || !driver->Create) {
            FreeRecord(handle);
            return DriverUnavailable(ZAMPDF_ERR_CREATE);
        }
        platform::SetLastSystemError(platform::kErrorNone);
        auto driverHandle = static_cast<int16_t>(driver->Create(record->name, mode, arg3, arg4, attributes));
        if (driverHandle < 1) {
            FreeRecord(handle);
            return MapSystemError(ZAMPDF_ERR_CREATE);
        }
        record->driverEntry = entry;
        record->driverHandle = driverHandle;
        return handle;
    }
    bool readOnly = (attributes & ZAMPDF_IO_ATTR_READ_ONLY) != 0;
    record->requestedAccess = readOnly ? platform::kFileAccessRead : platform::kFileAccessRead | platform::kFileAccessWrite;
    record->shareMode = platform::kFileShareRead | platform::kFileShareWrite;
    auto disposition = (attributes & ZAMPDF_IO_ATTR_FAIL_IF_EXISTS) ? platform::FileDisposition::kCreateNew
                                                                     : platform::FileDisposition::kCreateAlways;
    uint32_t fileAttributes = static_cast<uint32_t>(attributes) & (platform::kFileAttributeReadOnly |
                                                                   platform::kFileAttributeHidden |
                                                                   platform::kFileAttributeSystem);
    record->file = platform::FileOpen(record->name, record->requestedAccess, record->shareMode, disposition, fileAttributes);
    if (record->file == platform::kInvalidFile) {
        // A file that another writer holds is neither truncated nor created again.
        const bool busy = platform::LastSystemError() == platform::kErrorLockViolation;
        FreeRecord(handle);
        return busy ? ZAMPDF_ERR_BUSY : MapSystemError(ZAMPDF_ERR_CREATE);
    }
    return handle;
}

int32_t IODefaultDelete(const char* name, int32_t arg2) {
    char prepared[kIONameSize];
    if (!PrepareName(name, prepared)) return ZAMPDF_ERR_DELETE;
    const IOFuncs* driver = nullptr;
    if (FindDriver(prepared, &driver)) {
        if (!driver || !driver->Delete) return DriverUnavailable(ZAMPDF_ERR_NO_DRIVER);
        return driver->Delete(prepared, arg2);
    }
    if (!platform::FileDelete(prepared)) return MapSystemError(ZAMPDF_ERR_DELETE);
    return 0;
}

int32_t IODefaultOpen(const char* name, int32_t arg2, int32_t arg3, const char* baseUrl, int32_t flags) {
    uint32_t access = AccessFromFlags(flags);
    uint32_t share = ShareFromFlags(flags);
    IOFile* record = nullptr;
    int32_t handle = AllocateRecord(&record);
    if (handle == 0) return MapSystemError(ZAMPDF_ERR_MEMORY);
    record->requestedAccess = access;
    record->shareMode = share;
    char given[kIONameSize];
    char prepared[kIONameSize];
    if (!CopyIoName(name, given)) {
        FreeRecord(handle);
        return ZAMPDF_ERR_OPEN;
    }
    std::memcpy(prepared, given, std::strlen(given) + 1);
    NormaliseName(prepared);

    const IOFuncs* driver = nullptr;
    if (IODriverEntry* entry = FindDriver(prepared, &driver)) {
        int16_t driverHandle = 0;
        if (driver && driver->Open) driverHandle = static_cast<int16_t>(driver->Open(prepared, arg2, arg3, baseUrl, flags));
        if (driverHandle < 1) {
            FreeRecord(handle);
            return ZAMPDF_ERR_OPEN;
        }
        record->driverEntry = entry;
        record->driverHandle = driverHandle;
        std::memcpy(record->name, given, std::strlen(given) + 1);
        return handle;
    }

    // A URL, alone or combined with the base URL, is opened through the URL layer; a name that
    // cannot be opened as a URL is tried as a local file, where it is not found.
    bool combined = UrlPrepare(&record->urlState, baseUrl, prepared, given, sizeof(given));
    if (IsUrlName(given) && OpenUrl(&record->urlState, given)) {
        std::memcpy(record->name, given, std::strlen(given) + 1);
        return handle;
    }
    // The local name is the normalised one, so that Create, Open and Delete of one name reach
    // one file where '\' is no path separator.
    if (combined) {
        std::memcpy(prepared, given, std::strlen(given) + 1);
        NormaliseName(prepared);
    }
    const char* path = prepared;
    if (strncasecmp(path, "file://", 7) == 0) path += 7;
    std::memcpy(record->name, path, std::strlen(path) + 1);
    // A file to be written is opened with write access at once, so that its writer lock is held
    // before its first byte is read and until it is closed, on this one open file. A file that
    // refuses write access (read-only on disk, on a read-only file system) is opened for reading
    // and its first write tries again; one that another writer holds is busy.
    if (access & platform::kFileAccessWrite) {
        record->file = platform::FileOpen(record->name, access, share, platform::FileDisposition::kOpenExisting, 0);
        if (record->file == platform::kInvalidFile && platform::LastSystemError() == platform::kErrorLockViolation) {
            FreeRecord(handle);
            return ZAMPDF_ERR_BUSY;
        }
        if (record->file != platform::kInvalidFile) return handle;
    }
    record->file = platform::FileOpen(record->name, platform::kFileAccessRead, share,
                                      platform::FileDisposition::kOpenExisting, 0);
    if (record->file == platform::kInvalidFile) {
        FreeRecord(handle);
        return ZAMPDF_ERR_OPEN;
    }
    record->reopenBeforeWrite = (access & platform::kFileAccessWrite) ? 1 : 0;
    return handle;
}

int32_t IODefaultClose(int32_t handle) {
    if (handle == 0) return 0;
    IOFile* record = FindRecord(handle);
    if (!record) return BadHandle(ZAMPDF_ERR_CLOSE);
    if (record->driverEntry) {
        const IOFuncs* driver = record->driverEntry->driverTable;
        int32_t result = driver && driver->Close ? driver->Close(record->driverHandle) : DriverUnavailable(ZAMPDF_ERR_NO_DRIVER);
        // A driver without Close could never release the record: it goes either way.
        FreeRecord(handle);
        return result;
    }
    if (!record->urlState.url && record->file != platform::kInvalidFile) {
        bool closed = platform::FileClose(record->file);
        // The system releases the descriptor even when it reports a failure, so the record must
        // never close it again: a later Close frees the record.
        record->file = platform::kInvalidFile;
        if (!closed) return MapSystemError(ZAMPDF_ERR_CLOSE);
    }
    FreeRecord(handle);
    return 0;
}

int32_t IODefaultWrite(int32_t handle, const void* buffer, int32_t count) {
    IOFile* record = FindRecord(handle);
    if (!record) return BadHandle(ZAMPDF_ERR_WRITE);
    if (record->driverEntry) {
        const IOFuncs* driver = record->driverEntry->driverTable;
        if (!driver || !driver->Write) return DriverUnavailable(ZAMPDF_ERR_NO_DRIVER);
        return driver->Write(record->driverHandle, buffer, count);
    }
    if (record->urlState.url) return ZAMPDF_ERR_ACCESS;  // URL sources are read-only
    if (count < 0) return BadParameter(ZAMPDF_ERR_WRITE);
    if (record->reopenBeforeWrite) {
        int32_t result = ReopenForWriting(record);
        if (result < 0) return result;
    }
    uint32_t written = 0;
    if (!platform::FileWrite(record->file, buffer, static_cast<uint32_t>(count), &written)) {
        if (platform::LastSystemError() == platform::kErrorDiskFull) return ZAMPDF_ERR_DISK_FULL;
        return MapSystemError(ZAMPDF_ERR_WRITE);
    }
    if (written < static_cast<uint32_t>(count)) return ZAMPDF_ERR_DISK_FULL;
    record->reopenBeforeWrite = 0;
    return 0;
}

int32_t IODefaultTruncate(int32_t handle, int32_t length) {
    IOFile* record = FindRecord(handle);
    if (!record) return BadHandle(ZAMPDF_ERR_WRITE);
    if (record->driverEntry || record->urlState.url) return ZAMPDF_ERR_NO_DRIVER;
    if (length < 0) return BadParameter(ZAMPDF_ERR_WRITE);
    // A file opened for reading until its first write is opened for writing first, as by Write.
    if (record->reopenBeforeWrite) {
        int32_t result = ReopenForWriting(record);
        if (result < 0) return result;
        record->reopenBeforeWrite = 0;
    }
    if (!platform::FileTruncate(record->file, length)) return MapSystemError(ZAMPDF_ERR_WRITE);
    return 0;
}

int32_t IOTruncate(TrackedFile* file, int32_t length) {
    if (file->ioTable.Write != IODefaultWrite || file->ioTable.Seek != IODefaultSeek) return ZAMPDF_ERR_NO_DRIVER;
    int32_t result = IODefaultTruncate(file->ioHandle, length);
    if (result == 0 && file->fileLength > length) file->fileLength = length;
    return result;
}

int32_t IODefaultRead(int32_t handle, void* buffer, int32_t count) {
    IOFile* record = FindRecord(handle);
    if (!record) return BadHandle(ZAMPDF_ERR_READ);
    if (record->driverEntry) {
        const IOFuncs* driver = record->driverEntry->driverTable;
        if (!driver || !driver->Read) return DriverUnavailable(ZAMPDF_ERR_NO_DRIVER);
        return driver->Read(record->driverHandle, buffer, count);
    }
    if (record->urlState.url) return ReadUrl(&record->urlState, buffer, count);
    if (count < 0) return BadParameter(ZAMPDF_ERR_READ);
    uint32_t done = 0;
    if (!platform::FileRead(record->file, buffer, static_cast<uint32_t>(count), &done)) return MapSystemError(ZAMPDF_ERR_READ);
    return static_cast<int32_t>(done);
}

int32_t IODefaultSeek(int32_t handle, int32_t offset, int32_t origin) {
    IOFile* record = FindRecord(handle);
    if (!record) return BadHandle(ZAMPDF_ERR_SEEK);
    if (record->driverEntry) {
        const IOFuncs* driver = record->driverEntry->driverTable;
        if (!driver || !driver->Seek) return DriverUnavailable(ZAMPDF_ERR_NO_DRIVER);
        return driver->Seek(record->driverHandle, offset, origin);
    }
    if (record->urlState.url) return SeekUrl(&record->urlState, record->name, offset, origin);
    // A relative seek can land at 2 GiB or beyond, which a 32-bit result cannot express; the file
    // then stays where it was.
    int64_t previous = 0;
    if (origin != 0 && !platform::FileSeek(record->file, 0, 1, &previous)) return MapSystemError(ZAMPDF_ERR_SEEK);
    int64_t position = 0;
    if (!platform::FileSeek(record->file, offset, origin, &position)) return MapSystemError(ZAMPDF_ERR_SEEK);
    if (position > INT32_MAX) {
        platform::FileSeek(record->file, previous, 0, nullptr);
        platform::SetLastSystemError(platform::kErrorSeek);
        return MapSystemError(ZAMPDF_ERR_SEEK);
    }
    return static_cast<int32_t>(position);
}
