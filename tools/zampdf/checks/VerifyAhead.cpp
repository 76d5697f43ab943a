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
    pthread_sigmask(SIG_BLOCK, &blocked, &m_old);
}

SignalsToThisThread::~SignalsToThisThread() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

VerifyAhead::VerifyAhead(unsigned threads, size_t window) : m_threads(threads), m_window(std::max<size_t>(window, 1)) {}

VerifyAhead::VerifyAhead(PageList& pages, size_t count, unsigned threads, std::vector<bool> skipped, size_t window)
    : VerifyAhead(threads, window) {
    count = std::min(count, pages.size());
    limit(count);
    for (size_t i = 0; i < count; ++i) add(*pages[i], i < skipped.size() && skipped[i]);
}

VerifyAhead::~VerifyAhead() {
    m_abandoned = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

void VerifyAhead::add(PageSource& page, bool skipped) {
    bool takeable = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({&page, skipped});
        if (!skipped && page.verifiesOnAnyThread() && m_entries.size() <= m_limit) ++m_anyThread;
        // Only a worker that has run out of pages waits for this one.
        const size_t index = m_entries.size() - 1;
        takeable = m_next == index && index < m_limit && index < m_asked + m_window;
    }
    if (m_workers.empty()) {
        if (m_anyThread > 1) startWorkers(std::min<size_t>(m_threads, m_anyThread));
        return;
    }
    if (m_workers.size() < m_threads && m_workers.size() < m_anyThread) startWorkers(std::min<size_t>(m_threads, m_anyThread));
    if (takeable) m_workReady.notify_one();
}

void VerifyAhead::limit(size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limit = std::min(m_limit, count);
}

void VerifyAhead::startWorkers(size_t wanted) {
    if (m_threads == 0 || m_workers.size() >= wanted) return;
    if (m_workers.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slots.resize(m_window);
        // The outcomes already asked for were worked out by Result itself.
        m_next = std::max(m_next, m_asked);
    }
    SignalsToThisThread signals;
    try {
        while (m_workers.size() < wanted) m_workers.emplace_back(&VerifyAhead::work, this);
    } catch (...) {
        // Fewer workers than asked for (the system has no more threads): those started will do.
    }
}

void VerifyAhead::work() {
    t_abandoned = &m_abandoned;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workReady.wait(lock, [this] { return m_stop || (m_next < available() && m_next < m_asked + m_window); });
        if (m_stop) return;
        const size_t index = m_next++;
        Slot& slot = m_slots[index % m_window];
        const Entry entry = m_entries[index];
        // Pages given while this worker was being woken wait for another: wake it, so that every
        // worker has work while there is some.
        if (m_next < available() && m_next < m_asked + m_window) m_workReady.notify_one();
        if (entry.skipped) {
            slot.status = Status::success();
        } else if (entry.page->verifiesOnAnyThread()) {
            lock.unlock();
            Status status;
            std::exception_ptr error;
            try {
                status = entry.page->verify();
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
        if (index == m_awaited) m_resultReady.notify_one();
    }
}

Status VerifyAhead::result(size_t index) {
    Entry entry{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index >= available()) return Status::success();
        entry = m_entries[index];
        if (m_workers.empty()) {
            m_asked = index + 1;
            m_next = std::max(m_next, m_asked);
        }
    }
    if (m_workers.empty()) return entry.skipped ? Status::success() : entry.page->verify();
    Slot slot;
    bool more = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Asked in page order: the slot of this page is not yet taken by a later one.
        Slot& held = m_slots[index % m_window];
        m_awaited = index;
        m_resultReady.wait(lock, [&held] { return held.done; });
        m_awaited = kNone;
        slot = std::move(held);
        held = Slot();
        m_asked = index + 1;
        // A worker waits for this only when the window held it back.
        more = m_next >= index + m_window && m_next < available();
    }
    if (more) m_workReady.notify_one();
    if (slot.onCaller) return entry.page->verify();
    if (slot.error) std::rethrow_exception(slot.error);
    return slot.status;
}

}  // namespace zampdf
