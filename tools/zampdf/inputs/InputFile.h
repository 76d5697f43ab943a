// An input file read by the pages that come from it, on any thread, through one descriptor: pread
// keeps no file offset, so the writer copying one page's strip and workers checking others' share
// it. The file is read, never mapped: a file cut while mapped would end the process with SIGBUS.
//
// A descriptor no page is reading stays open while pages of the file are still to come, so that a
// multi-page file is opened once; but only a few such idle descriptors are kept, the least
// recently used closed first, so that a run over thousands of files never holds more than a few
// descriptors however far the checks run ahead. A file closed that way is opened again by its
// path when a page reads it next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zampdf {

class InputFile {
public:
    explicit InputFile(std::string path) : m_path(std::move(path)) {}
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return m_path; }

    // A descriptor to pread from, open until the matching Release; -1 with errno set when the
    // file cannot be opened.
    int acquire();
    void release();

    // A page that will read the file, and the end of its reading: once no page is still to read
    // it, the descriptor is closed as soon as nobody reads.
    void addPage();
    void pageDone();

    // Idle descriptors kept open for pages still to come, over all files.
    static constexpr size_t kIdleDescriptors = 16;
    // Descriptors open now, over all files (for tests).
    static size_t openDescriptors();

private:
    friend class InputFileIdleList;
    void closeLocked();

    const std::string m_path;
    int m_fd = -1;
    int m_readers = 0;       // between Acquire and Release
    int m_pagesToCome = 0;   // pages that will still read the file
    InputFile* m_idlePrevious = nullptr;  // in the list of idle descriptors while m_idle
    InputFile* m_idleNext = nullptr;
    bool m_idle = false;
};

// Acquire and Release around a scope.
class InputFileReading {
public:
    explicit InputFileReading(InputFile& file) : m_file(file), m_fd(file.acquire()) {}
    ~InputFileReading() {
        if (m_fd >= 0) m_file.release();
    }
    InputFileReading(const InputFileReading&) = delete;
    InputFileReading& operator=(const InputFileReading&) = delete;
    int fd() const { return m_fd; }

private:
    InputFile& m_file;
    int m_fd;
};

// pread of up to `size` bytes at `offset`, again after a signal and until the bytes or the end of
// the file: the bytes read, or -1 with errno when none could be.
int64_t ReadFileAt(int fd, void* buffer, size_t size, uint64_t offset);

}  // namespace zampdf
