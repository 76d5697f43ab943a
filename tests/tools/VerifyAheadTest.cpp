// The checks of passed-through data on worker threads ahead of the writer: the writer gets every
// page's own outcome in page order on any number of threads, also for pages given one by one
// while it asks, each page is checked once, pages whose check shares the reading of others are
// checked on the writer's thread, the workers never run further ahead than their window, and a
// check's exception reaches the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/zampdf/checks/VerifyAhead.h"

namespace zampdf {
namespace {

// What the pages of one run share: the page the writer asks for next, and what the checks saw.
struct Board {
    std::atomic<size_t> asked{0};
    std::atomic<size_t> furthestAhead{0};
    std::atomic<int> checks{0};
    std::thread::id writer = std::this_thread::get_id();
    std::atomic<bool> sharedCheckedElsewhere{false};
};

// A page whose check does a seeded amount of work (no clock), then fails or not as planned.
class PlannedPage : public PageSource {
public:
    PlannedPage(size_t index, Board* board, bool fails, bool anyThread, bool throws, uint32_t work)
        : PageSource("page " + std::to_string(index + 1)),
          m_index(index),
          m_board(board),
          m_fails(fails),
          m_anyThread(anyThread),
          m_throws(throws),
          m_work(work) {}
    std::string how() const override { return "planned"; }
    bool verifiesOnAnyThread() const override { return m_anyThread; }
    Status stream(ByteSink&) override { return Status::success(); }
    Status verify() override {
        ++m_board->checks;
        ++m_calls;
        const size_t asked = m_board->asked.load();
        const size_t ahead = m_index > asked ? m_index - asked : 0;
        size_t furthest = m_board->furthestAhead.load();
        while (ahead > furthest && !m_board->furthestAhead.compare_exchange_weak(furthest, ahead)) {
        }
        if (!m_anyThread && std::this_thread::get_id() != m_board->writer) m_board->sharedCheckedElsewhere = true;
        uint32_t hash = static_cast<uint32_t>(m_index);
        for (uint32_t i = 0; i < m_work; ++i) hash = hash * 2654435761u + i;
        m_sink = hash;
        if (m_throws) throw std::bad_alloc();
        return m_fails ? Status::inputError(name() + " is damaged") : Status::success();
    }
    int calls() const { return m_calls; }

private:
    size_t m_index;
    Board* m_board;
    bool m_fails;
    bool m_anyThread;
    bool m_throws;
    uint32_t m_work;
    std::atomic<int> m_calls{0};
    volatile uint32_t m_sink = 0;
};

struct Plan {
    size_t pages = 200;
    std::set<size_t> failing;
    std::set<size_t> shared;  // checked on the writer's thread
    size_t throwing = SIZE_MAX;
};

PageList MakePages(const Plan& plan, Board* board) {
    std::mt19937 random(7);
    PageList pages;
    for (size_t i = 0; i < plan.pages; ++i)
        pages.push_back(std::make_unique<PlannedPage>(i, board, plan.failing.count(i) > 0, plan.shared.count(i) == 0,
                                                      i == plan.throwing, random() % 200000));
    return pages;
}

TEST(VerifyAhead, EveryPageGetsItsOwnOutcomeInPageOrderOnAnyNumberOfThreads) {
    Plan plan;
    plan.failing = {0, 37, 38, 150, 199};
    plan.shared = {5, 37, 100};
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u, 16u}) {
        for (int run = 0; run < 3; ++run) {
            Board board;
            PageList pages = MakePages(plan, &board);
            std::vector<std::string> refused;
            {
                VerifyAhead ahead(pages, pages.size(), threads);
                for (size_t i = 0; i < pages.size(); ++i) {
                    board.asked = i;
                    const Status status = ahead.result(i);
                    if (!status.ok()) refused.push_back(status.message());
                }
                EXPECT_TRUE(ahead.result(pages.size()).ok());  // past the pages checked
            }
            EXPECT_EQ(refused, (std::vector<std::string>{"page 1 is damaged", "page 38 is damaged", "page 39 is damaged",
                                                         "page 151 is damaged", "page 200 is damaged"}))
                << threads << " threads";
            for (const auto& page : pages) EXPECT_EQ(static_cast<PlannedPage&>(*page).calls(), 1) << threads << " threads";
            EXPECT_FALSE(board.sharedCheckedElsewhere) << threads << " threads";
        }
    }
}

TEST(VerifyAhead, WorkersStayWithinTheirWindowAndStopWhenTheWriterDoes) {
    for (unsigned threads : {1u, 2u, 4u}) {
        Board board;
        Plan plan;
        plan.pages = 400;
        PageList pages = MakePages(plan, &board);
        const size_t window = 8 * threads;
        {
            VerifyAhead ahead(pages, pages.size(), threads, {}, window);
            // The writer stops at page 50, as after a refusal.
            for (size_t i = 0; i < 50; ++i) {
                board.asked = i;
                EXPECT_TRUE(ahead.result(i).ok());
            }
        }
        EXPECT_LE(board.furthestAhead.load(), window) << threads << " threads";
        EXPECT_GE(board.checks.load(), 50) << threads << " threads";
        EXPECT_LE(static_cast<size_t>(board.checks.load()), 50 + window) << threads << " threads";
    }
}

TEST(VerifyAhead, AnExceptionOfACheckReachesTheWriterAtItsPage) {
    for (unsigned threads : {0u, 4u}) {
        Board board;
        Plan plan;
        plan.pages = 30;
        plan.throwing = 12;
        PageList pages = MakePages(plan, &board);
        VerifyAhead ahead(pages, pages.size(), threads);
        for (size_t i = 0; i < 12; ++i) EXPECT_TRUE(ahead.result(i).ok());
        EXPECT_THROW(ahead.result(12), std::bad_alloc) << threads << " threads";
    }
}

