#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

thread_local uint32_t t_lastError = kErrorNone;
thread_local char t_lastDetail[256] = "";

// Transfers go to the system in pieces well below its own per-call limit.
constexpr uint32_t kTransferPiece = 1u << 30;

// The byte that the writer lock covers: the last one a file offset can name, far past the end of
// any file, so that the lock never stands in the way of a byte-range lock of the data.
constexpr off_t kWriterLockByte = INT64_MAX - 1;

void SetFromErrno(int error) { t_lastError = SystemErrorFromErrno(error); }

// A read or write on a descriptor opened without that access fails with EBADF; the system's
// answer for that case is "access denied", not "invalid handle".
void SetFromTransferErrno(FileHandle file, int error) {
    if (error == EBADF && fcntl(file, F_GETFD) != -1) {
        t_lastError = kErrorAccessDenied;
        return;
    }
    SetFromErrno(error);
}

int CloseDescriptor(int fd) {
    // Linux releases the descriptor even when close reports EINTR; retrying could close another
    // file that took the same number meanwhile.
    int result = close(fd);
    return result != 0 && errno == EINTR ? 0 : result;
}

// False only when another open file holds the writer lock; a file system or kernel without
// open-file-description locks (EINVAL, ENOLCK) leaves the handle without it, as with flock.
bool TakeWriterLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kWriterLockByte;
    lock.l_len = 1;
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

uint32_t SystemErrorFromErrno(int error) {
    switch (error) {
    case 0: return kErrorNone;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EINVAL: return kErrorInvalidParameter;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EROFS: return kErrorWriteProtect;
    case EEXIST: return kErrorFileExists;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case ENOLCK: return kErrorSharingBufferExceeded;
    case EPIPE: return kErrorBrokenPipe;
    case ESPIPE: return kErrorSeek;
    case EFBIG: return kErrorFileTooLarge;
    case EFAULT: return kErrorNoAccess;
    default: return kErrorGenFailure;
    }
}

uint32_t LastSystemError() { return t_lastError; }

void SetLastSystemError(uint32_t error) {
    t_lastError = error;
    t_lastDetail[0] = '\0';
}

void SetLastSystemError(uint32_t error, const char* detail) {
    t_lastError = error;
    std::snprintf(t_lastDetail, sizeof t_lastDetail, "%s", detail ? detail : "");
}

const char* LastErrorDetail() { return t_lastDetail; }

void ClearLastErrorDetail() { t_lastDetail[0] = '\0'; }

FileHandle FileOpen(const char* name, uint32_t access, uint32_t share, FileDisposition disposition,
                    uint32_t attributes) {
    if (!name) {
        t_lastError = kErrorInvalidParameter;
        return kInvalidFile;
    }
    if (!*name) {
        t_lastError = kErrorPathNotFound;
        return kInvalidFile;
    }
    bool canRead = (access & kFileAccessRead) != 0;
    bool canWrite = (access & kFileAccessWrite) != 0;
    // O_NONBLOCK keeps the open of a FIFO from waiting for its other end; it is cleared again below.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    flags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (disposition == FileDisposition::kCreateNew) flags |= O_CREAT | O_EXCL;
    if (disposition == FileDisposition::kCreateAlways) flags |= O_CREAT;
    // A writable handle truncates only once its lock is held, so that a create refused by an
    // exclusive open leaves that file intact; a read-only handle cannot truncate afterwards.
    bool truncateAfterLock = disposition == FileDisposition::kCreateAlways && canWrite;
    if (disposition == FileDisposition::kCreateAlways && !canWrite) flags |= O_TRUNC;
    mode_t mode = (attributes & kFileAttributeReadOnly) ? 0444 : 0666;

    int fd;
    do {
        fd = open(name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetFromErrno(errno);
        return kInvalidFile;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        int error = errno;
        CloseDescriptor(fd);
        SetFromErrno(error);
        return kInvalidFile;
    }
    if (S_ISDIR(status.st_mode)) {
        CloseDescriptor(fd);
        t_lastError = kErrorAccessDenied;
        return kInvalidFile;
    }
    int statusFlags = fcntl(fd, F_GETFL);
    if (statusFlags != -1) fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK);

    bool exclusive = (share & (kFileShareRead | kFileShareWrite)) == 0;
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        CloseDescriptor(fd);
        t_lastError = kErrorSharingViolation;
        return kInvalidFile;
    }
    // Any other lock failure means the file system keeps no locks: the open goes on without.

    // Writers exclude each other, readers never wait for them: a handle with write access holds
    // a write lock of its open file description on one byte no file reaches, for as long as it
    // is open. Readers take no such lock. The lock belongs to the open file description, so a
    // second writable open of the file is refused in this process too.
    if (canWrite && !TakeWriterLock(fd)) {
        CloseDescriptor(fd);
        t_lastError = kErrorLockViolation;
        return kInvalidFile;
    }

    // A file that is already empty is not truncated: on ext4 a truncate to zero marks the file
    // for writeback of all its data at its close (the replace-by-truncate heuristic), which a new
    // file being written has no use for.
    struct stat locked {};
    const bool empty = fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) && locked.st_size == 0;
    if (truncateAfterLock && S_ISREG(status.st_mode) && !empty && ftruncate(fd, 0) != 0) {
        int error = errno;
        CloseDescriptor(fd);
        SetFromErrno(error);
        return kInvalidFile;
    }
    t_lastError = kErrorNone;
    return fd;
}

