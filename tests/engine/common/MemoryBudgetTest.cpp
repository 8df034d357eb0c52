#include "common/MemoryBudget.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace compactra {
namespace {

TEST(MemoryBudget, HoldsTakeUntilTheyEndAndARefusalNamesWhatAsked)
{
    MemoryBudget budget(100);
    {
        MemoryBudget::Hold first = budget.take(60, "first");
        MemoryBudget::Hold moved = std::move(first); // the bytes go with the hold, counted once
        try {
            budget.take(41, "word/media/image2.png");
            ADD_FAILURE() << "41 bytes fit in 40";
        } catch (const BudgetExceeded& error) {
            EXPECT_STREQ(error.what(), "word/media/image2.png is too large to process");
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
        }
        moved.add(40, "more"); // a refusal took nothing
        EXPECT_THROW(budget.take(1, "one"), BudgetExceeded);
    }
    EXPECT_NO_THROW(budget.take(100, "all of it")); // everything came back

    MemoryBudget::Hold unbudgeted;
    EXPECT_NO_THROW(unbudgeted.add(std::uint64_t{1} << 62, "no budget"));
}

TEST(MemoryBudget, ThreadsTakingAndGivingBackLeaveItWhole)
{
    MemoryBudget budget(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&budget] {
            for (int i = 0; i < 20000; ++i) {
                try {
                    MemoryBudget::Hold hold = budget.take(300, "piece");
                    hold.add(7, "more");
                } catch (const BudgetExceeded&) {
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_NO_THROW(budget.take(1000, "all of it"));
    EXPECT_THROW(budget.take(1001, "more than all"), BudgetExceeded);
}

} // namespace
} // namespace compactra
