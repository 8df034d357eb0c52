#pragma once

// Geometry on every frame of a picture: EXIF turning and resizing to an exact size.

#include "image/Image.h"
#include "image/TargetSize.h"

namespace compactra::image {

// Samples below 8 bits become one byte each (grey levels stretched to 0-255,
// palette indices kept), so that pixels can be moved one by one.
void widenToByteSamples(Image& image);

// Turns every frame upright for EXIF orientation 2-8 (1 leaves it as it is).
void turnUpright(Image& image, int orientation);

// When the EXIF orientation is not 1: turns the pixels upright and removes the
// orientation entry, so that no viewer turns them a second time.
void applyExifOrientation(Image& image);

enum class Sampler { NearestNeighbour, Bilinear };

// Every frame to exactly `size` (both sides at least 1). Palette pictures are
// always sampled nearest-neighbour: blending indices would make other colours.
void resize(Image& image, PixelSize size, Sampler sampler);

} // namespace compactra::image
