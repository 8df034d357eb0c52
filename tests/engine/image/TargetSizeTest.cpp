#include "image/TargetSize.h"

#include <gtest/gtest.h>

namespace compactra::image {
namespace {

TEST(TargetSize, ImageSizeClassesAreStrictlyGreaterThan)
{
    const std::pair<std::int64_t, ImageSizeClass> cases[] = {
        {12'582'913, {1280, 50}},
        {12'582'912, {1600, 60}}, // exactly 12 MiB
        {6'291'457, {1600, 60}},
        {6'291'456, {1920, 70}},  // exactly 6 MiB
        {3'145'729, {1920, 70}},
        {3'145'728, {1920, 85}},  // exactly 3 MiB
        {0, {1920, 85}},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(imageSizeClass(bytes), expected) << bytes;
    EXPECT_FALSE(imageRetryAllowed(1'048'576));
    EXPECT_TRUE(imageRetryAllowed(1'048'577));
}

TEST(TargetSize, LongerSideLimit)
{
    const struct {
        PixelSize source;
        int limit;
        std::optional<PixelSize> expected;
    } cases[] = {
        {{4000, 3000}, 1280, PixelSize{1280, 960}},
        {{1000, 3000}, 1920, PixelSize{640, 1920}},
        {{1920, 1080}, 1920, std::nullopt},
        {{1920, 1920}, 1920, std::nullopt},
        {{3000, 3000}, 1600, PixelSize{1600, 1600}},
        {{1921, 1}, 1920, PixelSize{1920, 1}},
        {{3, 1281}, 1280, PixelSize{3, 1280}},     // 2.998 rounds up
        {{5000, 1}, 1280, PixelSize{1280, 0}},     // 0.256: too thin to shrink
        {{2561, 1}, 1280, PixelSize{1280, 0}},     // 0.4998 rounds down
        {{2560, 1}, 1280, PixelSize{1280, 1}},     // exactly a half: away from zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitLongerSide(c.source, c.limit), c.expected) << c.source.width << "x" << c.source.height;
}

TEST(TargetSize, RetryWidthIsAlways1280)
{
    EXPECT_EQ(scaledToWidth({4000, 3000}, kRetryWidth), (PixelSize{1280, 960}));
    EXPECT_EQ(scaledToWidth({640, 480}, kRetryWidth), (PixelSize{1280, 960}));   // enlarged
    EXPECT_EQ(scaledToWidth({1000, 3000}, kRetryWidth), (PixelSize{1280, 3840})); // tall stays tall
}

TEST(TargetSize, ProfileWidths)
{
    const std::pair<int, int> balanced[] = {{1800, 1440}, {1801, 1800}, {2400, 1800}, {1000, 800}, {1, 1}};
    for (const auto& [width, expected] : balanced)
        EXPECT_EQ(profileTargetWidth(width, kBalancedProfile), expected) << width;
    const std::pair<int, int> aggressive[] = {{1280, 832}, {1281, 1280}, {3000, 1280}, {1, 1}, {2, 1}};
    for (const auto& [width, expected] : aggressive)
        EXPECT_EQ(profileTargetWidth(width, kAggressiveProfile), expected) << width;
}

TEST(TargetSize, ZipToolWidths)
{
    // The product as a double decides: 3 × 0.7 is 2.0999… (2), 5 × 0.7 rounds to exactly 3.5 (4).
    const std::pair<int, int> cases[] = {{3, 2}, {1, 1}, {5, 4}, {10, 7}, {1000, 700}, {10000, 7000}};
    for (const auto& [width, expected] : cases)
        EXPECT_EQ(zipToolTargetWidth(width), expected) << width;
    EXPECT_EQ(scaledToWidth({1000, 1}, zipToolTargetWidth(1000)), (PixelSize{700, 1}));
    EXPECT_EQ(scaledToWidth({3601, 1}, 1800), (PixelSize{1800, 0})); // a height of 0 keeps the entry
}

} // namespace
} // namespace compactra::image
