/*
 * Shares one descriptor per input file between threads and limits how many unused ones stay open.
 * acquire takes a file off the idle list, and the last release puts it back or closes it,
 * depending on whether pages are still to come. One mutex guards the list, the total and the
 * counters of all files, because making room for one file may close another's descriptor.
 */
#include "InputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace zampdf {

// The descriptors open but not being read, most recently used first, and the count of all open
// ones; one lock for every file (its steps are a few per page).
class InputFileIdleList {
public:
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static InputFileIdleList& get() {
        static InputFileIdleList list;
        return list;
    }

    // The caller holds the lock, and the file must not be in the list already.
    void push(InputFile* file) {
        file->m_idle = true;
        file->m_idlePrevious = nullptr;
        file->m_idleNext = m_first;
        if (m_first) m_first->m_idlePrevious = file;
        m_first = file;
        if (!m_last) m_last = file;
        ++m_count;
    }
    void remove(InputFile* file) {
        // Lets acquire and closeLocked call this without knowing whether the file is idle.
        if (!file->m_idle) return;
        (file->m_idlePrevious ? file->m_idlePrevious->m_idleNext : m_first) = file->m_idleNext;
        (file->m_idleNext ? file->m_idleNext->m_idlePrevious : m_last) = file->m_idlePrevious;
        file->m_idlePrevious = file->m_idleNext = nullptr;
        file->m_idle = false;
        --m_count;
    }
    InputFile* last() const { return m_last; }
    size_t count() const { return m_count; }

    size_t open = 0;  // descriptors open, idle or read

private:
    InputFile* m_first = nullptr;
    InputFile* m_last = nullptr;
    size_t m_count = 0;
};

InputFile::~InputFile() {
    // Needed even here: until the file is off the list, another thread's acquire or release could
    // pick it for closing.
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    closeLocked();
}

// The caller holds the lock; taking it here would deadlock, as std::mutex is not recursive.
void InputFile::closeLocked() {
    InputFileIdleList& list = InputFileIdleList::get();
    list.remove(this);
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        --list.open;
    }
}

int InputFile::acquire() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    InputFileIdleList& list = InputFileIdleList::get();
    if (m_fd < 0) {
        for (;;) {
            m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (m_fd >= 0) break;
            if (errno == EINTR) continue;
            // Out of descriptors: those kept for later pages give way.
            if ((errno == EMFILE || errno == ENFILE) && list.last()) {
                while (list.last()) list.last()->closeLocked();
                // The idle list is now empty, so a second shortage ends in the return below unless
                // the retry succeeds.
                continue;
            }
            return -1;
        }
        ++list.open;
    }
    // Off the list, the descriptor cannot be closed to make room while it is being read.
    list.remove(this);
    ++m_readers;
    return m_fd;
}

void InputFile::release() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    if (--m_readers > 0) return;
    if (m_pagesToCome <= 0) {
        closeLocked();
        return;
    }
    InputFileIdleList& list = InputFileIdleList::get();
    list.push(this);
    // The push added one, so closing one restores the limit: with 16 idle, a 17th closes the least
    // recently used, never the file just pushed.
    if (list.count() > kIdleDescriptors) list.last()->closeLocked();
}

void InputFile::addPage() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    ++m_pagesToCome;
}

void InputFile::pageDone() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    // If someone is still reading, the close is left to the last release, which finds no pages to
    // come.
    if (--m_pagesToCome <= 0 && m_readers == 0) closeLocked();
}

size_t InputFile::openDescriptors() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::lock());
    return InputFileIdleList::get().open;
}

// Fewer bytes than asked means the file ended or a later pread failed: 100 bytes asked at offset
// 50 of a 120-byte file return 70.
int64_t ReadFileAt(int fd, void* buffer, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Bytes already read take precedence over the error, so the caller must compare the result
        // with the size it asked for.
        if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

}  // namespace zampdf
