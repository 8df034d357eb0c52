/*
 * Checks fitLongerSide against a table of source sizes and limits. A picture whose longer side
 * exceeds the limit is scaled so that side equals the limit, with the other side rounded to
 * nearest and halves going away from zero. A picture already within the limit gives no size.
 */
#include "image/TargetSize.h"

#include <gtest/gtest.h>

namespace compactra::image {
namespace {

TEST(TargetSize, LongerSideLimit)
{
    // For example, 4000 × 3000 at 1280 keeps 3000 × 1280 / 4000 = 960; a longer side equal to the
    // limit, as in 1920 × 1920, counts as fitting.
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

} // namespace
} // namespace compactra::image
