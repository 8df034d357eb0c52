#pragma once

// The parts of an EXIF block (TIFF header onwards, as Image::exif holds it) that
// the picture tools act on.

#include <cstddef>
#include <span>
#include <vector>

namespace compactra::image {

// The orientation entry, 1 to 8; a missing, damaged or out-of-range entry reads as 1.
int exifOrientation(std::span<const std::byte> exif);

// The same block without its orientation entry; everything else is written back
// as libexif read it, unknown tags included.
std::vector<std::byte> exifWithoutOrientation(std::span<const std::byte> exif);

} // namespace compactra::image
