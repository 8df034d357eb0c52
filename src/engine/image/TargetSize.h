#pragma once

// Where each picture tool takes a picture's size, in one place: the Image tool's
// size classes and side limit, its retry width, the Office tools' width profiles
// and the ZIP tool's fixed shrink.

#include <cstdint>
#include <optional>

namespace compactra::image {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The nearest integer to the exact value of `value`, halves away from zero.
int roundToPixels(double value);

// The Image tool's side limit and JPEG quality for a picked file of `bytes`; the
// size in MiB is compared strictly greater-than, top to bottom.
struct ImageSizeClass {
    int sideLimit;
    int quality;
    bool operator==(const ImageSizeClass&) const = default;
};
ImageSizeClass imageSizeClass(std::int64_t bytes);

// The Image tool's second try, for files of more than 1 MiB: 1280 wide at quality 40.
inline constexpr int kRetryWidth = 1280;
inline constexpr int kRetryQuality = 40;
bool imageRetryAllowed(std::int64_t bytes);

// The size that brings the longer side down to `limit`, keeping the proportions;
// nothing when neither side exceeds it. The shorter side may come out as 0 for
// extreme proportions: callers treat that as a picture they cannot shrink.
std::optional<PixelSize> fitLongerSide(PixelSize source, int limit);

// `source` scaled to `width`, the height following the proportions (0 possible).
PixelSize scaledToWidth(PixelSize source, int width);

// The Word and PowerPoint pictures' widths: wider than `maxWidth` gives `maxWidth`,
// otherwise width × `scale`, never below 1.
struct WidthProfile {
    int maxWidth;
    double scale;
    int jpegQuality;
};
inline constexpr WidthProfile kBalancedProfile{.maxWidth = 1800, .scale = 0.8, .jpegQuality = 70};
inline constexpr WidthProfile kAggressiveProfile{.maxWidth = 1280, .scale = 0.65, .jpegQuality = 55};
int profileTargetWidth(int width, const WidthProfile& profile);

// The ZIP tool's pictures: 70 % of the width, never below 1, no upper limit.
int zipToolTargetWidth(int width);

} // namespace compactra::image
