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
    static std::mutex& Lock() {
        static std::mutex mutex;
        return mutex;
    }
    static InputFileIdleList& Get() {
        static InputFileIdleList list;
        return list;
    }

    void Push(InputFile* file) {
        file->idle_ = true;
        file->idlePrevious_ = nullptr;
        file->idleNext_ = first_;
        if (first_) first_->idlePrevious_ = file;
        first_ = file;
        if (!last_) last_ = file;
        ++count_;
    }
    void Remove(InputFile* file) {
        if (!file->idle_) return;
        (file->idlePrevious_ ? file->idlePrevious_->idleNext_ : first_) = file->idleNext_;
        (file->idleNext_ ? file->idleNext_->idlePrevious_ : last_) = file->idlePrevious_;
        file->idlePrevious_ = file->idleNext_ = nullptr;
        file->idle_ = false;
        --count_;
    }
    InputFile* Last() const { return last_; }
    size_t count() const { return count_; }

    size_t open = 0;  // descriptors open, idle or read

private:
    InputFile* first_ = nullptr;
    InputFile* last_ = nullptr;
    size_t count_ = 0;
};

InputFile::~InputFile() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    CloseLocked();
}

void InputFile::CloseLocked() {
    InputFileIdleList& list = InputFileIdleList::Get();
    list.Remove(this);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
        --list.open;
    }
}

int InputFile::Acquire() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    InputFileIdleList& list = InputFileIdleList::Get();
    if (fd_ < 0) {
        for (;;) {
            fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ >= 0) break;
            if (errno == EINTR) continue;
            // Out of descriptors: those kept for later pages give way.
            if ((errno == EMFILE || errno == ENFILE) && list.Last()) {
                while (list.Last()) list.Last()->CloseLocked();
                continue;
            }
            return -1;
        }
        ++list.open;
    }
    list.Remove(this);
    ++readers_;
    return fd_;
}

void InputFile::Release() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    if (--readers_ > 0) return;
    if (pagesToCome_ <= 0) {
        CloseLocked();
        return;
    }
    InputFileIdleList& list = InputFileIdleList::Get();
    list.Push(this);
    if (list.count() > kIdleDescriptors) list.Last()->CloseLocked();
}

void InputFile::AddPage() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    ++pagesToCome_;
}

void InputFile::PageDone() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    if (--pagesToCome_ <= 0 && readers_ == 0) CloseLocked();
}

size_t InputFile::OpenDescriptors() {
    std::lock_guard<std::mutex> lock(InputFileIdleList::Lock());
    return InputFileIdleList::Get().open;
}

int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, static_cast<uint8_t*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

}  // namespace zampdf
