#include "common/Error.h"
#include "tools/SizeTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace compactra::tools {
namespace {

TEST(ByteSizeText, UnitsAsPeopleWriteThem)
{
    const struct {
        const char* text;
        std::int64_t bytes;
    } cases[] = {
        {"123456", 123456},         {"1", 1},          {"900K", 900'000},     {"900k", 900'000},
        {"900KB", 900'000},         {"10MB", 10'000'000}, {"10mb", 10'000'000}, {"10 MB", 10'000'000},
        {"1.5M", 1'500'000},        {"2GB", 2'000'000'000}, {"1KiB", 1024},    {"1.5MiB", 1'572'864},
        {"1GiB", 1'073'741'824},    {"0.1KiB", 102},   {"512B", 512},         {"2.5", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseByteSize(c.text), c.bytes) << c.text;
}

TEST(ByteSizeText, AnythingElseIsRefused)
{
    for (const char* text : {"", "MB", "10 MBs", "10MiBs", "ten", "-5K", "0", "0.0001K", "1e6", "10  MB", "1..5M", "5T",
                             "10 M B", "99999999999GiB", " 10MB"}) {
        try {
            parseByteSize(text);
            ADD_FAILURE() << "'" << text << "' was taken";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Unsupported) << text;
            EXPECT_NE(std::string(error.what()).find("900K, 10MB or 1.5MiB"), std::string::npos) << error.what();
        }
    }
}

// Sizes falling along ten steps; the search must pick the first that fits, count
// every encode it asked for, and try the last step before it gives up.
TEST(TargetSearchTest, FindsTheFirstStepThatFitsInFewAttempts)
{
    const std::vector<std::int64_t> sizes{1000, 900, 800, 700, 600, 500, 400, 300, 200, 100};
    const struct {
        std::int64_t maxBytes;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {5000, 0}, // the first fits: the bisection still started in the middle
        {1000, 0}, // exactly at the first step's size
        {999, 1},
        {600, 4},  // exactly at a step's size: that step, not the next
        {599, 5},
        {100, 9},  // only the last
        {99, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> asked;
        const TargetSearch search = searchLadder(sizes.size(), c.maxBytes, [&](std::size_t step) {
            asked.push_back(step);
            return sizes[step];
        });
        EXPECT_EQ(search.chosen, c.chosen) << c.maxBytes;
        EXPECT_EQ(search.attempts, static_cast<int>(asked.size())) << c.maxBytes;
        EXPECT_LE(search.attempts, 4) << c.maxBytes; // ceil(log2(11))
        EXPECT_EQ(search.smallest, sizes[*std::max_element(asked.begin(), asked.end())]) << c.maxBytes;
        if (!c.chosen) {
            EXPECT_EQ(asked.back(), sizes.size() - 1);
        }
    }
}

TEST(TargetSearchTest, TheLadderStopsAtTheFloorUnlessAskedAndFitsTheAttemptBound)
{
    const auto floored = qualityLadder(false);
    const auto all = qualityLadder(true);
    EXPECT_EQ(floored.back(), kQualityFloor);
    EXPECT_EQ(kQualityFloor, (QualityStep{30, 800, 72}));
    EXPECT_EQ(all.back(), (QualityStep{10, 320, 29}));
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i].jpegQuality, all[i - 1].jpegQuality) << i;
        EXPECT_LT(all[i].longerSide, all[i - 1].longerSide) << i;
        EXPECT_LT(all[i].pixelsPerInch, all[i - 1].pixelsPerInch) << i;
    }
    // The keep-text copy's own setting is a step of the ladder.
    EXPECT_NE(std::find(floored.begin(), floored.end(), QualityStep{60, 1600, 150}), floored.end());
    // Bisection over n steps asks at most ceil(log2(n + 1)) times.
    EXPECT_LE(all.size() + 1, std::size_t{1} << kMaxTargetAttempts);
    // The longest way down is to the first step; giving up asks one time less.
    const TargetSearch first = searchLadder(all.size(), 1, [](std::size_t) { return std::int64_t{1}; });
    EXPECT_EQ(first.attempts, kMaxTargetAttempts);
    EXPECT_EQ(first.chosen, 0u);
    const TargetSearch none = searchLadder(all.size(), 0, [](std::size_t) { return std::int64_t{1}; });
    EXPECT_EQ(none.attempts, kMaxTargetAttempts - 1);
    EXPECT_FALSE(none.chosen);
}

// The failure names the lever the job moved, and points at --allow-low-quality only
// while the floor held.
TEST(TargetSearchTest, AnUnreachableTargetNamesTheLastStepAndItsLever)
{
    const struct {
        SizeTarget target;
        SizeLever lever;
        const char* message;
    } cases[] = {
        {{.maxBytes = 1000}, SizeLever::LongerSide,
         "Cannot fit under 1000 bytes: the smallest result, at JPEG quality 30 and 800 px on the longer side, is 5000 bytes; "
         "nothing was written (lower quality only when allowed: --allow-low-quality)"},
        {{.maxBytes = 1000}, SizeLever::PixelsPerInch,
         "Cannot fit under 1000 bytes: the smallest result, at JPEG quality 30 and 72 pixels per inch, is 5000 bytes; "
         "nothing was written (lower quality only when allowed: --allow-low-quality)"},
        {{.maxBytes = 1000, .allowLowQuality = true}, SizeLever::PixelsPerInch,
         "Cannot fit under 1000 bytes: the smallest result, at JPEG quality 10 and 29 pixels per inch, is 5000 bytes; "
         "nothing was written"},
    };
    for (const auto& c : cases) {
        std::vector<QualityStep> asked;
        try {
            searchTarget(c.target, c.lever, [&](QualityStep step) {
                asked.push_back(step);
                return std::int64_t{5000};
            });
            ADD_FAILURE() << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), qualityLadder(c.target.allowLowQuality).back());
    }
}

} // namespace
} // namespace compactra::tools