// Pages given one by one while the writer already asks for the outcomes of earlier ones, as the
// probing of a long file hands its pages over: the same outcomes, each page checked once, none
// past the limit, whatever the threads do.
TEST(VerifyAhead, PagesGivenWhileTheWriterAsksGetTheirOwnOutcomes) {
    Plan plan;
    plan.pages = 300;
    plan.failing = {1, 64, 65, 230, 299};
    plan.shared = {0, 65, 120};
    const std::set<size_t> skipped = {3, 64, 200};
    const size_t limit = 280;
    for (unsigned threads : {0u, 1u, 2u, 3u, 8u, 16u}) {
        for (size_t lag : {0u, 5u, 1000u}) {
            Board board;
            PageList pages = MakePages(plan, &board);
            std::vector<std::string> refused;
            {
                VerifyAhead ahead(threads);
                size_t asked = 0;
                auto ask = [&](size_t upTo) {
                    for (; asked < upTo; ++asked) {
                        board.asked = asked;
                        const Status status = ahead.result(asked);
                        if (!status.ok()) refused.push_back(status.message());
                    }
                };
                for (size_t i = 0; i < pages.size(); ++i) {
                    if (i == limit) ahead.limit(limit);
                    ahead.add(*pages[i], skipped.count(i) > 0);
                    if (i >= lag) ask(i - lag);
                }
                ask(pages.size());
            }
            EXPECT_EQ(refused, (std::vector<std::string>{"page 2 is damaged", "page 66 is damaged", "page 231 is damaged"}))
                << threads << " threads, lag " << lag;
            for (size_t i = 0; i < pages.size(); ++i)
                EXPECT_EQ(static_cast<PlannedPage&>(*pages[i]).calls(), i < limit && skipped.count(i) == 0 ? 1 : 0)
                    << "page " << i << ", " << threads << " threads, lag " << lag;
            EXPECT_FALSE(board.sharedCheckedElsewhere) << threads << " threads";
        }
    }
}

// The workers start as soon as a second page that they may check is given, before the rest
// of the pages are: a check of a first page alone runs on the writer's thread.
TEST(VerifyAhead, WorkersStartWithTheSecondPageGiven) {
    struct Recorder : PageSource {
        Recorder() : PageSource("recorded") {}
        std::string how() const override { return "recorded"; }
        bool verifiesOnAnyThread() const override { return true; }
        Status stream(ByteSink&) override { return Status::success(); }
        Status verify() override {
            checkedOn = std::this_thread::get_id();
            return Status::success();
        }
        std::thread::id checkedOn;
    };
    const std::thread::id writer = std::this_thread::get_id();
    {
        Recorder only;
        VerifyAhead ahead(4);
        ahead.add(only);
        EXPECT_TRUE(ahead.result(0).ok());
        EXPECT_EQ(only.checkedOn, writer);
    }
    std::vector<Recorder> pages(6);
    VerifyAhead ahead(4);
    ahead.add(pages[0]);
    ahead.add(pages[1]);
    EXPECT_TRUE(ahead.result(0).ok());
    EXPECT_NE(pages[0].checkedOn, writer);
    EXPECT_NE(pages[0].checkedOn, std::thread::id());
    for (size_t i = 2; i < pages.size(); ++i) ahead.add(pages[i]);
    for (size_t i = 1; i < pages.size(); ++i) {
        EXPECT_TRUE(ahead.result(i).ok());
        EXPECT_NE(pages[i].checkedOn, writer) << i;
    }
}

// Checks still running when the writer stops learn that their outcome is not wanted, so that a
// check of much data can end early; the writer's own thread is never told so.
TEST(VerifyAhead, ChecksUnderWayLearnWhenTheyAreNoLongerWanted) {
    struct Long : PageSource {
        Long() : PageSource("long") {}
        std::string how() const override { return "long"; }
        bool verifiesOnAnyThread() const override { return true; }
        Status stream(ByteSink&) override { return Status::success(); }
        Status verify() override {
            started = true;
            // Bounded by a count, not a clock: without the news it ends after some seconds.
            for (uint64_t i = 0; i < (uint64_t(1) << 32) && !CheckAbandoned(); ++i) spin = spin + 1;
            toldToStop = CheckAbandoned();
            return Status::success();
        }
        std::atomic<bool> started{false};
        std::atomic<bool> toldToStop{false};
        volatile uint64_t spin = 0;
    };
    Long first, second;
    {
        VerifyAhead ahead(2);
        ahead.add(first);
        ahead.add(second);
        while (!first.started || !second.started) std::this_thread::yield();
        EXPECT_FALSE(CheckAbandoned());
    }
    EXPECT_TRUE(first.toldToStop);
    EXPECT_TRUE(second.toldToStop);
    EXPECT_FALSE(CheckAbandoned());
}

TEST(VerifyAhead, OnlyThePagesCountedAreChecked) {
    Board board;
    Plan plan;
    plan.pages = 40;
    plan.failing = {30};
    PageList pages = MakePages(plan, &board);
    {
        VerifyAhead ahead(pages, 20, 4);
        for (size_t i = 0; i < 40; ++i) EXPECT_TRUE(ahead.result(i).ok()) << i;
    }
    EXPECT_EQ(board.checks.load(), 20);
}

}  // namespace
}  // namespace zampdf