// A read or write needs an open file and, for any bytes, a buffer; the last error says which
// one was missing.
static bool TransferArgumentsValid(FileHandle file, const void* buffer, uint32_t size) {
    if (file < 0) {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    if (size > 0 && !buffer) {
        t_lastError = kErrorNoAccess;
        return false;
    }
    return true;
}

bool FileRead(FileHandle file, void* buffer, uint32_t size, uint32_t* done) {
    if (done) *done = 0;
    if (!TransferArgumentsValid(file, buffer, size)) return false;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < size) {
        uint32_t piece = std::min(size - total, kTransferPiece);
        ssize_t count = read(file, bytes + total, piece);
        if (count < 0) {
            if (errno == EINTR) continue;
            if (total > 0) break;  // the bytes already read are delivered; the error comes again
            SetFromTransferErrno(file, errno);
            return false;
        }
        total += static_cast<uint32_t>(count);
        // A short piece is the end of a file, or all that a pipe or device has for now.
        if (static_cast<uint32_t>(count) < piece) break;
    }
    if (done) *done = total;
    t_lastError = kErrorNone;
    return true;
}

bool FileWrite(FileHandle file, const void* buffer, uint32_t size, uint32_t* done) {
    if (done) *done = 0;
    if (!TransferArgumentsValid(file, buffer, size)) return false;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t total = 0;
    while (total < size) {
        uint32_t piece = std::min(size - total, kTransferPiece);
        ssize_t count = write(file, bytes + total, piece);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count < 0) {
                SetFromTransferErrno(file, errno);
            } else {
                t_lastError = kErrorDiskFull;
            }
            if (done) *done = total;
            return false;
        }
        total += static_cast<uint32_t>(count);
    }
    if (done) *done = total;
    t_lastError = kErrorNone;
    return true;
}

bool FileSeek(FileHandle file, int64_t offset, int32_t origin, int64_t* position) {
    if (file < 0) {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0) {
        t_lastError = kErrorInvalidParameter;
        return false;
    }
    off_t result = lseek(file, static_cast<off_t>(offset), whence);
    if (result < 0) {
        // With a valid origin, EINVAL means the position would fall before the start.
        t_lastError = errno == EINVAL ? kErrorNegativeSeek : SystemErrorFromErrno(errno);
        return false;
    }
    if (position) *position = static_cast<int64_t>(result);
    t_lastError = kErrorNone;
    return true;
}

bool FileTruncate(FileHandle file, int64_t length) {
    if (file < 0) {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    if (length < 0) {
        t_lastError = kErrorInvalidParameter;
        return false;
    }
    if (ftruncate(file, static_cast<off_t>(length)) != 0) {
        t_lastError = SystemErrorFromErrno(errno);
        return false;
    }
    t_lastError = kErrorNone;
    return true;
}

bool FileClose(FileHandle file) {
    if (file < 0) {
        t_lastError = kErrorInvalidHandle;
        return false;
    }
    if (CloseDescriptor(file) != 0) {
        SetFromErrno(errno);
        return false;
    }
    t_lastError = kErrorNone;
    return true;
}

bool FileDelete(const char* name) {
    if (!name) {
        t_lastError = kErrorInvalidParameter;
        return false;
    }
    if (!*name) {
        t_lastError = kErrorPathNotFound;
        return false;
    }
    if (unlink(name) != 0) {
        SetFromErrno(errno == EISDIR ? EACCES : errno);
        return false;
    }
    t_lastError = kErrorNone;
    return true;
}

}  // namespace platform
