#pragma once

// A JPEG written again at another quality without leaving the DCT domain (ITU-T
// T.81 coefficients, dequantized and quantized again), for pictures that keep their
// size and are already stored as encodeJpeg() writes them.

#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace compactra::image {

// What the stored picture is, as far as the requantizing route cares.
struct JpegLayout {
    int components = 0;
    bool ycbcr = false;       // colour transformed as YCbCr (not RGB, CMYK or YCCK)
    bool fullChroma = false;  // every component sampled 1×1
    int precision = 8;        // bits per sample
};

// Whether a picture stored as `layout` holds exactly the components, colour
// transform and sampling that encodeJpeg() writes with `options`, so that its
// coefficients can be carried over: YCbCr, three components at 1×1, 8 bits.
bool requantizable(const JpegLayout& layout, const JpegOptions& options);

// When requantizable(): the same baseline JPEG (tables, sampling, JFIF and EXIF
// segments) that encodeJpeg() makes of the decoded picture with `options`, its
// coefficients taken from `bytes` and quantized again rather than computed from
// pixels: the IDCT, colour conversions and forward DCT of the pixel route are
// skipped, and with them their rounding. Nothing, before any coefficient is read,
// for another layout or when the coefficients do not fit `limits.memory` (where
// they are counted). Throws Error like decode() for a damaged or oversized picture.
std::optional<std::vector<std::byte>> requantizeJpeg(std::span<const std::byte> bytes, const JpegOptions& options,
                                                     const DecodeLimits& limits = {});

} // namespace compactra::image
