#include "common/OrderedPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace compactra {
namespace {

// Items are consumed in order whatever the thread count, and the cost prepared but
// not yet consumed stays within the budget, but for one item larger than all of it.
TEST(OrderedPipeline, ConsumesInOrderWithinTheBudget)
{
    const std::vector<std::uint64_t> costs = {5, 1, 9, 3, 30, 2, 2, 8, 1, 4, 6, 7};
    for (const unsigned threads : {1u, 2u, 3u, 7u}) {
        std::mutex mutex;
        std::uint64_t inFlight = 0;
        std::uint64_t worst = 0;
        std::vector<std::size_t> slots(costs.size());
        std::vector<std::size_t> consumed;
        runOrderedPipeline(
            costs.size(), {.threads = threads, .budget = 10}, [&](std::size_t i) { return costs[i]; },
            [&](std::size_t i, unsigned) {
                std::lock_guard lock(mutex);
                inFlight += costs[i];
                if (costs[i] <= 10)
                    worst = std::max(worst, inFlight);
                slots[i] = i * 10;
            },
            [&](std::size_t i) {
                std::lock_guard lock(mutex);
                inFlight -= costs[i];
                consumed.push_back(slots[i] / 10);
            });
        std::vector<std::size_t> expected(costs.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        EXPECT_EQ(consumed, expected) << threads << " threads";
        EXPECT_LE(worst, 10u) << threads << " threads";
    }
}

// A failure reaches the caller at its item's turn: everything before it is consumed,
// nothing after it.
TEST(OrderedPipeline, AFailureSurfacesAtItsTurn)
{
    for (const unsigned threads : {1u, 2u, 3u}) {
        std::vector<std::size_t> consumed;
        EXPECT_THROW(runOrderedPipeline(
                         20, {.threads = threads}, [](std::size_t) { return 1; },
                         [](std::size_t i, unsigned) {
                             if (i == 5)
                                 throw std::runtime_error("item 5");
                         },
                         [&](std::size_t i) { consumed.push_back(i); }),
                     std::runtime_error);
        EXPECT_EQ(consumed, (std::vector<std::size_t>{0, 1, 2, 3, 4})) << threads << " threads";
    }
}

} // namespace
} // namespace compactra
