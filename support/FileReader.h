// Stored bytes at an offset of a file, whichever way the file is reached: a file of the I/O layer
// (its tracked position spares a seek to where it stands) or the document's object reader, which
// keeps a read-ahead block of its own. The readers of stream data and the cipher read through it.
#pragma once

#include <cstdint>

struct TrackedFile;

struct FileReader {
    // Exactly count bytes from offset into bytes: 0, or a negative error.
    int32_t (*readAt)(void* file, int32_t offset, uint8_t* bytes, int32_t count);
    void* file;

    int32_t read(int32_t offset, uint8_t* bytes, int32_t count) const { return readAt(file, offset, bytes, count); }
};

// A file of the I/O layer: a seek that does not reach offset is ZAMPDF_ERR_FORMAT, a read that
// fails gives the I/O layer's error.
FileReader TrackedFileReader(TrackedFile* file);
