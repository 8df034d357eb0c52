/*
 * Spreads indexed work over threads that pull indices from one shared atomic counter. The calling
 * thread runs as worker 0 and helpers are numbered from 1. A process-wide core share, set by
 * setCoresPerJob, caps the thread count when the caller asks for 0. Failures are kept per index
 * and the lowest one is rethrown after every thread has joined.
 */
#include "common/ParallelFor.h"

#include "common/ProgressSink.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace compactra {

namespace {
// 0 means no share has been set.
std::atomic<unsigned> g_coresPerJob{0};
}

void setCoresPerJob(unsigned cores)
{
    g_coresPerJob = cores;
}

unsigned coresPerJob()
{
    const unsigned shared = g_coresPerJob;
    // hardware_concurrency may answer 0, hence the floor of 1.
    return shared ? shared : std::max(1u, std::thread::hardware_concurrency());
}

unsigned parallelThreads(std::size_t count, unsigned threads)
{
    const unsigned cores = threads ? threads : coresPerJob();
    // Never more threads than indices and never fewer than one: 3 indices on 8 cores give 3, 0
    // indices give 1.
    return static_cast<unsigned>(std::clamp<std::size_t>(count, 1, cores));
}

void parallelFor(std::size_t count, const ParallelOptions& options, const std::function<void(std::size_t, unsigned)>& work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock; // guards the failures and keeps `onDone` calls one at a time
    std::vector<std::exception_ptr> failures(count);
    std::size_t done = 0;

    const auto run = [&](unsigned worker) {
        for (;;) {
            // Checked before each claim, so after a failure or a cancel no new index starts, while
            // those already claimed by other threads run to their end.
            if (failed || (options.stop && options.stop->cancelled()))
                return;
            // Each thread ends by claiming one index past the last, so `next` may end above
            // `count`.
            const std::size_t index = next++;
            if (index >= count)
                return;
            try {
                work(index, worker);
            } catch (...) {
                const std::lock_guard guard(lock);
                failures[index] = std::current_exception();
                failed = true;
            }
            if (options.onDone) {
                const std::lock_guard guard(lock);
                // Failed indices count as done too, since this runs after the catch.
                options.onDone(++done);
            }
        }
    };

    {
        std::vector<std::jthread> helpers;
        // Starting at 1 leaves worker 0 for the calling thread; the helpers join when this block
        // ends, before `failures` is read.
        for (unsigned t = 1; t < parallelThreads(count, options.threads); ++t)
            helpers.emplace_back(run, t);
        run(0);
    }
    // Indices start in order, so every index below a failed one has run: the lowest
    // failure is the same whatever the thread count.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    // `next` stays below `count` only when threads stopped early; with failures already rethrown,
    // that leaves cancellation, and a cancel that came after every index started is not reported.
    if (next < count && options.stop)
        options.stop->throwIfCancelled();
}

} // namespace compactra
