// A new file written from the start through a buffer of fixed size, for the files extract writes
// one after the other: what is written collects in the buffer and goes to the file when the
// buffer is full and at the close, so that a file that fits takes a single write, and a patch of
// bytes already written (a TIFF header's directory offset) is made in the buffer when they are
// still there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/zampdf/output/SafeOutput.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// The block a buffered file writes through, left uninitialised, so that only what is written
// into it takes memory; one serves every file written in turn.
class FileBuffer {
public:
    explicit FileBuffer(size_t size) : m_bytes(new uint8_t[size]), m_size(size) {}
    uint8_t* data() { return m_bytes.get(); }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size;
};

class BufferedFile {
public:
    explicit BufferedFile(FileBuffer& buffer) : m_buffer(buffer) {}
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates the file, with the rights a new file gets; an existing one is refused unless
    // `replace` is set. A file replaced is written under another name and renamed over the old
    // one at the close: a symbolic link of that name is replaced, never written through, and
    // a regular file's rights are kept.
    Status create(const std::string& path, bool replace);
    // Appends bytes. Bytes already placed at the end of the buffer (through room()) are taken
    // where they stand.
    Status write(const void* data, size_t size);
    // Room at the end of the buffer for at least `least` bytes (the buffer is written out first
    // when it has less): *room bytes at *at, which commit() appends.
    Status room(size_t least, uint8_t** at, size_t* room);
    void commit(size_t size) { m_used += size; }
    // Replaces bytes already written, in the buffer or in the file.
    Status writeAt(uint64_t offset, const void* data, size_t size);
    // The bytes written so far, in the file and in the buffer.
    uint64_t written() const { return m_flushed + m_used; }
    Status close();
    // Gives up on the file: closes and removes it.
    void remove();
    const std::string& path() const { return m_path; }

private:
    Status flush();
    Status writeOut(const void* data, size_t size);

    FileBuffer& m_buffer;
    size_t m_used = 0;
    int m_fd = -1;
    std::string m_path;
    ReplacementFile m_replacement;
    bool m_replacing = false;
    uint64_t m_flushed = 0;
};

}  // namespace zampdf
