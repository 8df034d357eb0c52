#pragma once

#include <cstddef>
#include <functional>

namespace compactra {

class ProgressSink;

struct ParallelOptions {
    unsigned threads = 0;                 // 0: coresPerJob()
    const ProgressSink* stop = nullptr;   // asked before each index starts
    // Told how many indices have finished, after each one, one call at a time.
    std::function<void(std::size_t done)> onDone = {};
};

// Calls work(i, worker) for every i below `count` on up to `options.threads` threads;
// `worker` numbers the calling thread from 0, for state a thread keeps between calls.
// Indices start in order and each call should fill only its own slot, so whatever
// the caller builds from the slots does not depend on the thread count. After a
// failure, or once `options.stop` is cancelled, no further index starts; then the
// failure of the lowest failed index is rethrown, or Error(Cancelled).
void parallelFor(std::size_t count, const ParallelOptions& options, const std::function<void(std::size_t index, unsigned worker)>& work);

// The number of threads parallelFor() uses for `count` indices.
unsigned parallelThreads(std::size_t count, unsigned threads);

// The cores one job may use when its options say "one per core": all of them,
// unless a caller that runs several jobs at once shares them out, so that N jobs of
// M threads never ask for more than the machine has. 0 gives every core again.
void setCoresPerJob(unsigned cores);
unsigned coresPerJob();

} // namespace compactra
