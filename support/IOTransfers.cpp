// Handle-level transfers over a tracked file's I/O table, with its position and file
// length, and the search helpers over memory and over the file.
#include <cstring>

#include "support/Memory.h"
#include "support/IOLayer.h"

namespace {

// Counts of 2^31 bytes or more (negative as signed) go in pieces of this size.
constexpr int32_t kPieceSize = 32768;
constexpr int32_t kReadUntilStep = 16384;

// Positions are 32-bit: one past 2^31 - 1 cannot be told, so it becomes unknown (-1). An unknown
// position stays unknown until the next seek.
void Advance(TrackedFile* file, int32_t count) {
    if (file->position < 0) return;
    int64_t next = static_cast<int64_t>(file->position) + count;
    file->position = next > INT32_MAX ? -1 : static_cast<int32_t>(next);
}

}  // namespace

int32_t IOWriteAll(TrackedFile* file, const void* buffer, int32_t count) {
    if (count == 0) return 0;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    IOFuncs& io = file->ioTable;
    while (count < 0) {
        int32_t result = io.Write(file->ioHandle, bytes, kPieceSize);
        if (result < 0) {
            file->position = -1;
            return result;
        }
        Advance(file, kPieceSize);
        bytes += kPieceSize;
        count = static_cast<int32_t>(static_cast<uint32_t>(count) - kPieceSize);
        if (count == 0) return 0;
    }
    int32_t result = io.Write(file->ioHandle, bytes, count);
    if (result < 0) {
        file->position = -1;
    } else {
        Advance(file, count);
    }
    if (file->position > file->fileLength) file->fileLength = file->position;
    return result;
}

int32_t IOReadExact(TrackedFile* file, void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    IOFuncs& io = file->ioTable;
    while (count < 0) {
        int32_t result = io.Read(file->ioHandle, bytes, kPieceSize);
        if (result < 0) {
            file->position = -1;
            return result;
        }
        Advance(file, result);
        if (result < kPieceSize) return ZAMPDF_ERR_SHORT_READ;
        bytes += kPieceSize;
        count = static_cast<int32_t>(static_cast<uint32_t>(count) - kPieceSize);
    }
    int32_t result = io.Read(file->ioHandle, bytes, count);
    if (result < 0) {
        file->position = -1;
        return result;
    }
    // The position follows the bytes really read, so that a short read at the end of the file
    // leaves it true and a later absolute seek is not skipped by mistake.
    Advance(file, result);
    return result < count ? ZAMPDF_ERR_SHORT_READ : 0;
}

int32_t IOSeek(TrackedFile* file, int32_t offset, int32_t origin) {
    if (origin == 0 && offset == file->position) return offset;
    int32_t result = file->ioTable.Seek(file->ioHandle, offset, origin);
    file->position = result;
    return result;
}

const uint8_t* FindBytes(const uint8_t* start, int32_t length, const uint8_t* pattern, int32_t patternLength) {
    if (length <= 0 || patternLength <= 0 || !start || !pattern) return nullptr;
    const uint8_t* end = start + length;
    const uint8_t* at = start;
    while (at < end) {
        at = static_cast<const uint8_t*>(std::memchr(at, pattern[0], static_cast<size_t>(end - at)));
        if (!at) return nullptr;
        if (end - at < patternLength) return nullptr;
        if (std::memcmp(at, pattern, static_cast<size_t>(patternLength)) == 0) return at;
        ++at;
    }
    return nullptr;
}

const uint8_t* FindBytes(const uint8_t* start, int32_t length, const char* pattern) {
    return FindBytes(start, length, reinterpret_cast<const uint8_t*>(pattern), static_cast<int32_t>(std::strlen(pattern)));
}

char* FileReadUntil(TrackedFile* file, const char* pattern) {
    char* block = nullptr;
    int32_t used = 1;  // the terminating zero
    for (;;) {
        if (block && FindBytes(reinterpret_cast<const uint8_t*>(block), used, pattern)) return block;
        if (used > INT32_MAX - kReadUntilStep) return block;
        char* grown = static_cast<char*>(block ? MemRealloc(block, static_cast<size_t>(used) + kReadUntilStep, kMemZero)
                                               : MemAlloc(static_cast<size_t>(used) + kReadUntilStep, kMemZero));
        if (!grown) {
            MemFree(block);
            return nullptr;
        }
        block = grown;
        int32_t result = IOReadExact(file, block + used - 1, kReadUntilStep);
        block[used + kReadUntilStep - 1] = '\0';
        used += kReadUntilStep;
        if (result != 0) return block;
    }
}
