/*
 * Computes resize targets from a source size, rounding halves away from zero.
 */
#include "image/TargetSize.h"

#include <algorithm>
#include <cmath>

namespace compactra::image {

int roundToPixels(double value)
{
    return static_cast<int>(std::round(value)); // std::round takes halves away from zero
}

std::optional<PixelSize> fitLongerSide(PixelSize source, int limit)
{
    if (source.width <= limit && source.height <= limit)
        return std::nullopt;
    // Squares skip the ratio, so both sides land exactly on the limit.
    if (source.width == source.height)
        return PixelSize{limit, limit};
    const double ratio = static_cast<double>(limit) / std::max(source.width, source.height);
    if (source.width > source.height)
        return PixelSize{limit, roundToPixels(ratio * source.height)};
    return PixelSize{roundToPixels(ratio * source.width), limit};
}

PixelSize scaledToWidth(PixelSize source, int width)
{
    return {width, roundToPixels(static_cast<double>(width) * source.height / source.width)};
}

} // namespace compactra::image
