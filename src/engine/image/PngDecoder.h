#pragma once

// PNG (ISO/IEC 15948) decoding through libpng, keeping colour type, bit depth and palette.

#include "image/Image.h"
#include "image/ImageDecoder.h"

#include <span>

namespace compactra::image {

Image decodePng(std::span<const std::byte> bytes, const DecodeLimits& limits);

} // namespace compactra::image
