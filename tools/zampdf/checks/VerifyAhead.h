// The checks of passed-through page data (PageSource::verify) run on a few worker threads ahead
// of the thread that writes the pages, so that checking costs little more time than writing.
//
// Pages are handed over one by one as the inputs are probed, so that the checks of a file's first
// pages run while its later pages are still being found. The workers take the pages in order and
// never more than a fixed number of pages ahead of the one the writer asks for; what a finished
// check holds until it is asked for is only its outcome, so memory stays that of a few checks
// whatever the number or size of the pages. The writer asks for the pages' outcomes in page order
// and gets each page's own, so the first page refused is the same on every run, however the
// threads are scheduled.
#pragma once

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/zampdf/pages/Image.h"

namespace zampdf {

// Worker threads for checks: the processor cores this process may run on, at most eight. Beyond
// that the writing thread slows more than the checks gain.
unsigned CheckThreads();

// Whether the check running on this thread is no longer wanted: its outcome will not be asked
// for, so that a check of much data may stop early. False on a thread that is not a worker.
bool CheckAbandoned();

// While it lives, the threads this thread starts take no asynchronous signal: the handlers that
// remove a half-written output run on the writer's thread, between the steps that change what
// they undo. Faults stay with the thread that causes them.
class SignalsToThisThread {
public:
    SignalsToThisThread();
    ~SignalsToThisThread();
    SignalsToThisThread(const SignalsToThisThread&) = delete;
    SignalsToThisThread& operator=(const SignalsToThisThread&) = delete;

private:
    sigset_t m_old;
};

class VerifyAhead {
public:
    // How many pages the workers may run ahead of the page the writer asks for.
    static constexpr size_t kWindow = 4096;

    // Checks the pages given to Add on up to `threads` workers (none: each check runs when its
    // outcome is asked for). The workers start once two pages are given whose check may run on
    // any thread: a single check gains nothing from a thread of its own.
    explicit VerifyAhead(unsigned threads, size_t window = kWindow);
    // Checks pages[0] to pages[count - 1], but for those marked in `skipped`, as if each were
    // given to Add and then limit(count) called.
    VerifyAhead(PageList& pages, size_t count, unsigned threads, std::vector<bool> skipped = {},
                size_t window = kWindow);
    // Waits for the checks under way, which CheckAbandoned tells to stop; no new one starts.
    ~VerifyAhead();
    VerifyAhead(const VerifyAhead&) = delete;
    VerifyAhead& operator=(const VerifyAhead&) = delete;

    // The next page, which must outlive this object. A skipped page is checked another way: its
    // outcome here is success. Pages whose check shares the reading of other pages
    // (VerifiesOnAnyThread false) are checked by Result, on the writer's thread. Called on the
    // writer's thread.
    void add(PageSource& page, bool skipped = false);
    // Only the pages before `count` are wanted: no worker starts the check of a later one.
    void limit(size_t count);

    // The outcome of the check of the page given index-th. Asked once for each page, in page
    // order, on the thread that adds them; success for pages past the limit or not given and
    // for skipped ones. An exception of the check is thrown again here.
    Status result(size_t index);

private:
    struct Entry {
        PageSource* page;
        bool skipped;
    };
    struct Slot {
        bool done = false;
        bool onCaller = false;  // left to Result
        Status status;
        std::exception_ptr error;
    };

    void work();
    void startWorkers(size_t wanted);
    // Under m_mutex: the pages the workers may take, those given and wanted.
    size_t available() const { return m_entries.size() < m_limit ? m_entries.size() : m_limit; }

    const unsigned m_threads;
    const size_t m_window;
    size_t m_anyThread = 0;  // pages given whose check may run on a worker
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_resultReady;
    // The pages given, by pointer: the list of the caller grows while the workers read this one.
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots;  // page i in slot i % m_window
    size_t m_limit = static_cast<size_t>(-1);
    size_t m_next = 0;   // the next page a worker takes
    size_t m_asked = 0;  // the page whose outcome the writer asks for next
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t m_awaited = kNone;  // the page the writer waits for
    bool m_stop = false;
    std::atomic<bool> m_abandoned{false};  // m_stop, read by the checks without the lock
    std::vector<std::thread> m_workers;
};

}  // namespace zampdf
