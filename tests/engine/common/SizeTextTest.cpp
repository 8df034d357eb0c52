/*
 * Pins down the text forms of sizes and ratios with tables of inputs and exact expected strings,
 * including zero, negative and boundary values. formatFixed rounds the exact value of the double,
 * with halves away from zero. formatBytes picks a binary unit from B up to EB. The ratio functions
 * give the percentage saved, with and without clamping at zero. The tool-specific formatters each
 * keep their own units and rounding.
 */
#include "common/SizeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace compactra {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

TEST(FormatFixed, RoundsExactValueWithHalvesAwayFromZero)
{
    const FixedCase cases[] = {
        {1.125, 2, "1.13"},   // exact tie: printf alone would give 1.12
        {-1.125, 2, "-1.13"},
        {0.125, 2, "0.13"},
        {2.675, 2, "2.67"},   // the double is just below 2.675, so no tie
        {1.005, 2, "1.00"},   // likewise just below
        {0.5, 0, "1"},
        {1.5, 0, "2"},
        {2.5, 0, "3"},        // round-half-even would give 2
        {-2.5, 0, "-3"},
        {0.499, 0, "0"},
        {75.0, 2, "75.00"},
        {-20.0, 2, "-20.00"},
        {0.0, 2, "0.00"},
        {4503599627370495.5, 0, "4503599627370496"}, // a tie at the edge of the double's precision
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
}

TEST(FormatBytes, EdgeValues)
{
    // 1152 bytes is exactly 1.125 KB and rounds up to 1.13. 1048575 bytes is just under 1024 KB,
    // so it shows as 1024.00 KB without moving to MB. INT64_MAX is one byte short of 8 EB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},
        {-5, "0 B"},
        {1, "1.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KB"},
        {1152, "1.13 KB"},
        {1'048'575, "1024.00 KB"},
        {1'048'576, "1.00 MB"},
        {1'073'741'824, "1.00 GB"},
        {1'099'511'627'775, "1024.00 GB"},
        {1'099'511'627'776, "1.00 TB"},
        {INT64_MAX, "8.00 EB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(formatBytes(bytes), expected) << bytes;
}

TEST(FormatBytes, EveryPowerOf1024StartsItsUnit)
{
    // Unit choice goes through logarithms; check that none of them lands one unit low.
    const char* units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    std::int64_t power = 1;
    for (const char* unit : units) {
        EXPECT_EQ(formatBytes(power), std::string("1.00 ") + unit);
        // The guard stops at 2^60, the start of EB; one more multiply by 1024 would overflow
        // int64.
        if (power <= INT64_MAX / 1024)
            power *= 1024;
    }
}

struct RatioCase {
    std::int64_t original;
    std::int64_t result;
    double shared;
    double clamped;
};

TEST(CompressionRatio, SharedAndClampedForms)
{
    // Each row gives the percentage saved, (original minus result) over original: 250 of 1000
    // gives 75. Growth to 1200 gives -20, which the clamped form raises to 0. A zero or negative
    // original, or a zero result, gives 0.
    const RatioCase cases[] = {
        {1000, 250, 75, 75},
        {1000, 1200, -20, 0},
        {1000, 0, 0, 0},
        {0, 500, 0, 0},
        {-1, 500, 0, 0},
        {1000, 1000, 0, 0},
        {1000, 1, 99.9, 99.9},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(compressionRatio(c.original, c.result), c.shared) << c.original << " " << c.result;
        EXPECT_DOUBLE_EQ(clampedCompressionRatio(c.original, c.result), c.clamped) << c.original << " " << c.result;
    }
    EXPECT_EQ(formatPercent(compressionRatio(1000, 250)), "75.00%");
    EXPECT_EQ(formatPercent(compressionRatio(1000, 1200)), "-20.00%");
    EXPECT_EQ(formatPercent(clampedCompressionRatio(1000, 1200)), "0.00%");
}

TEST(SavedShare, DiffersFromTheSharedFormAtExactHalves)
{
    const struct {
        std::int64_t original;
        std::int64_t result;
        const char* saved;
        const char* shared;
    } cases[] = {
        {160, 83, "48.13%", "48.12%"},
        {1000, 250, "75.00%", "75.00%"},
        {1000, 1200, "-20.00%", "-20.00%"},
        {1000, 0, "0.00%", "0.00%"},
        {0, 500, "0.00%", "0.00%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatPercent(savedShare(c.original, c.result)), c.saved) << c.original << " " << c.result;
        EXPECT_EQ(formatPercent(compressionRatio(c.original, c.result)), c.shared) << c.original << " " << c.result;
    }
}

TEST(FormatFileSizeDecimal, ImageToolForms)
{
    // Below a million bytes the result is whole decimal kilobytes with halves rounded up: 500
    // gives 1, 2500 gives 3 and 999999 gives 1000 KB. From a million on it becomes MB with two
    // decimals, so 12345678 gives 12.35.
    const std::pair<double, const char*> cases[] = {
        {0, "0 KB"},
        {-3, "0 KB"},
        {499, "0 KB"},
        {500, "1 KB"},
        {1500, "2 KB"},
        {2500, "3 KB"},
        {999'999, "1000 KB"},
        {1'000'000, "1.00 MB"},
        {12'345'678, "12.35 MB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(formatFileSizeDecimal(bytes), expected) << bytes;
}

TEST(FormatFileSizeBinary, PdfToolForms)
{
    // Below 1024 bytes the count is shown whole; the largest unit is MB, so 5 GiB shows as 5120.00
    // MB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1'048'575, "1024.00 KB"},
        {1'048'576, "1.00 MB"},
        {5LL * 1024 * 1024 * 1024, "5120.00 MB"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(formatFileSizeBinary(bytes), expected) << bytes;
}

TEST(FormatKilobytes, SpreadsheetToolForms)
{
    EXPECT_EQ(formatKilobytes(0), "0.00 KB");
    EXPECT_EQ(formatKilobytes(1152), "1.13 KB");
    EXPECT_EQ(formatKilobytes(5 * 1024 * 1024), "5120.00 KB");

    const struct {
        std::int64_t original;
        std::int64_t result;
        const char* expected;
    } saved[] = {
        {0, 100, "0 KB"},
        {100, 0, "0 KB"},
        {1000, 1200, "0.00 KB"},
        {2048, 1024, "1.00 KB"},
        {3000, 1, "2.93 KB"},
    };
    for (const auto& c : saved)
        EXPECT_EQ(formatKilobytesSaved(c.original, c.result), c.expected) << c.original << " " << c.result;
}

} // namespace
} // namespace compactra
