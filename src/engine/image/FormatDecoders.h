#pragma once

// One decoder per picture format, each behind the same signature. Only the
// dispatcher in ImageDecoder.cpp calls them; everyone else calls decode().

#include "image/Image.h"
#include "image/ImageDecoder.h"

#include <cstdint>
#include <optional>
#include <span>

namespace compactra::image {

// Counts the pixels of every frame a decoder is about to allocate, so that a
// thousand-frame animation is held to the same budget as one large picture.
class FrameBudget {
public:
    explicit FrameBudget(const DecodeLimits& limits) : limits_(limits) {}
    // Throws like checkDimensions() when this frame does not fit what is left.
    void take(std::int64_t width, std::int64_t height);

private:
    DecodeLimits limits_;
};

Image decodeJpeg(std::span<const std::byte> bytes, const DecodeOptions& options);
Image decodePng(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeGif(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeWebP(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeTiff(std::span<const std::byte> bytes, const DecodeLimits& limits);
// PSD and TGA, through stb_image.
Image decodeWithStb(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeBmp(std::span<const std::byte> bytes, const DecodeLimits& limits);
// A bitmap's info header, palette and pixels starting at `dibStart`; icons double
// the height for their mask and keep alpha in the fourth byte of 32-bit pixels.
Image decodeDib(std::span<const std::byte> file, std::size_t dibStart, std::optional<std::size_t> pixelOffset, bool icon,
                const DecodeLimits& limits);
Image decodePnm(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeIco(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodePvr(std::span<const std::byte> bytes, const DecodeLimits& limits);
Image decodeOpenExr(std::span<const std::byte> bytes, const DecodeLimits& limits);

} // namespace compactra::image
