#pragma once

// JPEG (ITU-T T.81) decoding through libjpeg-turbo, keeping the EXIF block.

#include "image/Image.h"
#include "image/ImageDecoder.h"

#include <span>

namespace compactra::image {

Image decodeJpeg(std::span<const std::byte> bytes, const DecodeOptions& options);

} // namespace compactra::image
