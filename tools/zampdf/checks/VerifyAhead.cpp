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

namespace {

// The flag of the VerifyAhead whose worker this thread is.
thread_local const std::atomic<bool>* t_abandoned = nullptr;

}  // namespace

bool CheckAbandoned() { return t_abandoned && t_abandoned->load(std::memory_order_relaxed); }

SignalsToThisThread::SignalsToThisThread() {
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_);
}

SignalsToThisThread::~SignalsToThisThread() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

VerifyAhead::VerifyAhead(unsigned threads, size_t window) : threads_(threads), window_(std::max<size_t>(window, 1)) {}

VerifyAhead::VerifyAhead(PageList& pages, size_t count, unsigned threads, std::vector<bool> skipped, size_t window)
    : VerifyAhead(threads, window) {
    count = std::min(count, pages.size());
    Limit(count);
    for (size_t i = 0; i < count; ++i) Add(*pages[i], i < skipped.size() && skipped[i]);
}

VerifyAhead::~VerifyAhead() {
    abandoned_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void VerifyAhead::Add(PageSource& page, bool skipped) {
    bool takeable = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({&page, skipped});
        if (!skipped && page.VerifiesOnAnyThread() && entries_.size() <= limit_) ++anyThread_;
        // Only a worker that has run out of pages waits for this one.
        const size_t index = entries_.size() - 1;
        takeable = next_ == index && index < limit_ && index < asked_ + window_;
    }
    if (workers_.empty()) {
        if (anyThread_ > 1) StartWorkers(std::min<size_t>(threads_, anyThread_));
        return;
    }
    if (workers_.size() < threads_ && workers_.size() < anyThread_) StartWorkers(std::min<size_t>(threads_, anyThread_));
    if (takeable) workReady_.notify_one();
}

void VerifyAhead::Limit(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    limit_ = std::min(limit_, count);
}

void VerifyAhead::StartWorkers(size_t wanted) {
    if (threads_ == 0 || workers_.size() >= wanted) return;
    if (workers_.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_.resize(window_);
        // The outcomes already asked for were worked out by Result itself.
        next_ = std::max(next_, asked_);
    }
    SignalsToThisThread signals;
    try {
        while (workers_.size() < wanted) workers_.emplace_back(&VerifyAhead::Work, this);
    } catch (...) {
        // Fewer workers than asked for (the system has no more threads): those started will do.
    }
}

void VerifyAhead::Work() {
    t_abandoned = &abandoned_;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workReady_.wait(lock, [this] { return stop_ || (next_ < Available() && next_ < asked_ + window_); });
        if (stop_) return;
        const size_t index = next_++;
        Slot& slot = slots_[index % window_];
        const Entry entry = entries_[index];
        // Pages given while this worker was being woken wait for another: wake it, so that every
        // worker has work while there is some.
        if (next_ < Available() && next_ < asked_ + window_) workReady_.notify_one();
        if (entry.skipped) {
            slot.status = Status::Ok();
        } else if (entry.page->VerifiesOnAnyThread()) {
            lock.unlock();
            Status status;
            std::exception_ptr error;
            try {
                status = entry.page->Verify();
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
    Entry entry{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index >= Available()) return Status::Ok();
        entry = entries_[index];
        if (workers_.empty()) {
            asked_ = index + 1;
            next_ = std::max(next_, asked_);
        }
    }
    if (workers_.empty()) return entry.skipped ? Status::Ok() : entry.page->Verify();
    Slot slot;
    bool more = false;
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
        // A worker waits for this only when the window held it back.
        more = next_ >= index + window_ && next_ < Available();
    }
    if (more) workReady_.notify_one();
    if (slot.onCaller) return entry.page->Verify();
    if (slot.error) std::rethrow_exception(slot.error);
    return slot.status;
}

}  // namespace zampdf
