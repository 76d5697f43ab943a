// The checks of passed-through page data (PageSource::Verify) run on a few worker threads ahead
// of the thread that writes the pages, so that checking costs little more time than writing.
//
// The workers take the pages in order and never more than a fixed number of pages ahead of the
// one the writer asks for, so memory is that of a few checks, whatever the number or size of the
// pages. The writer asks for the pages' outcomes in page order and gets each page's own, so the
// first page refused is the same on every run, however the threads are scheduled.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Image.h"

namespace zampdf {

// Worker threads for checks: the processor cores this process may run on, at most eight. Beyond
// that the writing thread slows more than the checks gain.
unsigned CheckThreads();

class VerifyAhead {
public:
    // Checks pages[0] to pages[count - 1] on `threads` workers (none: each check runs when its
    // outcome is asked for), but for those marked in `skipped` (checked another way). Pages whose
    // check shares the reading of other pages (VerifiesOnAnyThread false) are checked by Result,
    // on the writer's thread.
    VerifyAhead(PageList& pages, size_t count, unsigned threads, std::vector<bool> skipped = {});
    // Waits for the checks under way; no new one starts.
    ~VerifyAhead();
    VerifyAhead(const VerifyAhead&) = delete;
    VerifyAhead& operator=(const VerifyAhead&) = delete;

    // The outcome of pages[index]->Verify(). Asked once for each page, in page order; success for
    // pages past count and skipped ones. An exception of the check is thrown again here.
    Status Result(size_t index);

private:
    struct Slot {
        bool done = false;
        bool onCaller = false;  // left to Result
        Status status;
        std::exception_ptr error;
    };

    void Work();

    bool Skipped(size_t index) const { return index < skipped_.size() && skipped_[index]; }

    PageList& pages_;
    const size_t count_;
    const std::vector<bool> skipped_;
    const size_t window_;  // how far ahead of the writer the workers may go
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable resultReady_;
    std::vector<Slot> slots_;  // page i in slot i % window_
    size_t next_ = 0;          // the next page a worker takes
    size_t asked_ = 0;         // the page whose outcome the writer asks for next
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t awaited_ = kNone;   // the page the writer waits for
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace zampdf
