#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace compactra {

class ProgressSink;

struct PipelineOptions {
    unsigned threads = 0;                 // preparing threads; 0: one per core
    std::uint64_t budget = 32u << 20;     // cost of items prepared and not yet consumed
    const ProgressSink* stop = nullptr;   // asked before each item is consumed
};

// Prepares items on worker threads and consumes them on the calling thread in index
// order: parallel work, ordered output. prepare(i, worker) fills the caller's slot i
// and consume(i) takes it; a worker starts item i only while the cost of the items
// prepared and not yet consumed stays within the budget (one item may always run),
// so memory stays bounded however many items there are. A failure in prepare(i) is
// rethrown when item i's turn to be consumed comes; after any failure, or once `stop`
// is cancelled (Error(Cancelled)), no further item starts and the workers are joined
// before the exception leaves.
void runOrderedPipeline(std::size_t count, const PipelineOptions& options,
                        const std::function<std::uint64_t(std::size_t index)>& cost,
                        const std::function<void(std::size_t index, unsigned worker)>& prepare,
                        const std::function<void(std::size_t index)>& consume);

} // namespace compactra
