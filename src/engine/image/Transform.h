#pragma once

// Geometry on every frame of a picture: EXIF turning and resizing to an exact size.

#include "image/Image.h"
#include "image/ImageDecoder.h"
#include "image/TargetSize.h"

#include <functional>
#include <optional>
#include <span>

namespace compactra::image {

// Samples below 8 bits become one byte each (grey levels stretched to 0-255,
// palette indices kept), so that pixels can be moved one by one.
void widenToByteSamples(Image& image);

// Turns every frame upright for EXIF orientation 2-8 (1 leaves it as it is).
void turnUpright(Image& image, int orientation);

// When the EXIF orientation is not 1: turns the pixels upright and removes the
// orientation entry, so that no viewer turns them a second time.
void applyExifOrientation(Image& image);

// The size a picture of a given full upright size is to be taken to; nothing
// leaves it at its size.
using TargetRule = std::function<std::optional<PixelSize>(PixelSize upright)>;

struct PlannedDecode {
    Image image;           // as stored, not yet turned; a JPEG perhaps at a DCT scale
    PixelSize fullUpright; // the picture's full size once turned upright
};

// Decodes `bytes` for a resize by `targetFor`: a JPEG that will shrink is decoded
// at a DCT scale, planned for the orientation its EXIF block gives.
// Exact targets come from `fullUpright`, so the scale never changes an output size.
PlannedDecode decodeForResize(std::span<const std::byte> bytes, const TargetRule& targetFor, const DecodeLimits& limits = {});

enum class Sampler { NearestNeighbour, Bilinear };

// Every frame to exactly `size` (both sides at least 1). Palette pictures are
// always sampled nearest-neighbour: blending indices would make other colours.
void resize(Image& image, PixelSize size, Sampler sampler);

} // namespace compactra::image
