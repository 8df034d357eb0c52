#include "image/TargetSize.h"
#include "tools/ZipPictures.h"

#include <gtest/gtest.h>

namespace compactra::ziptool {
namespace {

using image::scaledToWidth;

TEST(ZipPictures, SeventyPercentOfTheWidth)
{
    // The product as a double decides: 3 × 0.7 is 2.0999… (2), 5 × 0.7 rounds to exactly 3.5 (4).
    const std::pair<int, int> cases[] = {{3, 2}, {1, 1}, {5, 4}, {10, 7}, {1000, 700}, {10000, 7000}};
    for (const auto& [width, expected] : cases)
        EXPECT_EQ(pictureTargetWidth(width), expected) << width;
    EXPECT_EQ(scaledToWidth({1000, 1}, pictureTargetWidth(1000)), (image::PixelSize{700, 1}));
    EXPECT_EQ(scaledToWidth({3601, 1}, 1800), (image::PixelSize{1800, 0})); // a height of 0 keeps the entry
}

} // namespace
} // namespace compactra::ziptool
