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

// A buffer grown one element at a time holds its old block and its new one while
// they move: it fits in the budget only as far as both do, with smaller steps where
// doubling does not fit, and everything comes back when the hold ends.
TEST(MemoryBudget, GrowingWithinCountsTheOldAndTheNewBlock)
{
    const struct {
        std::uint64_t budget;
        std::size_t fits;
    } cases[] = {
        {1000, 512},  // 512 + 1024 does not fit, nor 512 + 640, nor 512 + 513
        {1200, 640},  // 512 + 640 does, by a quarter more
        {1536, 1024}, // 512 + 1024 exactly
        {2048, 1024}, // 1024 + 1025 is one too many
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        MemoryBudget budget(c.budget);
        std::vector<std::uint8_t> buffer;
        {
            MemoryBudget::Hold hold(&budget);
            try {
                for (;;) {
                    growWithin(hold, buffer, 1, "the buffer");
                    ASSERT_LE(buffer.capacity(), c.budget);
                    buffer.push_back(1);
                }
            } catch (const BudgetExceeded& error) {
                EXPECT_STREQ(error.what(), "the buffer is too large to process");
            }
            EXPECT_EQ(buffer.size(), c.fits);
            EXPECT_THROW(budget.take(c.budget - buffer.capacity() + 1, "more"), BudgetExceeded);
            EXPECT_NO_THROW(budget.take(c.budget - buffer.capacity(), "the rest"));
        }
        EXPECT_NO_THROW(budget.take(c.budget, "all of it"));
    }
}

} // namespace
} // namespace compactra
