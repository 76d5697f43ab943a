// Local files over POSIX calls, shaped like the system services the I/O layer expects: create or
// open with an access mask, a share mask and a disposition; read, write, seek, close, delete.
// Every call records a thread-local last system error in Windows numbering (0 after success),
// which MapSystemError reads. Share masks become advisory whole-file locks (flock): an open that
// lets others neither read nor write takes an exclusive lock, every other open a shared one, so
// an exclusive open and any other open of the same file refuse each other. Besides, every open
// with write access holds an exclusive lock of its open file description on one byte past any
// file end, so that two writable opens of one file refuse each other (last error
// kErrorLockViolation) while opens for reading, which take no such lock, go on beside them.
#pragma once

#include <cstdint>

namespace platform {

using FileHandle = int32_t;
constexpr FileHandle kInvalidFile = -1;

enum : uint32_t { kFileAccessRead = 1, kFileAccessWrite = 2 };
// What others may do while the file is open; 0 is exclusive.
enum : uint32_t { kFileShareRead = 1, kFileShareWrite = 2 };
// Read-only makes a created file read-only on disk; hidden and system have no meaning here.
enum : uint32_t { kFileAttributeReadOnly = 1, kFileAttributeHidden = 2, kFileAttributeSystem = 4 };

enum class FileDisposition {
    kCreateNew,     // fail when the file exists
    kCreateAlways,  // create, or truncate an existing file
    kOpenExisting   // fail when the file does not exist
};

// Windows numbering of the last system error.
enum : uint32_t {
    kErrorNone = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidAccess = 12,
    kErrorCurrentDirectory = 16,
    kErrorNoMoreFiles = 18,
    kErrorWriteProtect = 19,
    kErrorSeek = 25,
    kErrorNotDosDisk = 26,
    kErrorWriteFault = 29,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorSharingBufferExceeded = 36,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorDiskFull = 112,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorNegativeSeek = 131,
    kErrorFilenameExcedRange = 206,
    kErrorFileTooLarge = 223,
    kErrorMoreData = 234,
    kErrorNoAccess = 998
};

FileHandle FileOpen(const char* name, uint32_t access, uint32_t share, FileDisposition disposition,
                    uint32_t attributes);
// Reads until size bytes or the end of the file; *done is the count read (0 at the end).
bool FileRead(FileHandle file, void* buffer, uint32_t size, uint32_t* done);
// Writes all size bytes or fails; *done is the count stored before a failure.
bool FileWrite(FileHandle file, const void* buffer, uint32_t size, uint32_t* done);
// Origin 0 from the start, 1 from the current position, 2 from the end.
bool FileSeek(FileHandle file, int64_t offset, int32_t origin, int64_t* position);
// The file ends at length: bytes beyond are cut away (the position is not moved).
bool FileTruncate(FileHandle file, int64_t length);
// The handle is released even when the system reports a failure.
bool FileClose(FileHandle file);
bool FileDelete(const char* name);

uint32_t LastSystemError();
// Sets the thread's last error and clears its detail.
void SetLastSystemError(uint32_t error);
// Sets the thread's last error with its reason in words (kept up to 255 bytes), for the failures
// whose number alone cannot tell a user what went wrong (a refused redirect, a slow server).
void SetLastSystemError(uint32_t error, const char* detail);
// The reason set with the last error, or "" when none was given.
const char* LastErrorDetail();
void ClearLastErrorDetail();
uint32_t SystemErrorFromErrno(int error);

}  // namespace platform
