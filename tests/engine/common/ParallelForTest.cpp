/*
 * Tests parallelFor at several thread counts. Each index must run once, worker numbers must stay
 * below the thread count, and onDone must report 1, 2, … n in order. When items throw, the
 * exception of the lowest failing index is rethrown and later indices are skipped. A ProgressSink
 * that reports cancellation ends the run with a Cancelled error; StopAfter is such a sink,
 * counting down on each step and reporting cancellation from zero on.
 */
#include "common/Error.h"
#include "common/ParallelFor.h"
#include "common/ProgressSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace compactra {
namespace {

class StopAfter final : public ProgressSink {
public:
    explicit StopAfter(int calls)
        : m_left(calls)
    {
    }
    void report(std::int64_t, std::int64_t) override { }
    // The counter is atomic because workers call step on their own threads while the run polls
    // cancelled.
    bool cancelled() const override { return m_left.load() <= 0; }
    void step() { --m_left; }

private:
    std::atomic<int> m_left;
};

TEST(ParallelFor, SlotsAndReportsAreTheSameAtAnyThreadCount)
{
    for (unsigned threads : {1u, 2u, 3u, 7u}) {
        std::vector<std::size_t> slots(50);
        std::vector<std::size_t> reports;
        // The reports must come in index order even with several workers, since each must equal
        // its position plus one.
        parallelFor(slots.size(), {.threads = threads, .onDone = [&](std::size_t done) { reports.push_back(done); }},
                    [&](std::size_t i, unsigned worker) {
                        ASSERT_LT(worker, threads);
                        slots[i] = i * i;
                    });
        for (std::size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(slots[i], i * i) << threads;
        ASSERT_EQ(reports.size(), slots.size()) << threads;
        for (std::size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(reports[i], i + 1) << threads;
    }
}

// Every index below a failed one has run, so the lowest failure is always the one reported.
TEST(ParallelFor, TheLowestFailureWinsAndStopsTheRest)
{
    for (unsigned threads : {1u, 2u, 7u}) {
        std::atomic<std::size_t> ran = 0;
        try {
            parallelFor(1000, {.threads = threads}, [&](std::size_t i, unsigned) {
                ++ran;
                if (i == 3 || i == 5)
                    throw std::runtime_error("item " + std::to_string(i));
            });
            FAIL() << threads;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 3") << threads;
        }
        // Fewer than 1000 runs show the failures stopped the remaining indices.
        EXPECT_LT(ran.load(), 1000u) << threads;
    }
}

TEST(ParallelFor, ACancelledRunStopsBeforeTheNextIndex)
{
    for (unsigned threads : {1u, 2u}) {
        StopAfter stop(4);
        std::atomic<std::size_t> ran = 0;
        try {
            parallelFor(100, {.threads = threads, .stop = &stop}, [&](std::size_t, unsigned) {
                ++ran;
                stop.step();
            });
            FAIL() << threads;
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
        }
        // The bound lets each worker have started one index beyond the four steps before the stop
        // is seen.
        EXPECT_LE(ran.load(), 4u + threads) << threads;
    }
    // Nothing left to start: a late request changes nothing.
    StopAfter late(1);
    // The one item brings the count to zero only after the last index has started, so nothing is
    // left to cancel.
    EXPECT_NO_THROW(parallelFor(1, {.stop = &late}, [&](std::size_t, unsigned) { late.step(); }));
}

} // namespace
} // namespace compactra
