/*
 * Workers prepare items and the calling thread consumes them in index order. All shared state sits
 * under one mutex and one condition variable. A worker claims `next` only when the cost already in
 * flight leaves room, and marks ready[i] when it is done. The caller waits for ready[i], rethrows
 * that item's failure, consumes it, and then frees its cost. Any exception on the caller's side
 * sets `stop` and joins the workers before it leaves.
 */
#include "common/OrderedPipeline.h"

#include "common/ParallelFor.h"
#include "common/ProgressSink.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace compactra {

void runOrderedPipeline(std::size_t count, const PipelineOptions& options,
                        const std::function<std::uint64_t(std::size_t)>& cost,
                        const std::function<void(std::size_t, unsigned)>& prepare,
                        const std::function<void(std::size_t)>& consume)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> ready(count, 0);
    std::vector<std::exception_ptr> failures(count);
    std::size_t next = 0;
    std::uint64_t inFlight = 0;
    bool stop = false;

    const auto work = [&](unsigned worker) {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    // `inFlight == 0` lets a single item start even when its cost alone is above
                    // the budget, so a 50 MiB item under a 32 MiB budget still runs instead of
                    // waiting forever.
                    return stop || next == count || inFlight == 0 || inFlight + cost(next) <= options.budget;
                });
                if (stop || next == count)
                    return;
                i = next++;
                // cost(i) is asked here, in the wait above and again when the item is freed, so it
                // must give the same number for the same index each time or inFlight drifts.
                inFlight += cost(i);
            }
            std::exception_ptr failure;
            try {
                prepare(i, worker);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                ready[i] = 1;
                failures[i] = failure;
            }
            // One condition variable serves both sides: this wakes the caller waiting on ready[i],
            // and the caller's notify after freeing a cost wakes the waiting workers.
            changed.notify_all();
        }
    };

    std::vector<std::jthread> workers;
    try {
        for (unsigned t = 0; t < parallelThreads(count, options.threads); ++t)
            workers.emplace_back(work, t);
        for (std::size_t i = 0; i < count; ++i) {
            if (options.stop)
                options.stop->throwIfCancelled();
            {
                std::unique_lock lock(mutex);
                // A later item that fails does not jump ahead: failures are kept by index and
                // surface only when that index's turn comes.
                changed.wait(lock, [&] { return ready[i] != 0; });
                if (failures[i])
                    std::rethrow_exception(failures[i]);
            }
            consume(i);
            {
                std::lock_guard lock(mutex);
                inFlight -= cost(i);
            }
            changed.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        // Destroying the jthreads joins them. A worker inside prepare finishes its current item; a
        // waiting one sees `stop` and returns.
        workers.clear();
        throw;
    }
}

} // namespace compactra
