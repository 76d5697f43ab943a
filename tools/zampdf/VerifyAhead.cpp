#include "VerifyAhead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <utility>

namespace zampdf {

unsigned CheckThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp(cores, 1, 8));
}

VerifyAhead::VerifyAhead(PageList& pages, size_t count, unsigned threads, std::vector<bool> skipped)
    : pages_(pages),
      count_(std::min(count, pages.size())),
      skipped_(std::move(skipped)),
      window_(8 * static_cast<size_t>(std::max(threads, 1u))) {
    size_t anyThread = 0;
    for (size_t i = 0; i < count_; ++i)
        if (!Skipped(i) && pages_[i]->VerifiesOnAnyThread()) ++anyThread;
    // A single check gains nothing from a thread of its own.
    const size_t workers = anyThread > 1 ? std::min<size_t>(threads, anyThread) : 0;
    if (workers == 0) return;
    slots_.resize(window_);
    // The workers take no signal: the handlers that remove a half-written output run on the
    // writer's thread, between the steps that change what they undo. Faults stay with the thread
    // that causes them.
    sigset_t blocked, old;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    try {
        for (size_t i = 0; i < workers; ++i) workers_.emplace_back(&VerifyAhead::Work, this);
    } catch (...) {
        // Fewer workers than asked for (the system has no more threads): those started will do.
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (workers_.empty()) slots_.clear();
}

VerifyAhead::~VerifyAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void VerifyAhead::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stop_ || (next_ < count_ && next_ < asked_ + window_); });
        if (stop_) return;
        const size_t index = next_++;
        Slot& slot = slots_[index % window_];
        PageSource& page = *pages_[index];
        if (Skipped(index)) {
            slot.status = Status::Ok();
        } else if (page.VerifiesOnAnyThread()) {
            lock.unlock();
            Status status;
            std::exception_ptr error;
            try {
                status = page.Verify();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot.status = std::move(status);
            slot.error = error;
        } else {
            slot.onCaller = true;
        }
        slot.done = true;
        if (index == awaited_) resultReady_.notify_one();
    }
}

Status VerifyAhead::Result(size_t index) {
    if (index >= count_) return Status::Ok();
    if (workers_.empty()) return Skipped(index) ? Status::Ok() : pages_[index]->Verify();
    Slot slot;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Asked in page order: the slot of this page is not yet taken by a later one.
        Slot& held = slots_[index % window_];
        awaited_ = index;
        resultReady_.wait(lock, [&held] { return held.done; });
        awaited_ = kNone;
        slot = std::move(held);
        held = Slot();
        asked_ = index + 1;
    }
    // One more page may be taken now.
    workReady_.notify_one();
    if (slot.onCaller) return pages_[index]->Verify();
    if (slot.error) std::rethrow_exception(slot.error);
    return slot.status;
}

}  // namespace zampdf
