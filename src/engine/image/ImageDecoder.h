#pragma once

// Picture formats recognised from their bytes, never their names, and decoded
// within limits that are checked before any pixel buffer exists.

#include "common/MemoryBudget.h"
#include "image/Image.h"
#include "image/TargetSize.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace compactra::image {

enum class Format { Jpeg, Png, Gif, WebP, Tiff, Psd, OpenExr, Bmp, Tga, Ico, Pvr, Pnm };

// The first format, in the order above, whose signature the bytes carry.
std::optional<Format> detectFormat(std::span<const std::byte> bytes);

struct DecodeLimits {
    // 2^28 pixels (a 16384 × 16384 square, or a 300 dpi A0 poster with room to spare)
    // and 65535 on either side: every real photo and scan fits, and at 4 bytes per
    // pixel the largest buffer stays at 1 GiB. The pixel count covers all frames of
    // an animation together.
    std::uint64_t maxPixels = std::uint64_t{1} << 28;
    int maxSide = 65535;
    // Frames of an animation or pages of a TIFF beyond this many are not decoded
    // (a tool that keeps only the first frame asks for 1).
    std::size_t maxFrames = SIZE_MAX;
    // The input's memory: each frame's pixels are counted against it (4 bytes each)
    // before they are allocated, and a progressive JPEG's coefficients too.
    MemoryBudget::Hold* memory = nullptr;
};

struct DecodeOptions {
    DecodeLimits limits;
    // JPEG only: decode at 1/8 to 8/8 of the size with the DCT when the picture
    // will be shrunk at least that much anyway (8 decodes at full size).
    int jpegScaleEighths = 8;
};

// Throws Error(LimitExceeded) when the claimed size is beyond `limits`, and
// BudgetExceeded when its pixels do not fit the memory left; counts them otherwise.
void checkDimensions(std::int64_t width, std::int64_t height, const DecodeLimits& limits);

// What a JPEG's header says before any pixel is decoded.
struct JpegHeader {
    PixelSize stored;    // as stored, before turning upright
    int orientation = 1; // from the EXIF block the decoder keeps, 1 to 8
};

// The header of a JPEG; nothing for other formats or a damaged header. For
// planning a DCT-scaled decode before decoding.
std::optional<JpegHeader> peekJpeg(std::span<const std::byte> bytes);

// The fewest eighths (1 to 8) at which libjpeg's DCT scaling (sides rounded up)
// still gives at least `target` on both sides. Longer side is compared with longer
// side, so a target computed after turning the picture upright works as well.
int jpegScaleEighthsFor(PixelSize stored, PixelSize target);

// Decodes every frame. Throws Error(Unsupported) when no format matches.
Image decode(std::span<const std::byte> bytes, const DecodeOptions& options = {});

} // namespace compactra::image
