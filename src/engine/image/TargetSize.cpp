#include "image/TargetSize.h"

#include <algorithm>
#include <cmath>

namespace compactra::image {

int roundToPixels(double value)
{
    return static_cast<int>(std::round(value)); // std::round takes halves away from zero
}

ImageSizeClass imageSizeClass(std::int64_t bytes)
{
    const double mebibytes = static_cast<double>(bytes) / 1'048'576;
    if (mebibytes > 12)
        return {1280, 50};
    if (mebibytes > 6)
        return {1600, 60};
    if (mebibytes > 3)
        return {1920, 70};
    return {1920, 85};
}

bool imageRetryAllowed(std::int64_t bytes)
{
    return static_cast<double>(bytes) / 1'048'576 > 1;
}

std::optional<PixelSize> fitLongerSide(PixelSize source, int limit)
{
    if (source.width <= limit && source.height <= limit)
        return std::nullopt;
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

int profileTargetWidth(int width, const WidthProfile& profile)
{
    if (width > profile.maxWidth)
        return profile.maxWidth;
    return std::max(1, roundToPixels(width * profile.scale));
}

int zipToolTargetWidth(int width)
{
    return std::max(1, roundToPixels(width * 0.7));
}

} // namespace compactra::image
