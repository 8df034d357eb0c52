#pragma once

#include "tools/Tool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What compactra-cli needs to run a batch of any size: the inputs as a stream,
// jobs in parallel with results in input order, and the progress line.
namespace compactra::cli {

struct BatchInput {
    std::filesystem::path path;
    // Where its output goes under the output folder when the run keeps names: the
    // walked folder's own name and the file's folder inside it.
    std::filesystem::path subfolder;
    // The walk could not go on here; the input fails with this text.
    std::string failure;
};

// The inputs named on the command line, one at a time. With `recursive`, a folder
// named for a tool that takes files is walked, and each file in it that the tool
// takes is an input, in the order the folder lists them; everything else is
// counted as skipped. Links to files inside the walked folder are taken; links
// out of it, and links to folders, are not followed. Only the walk's current path
// is held, so that a walk of any size costs the same memory.
class InputWalk {
public:
    InputWalk(const tools::ToolDescriptor& tool, const std::vector<std::string>& arguments, bool recursive);

    std::optional<BatchInput> next();
    std::size_t skipped() const { return m_skipped; }

private:
    std::optional<BatchInput> nextInFolder();
    bool leadsInside(const std::filesystem::path& link) const;

    const tools::ToolDescriptor& m_tool;
    std::vector<std::string> m_arguments;
    bool m_recursive;
    std::size_t m_next = 0;
    std::filesystem::path m_root;          // the folder being walked, as named
    std::filesystem::path m_canonicalRoot; // the same, to tell where a link leads
    std::filesystem::path m_rootName;
    std::optional<std::filesystem::recursive_directory_iterator> m_walk;
    std::optional<BatchInput> m_failure; // to be given before anything else
    std::size_t m_skipped = 0;
};

// How many inputs run at once: `asked` (0 for one per core), but never more than
// the `inputs` named, when they are known before a walk, so that a single input
// keeps every core for itself.
unsigned jobsToRun(unsigned asked, unsigned cores, std::optional<std::size_t> inputs);

// The threads one of `jobs` parallel jobs may use on `cores` cores: the cores
// shared out, at least one each.
unsigned threadsPerJob(unsigned jobs, unsigned cores);

// The progress line of a batch on a terminal: files done of the total, bytes in
// and out, the rate and the time left, e.g.
// "37/200 files, 12.40 MB in, 4.10 MB out, 3.10 MB/s, 52 s left". The time left
// is the time per file so far times the files left.
std::string progressLine(std::size_t done, std::size_t total, std::int64_t bytesIn, std::int64_t bytesOut, double seconds);

// Runs `work` for every item that `next` gives on `jobs` threads and hands each
// result to `consume` on the calling thread, in the order of the items. At most
// `window` items are taken and not yet consumed, so that memory depends on the
// jobs, not on the number of items. `next` and `consume` run on the calling
// thread; an exception from `work` is rethrown there, in its item's turn.
template<class Item, class Result>
void runInInputOrder(unsigned jobs, std::size_t window, const std::function<std::optional<Item>()>& next,
                     const std::function<Result(const Item&)>& work, const std::function<void(Item&, Result&)>& consume)
{
    struct Done {
        Item item;
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    std::mutex lock;
    std::condition_variable workWaiting;
    std::condition_variable resultWaiting;
    std::deque<std::pair<std::size_t, Item>> queue;
    std::map<std::size_t, Done> done;
    bool closing = false;

    std::vector<std::jthread> threads;
    for (unsigned t = 0; t < std::max(1u, jobs); ++t) {
        threads.emplace_back([&] {
            for (;;) {
                std::unique_lock guard(lock);
                workWaiting.wait(guard, [&] { return closing || !queue.empty(); });
                if (queue.empty())
                    return;
                auto [index, item] = std::move(queue.front());
                queue.pop_front();
                guard.unlock();
                Done finished{std::move(item), std::nullopt, nullptr};
                try {
                    finished.result.emplace(work(finished.item));
                } catch (...) {
                    finished.failure = std::current_exception();
                }
                guard.lock();
                done.emplace(index, std::move(finished));
                resultWaiting.notify_all();
            }
        });
    }
    const auto close = [&] {
        const std::lock_guard guard(lock);
        closing = true;
        queue.clear();
        workWaiting.notify_all();
    };

    try {
        std::size_t taken = 0;
        std::size_t consumed = 0;
        bool exhausted = false;
        for (;;) {
            while (!exhausted && taken - consumed < std::max<std::size_t>(window, 1)) {
                std::optional<Item> item = next();
                if (!item) {
                    exhausted = true;
                    break;
                }
                const std::lock_guard guard(lock);
                queue.emplace_back(taken++, std::move(*item));
                workWaiting.notify_one();
            }
            if (consumed == taken)
                break;
            std::unique_lock guard(lock);
            resultWaiting.wait(guard, [&] { return done.contains(consumed); });
            Done finished = std::move(done.at(consumed));
            done.erase(consumed);
            guard.unlock();
            ++consumed;
            if (finished.failure)
                std::rethrow_exception(finished.failure);
            consume(finished.item, *finished.result);
        }
    } catch (...) {
        close();
        throw;
    }
    close();
}

} // namespace compactra::cli
