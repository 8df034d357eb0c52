#pragma once

// Picture sizes and the geometry of target sizes; each tool's own sizes stand
// beside its job in tools/.

#include <optional>

namespace compactra::image {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The nearest integer to the exact value of `value`, halves away from zero.
int roundToPixels(double value);

// The size that brings the longer side down to `limit`, keeping the proportions;
// nothing when neither side exceeds it. The shorter side may come out as 0 for
// extreme proportions: callers treat that as a picture they cannot shrink.
std::optional<PixelSize> fitLongerSide(PixelSize source, int limit);

// `source` scaled to `width`, the height following the proportions (0 possible).
PixelSize scaledToWidth(PixelSize source, int width);

} // namespace compactra::image
