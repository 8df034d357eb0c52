/*
 * Recognises a picture format by testing the leading bytes against an ordered table of sniffers
 * and hands the bytes to that format's decoder. checkDimensions refuses empty or oversized claimed
 * sizes and charges their pixels to the memory hold, and FrameBudget runs that check per frame
 * while shrinking its own pixel allowance. jpegScaleEighthsFor picks the smallest DCT scale that
 * still reaches a target size.
 */
#include "image/ImageDecoder.h"

#include "common/Error.h"
#include "image/FormatDecoders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace compactra::image {

namespace {

bool startsWith(std::span<const std::byte> bytes, std::string_view magic, std::size_t at = 0)
{
    // The length check comes first, so a short input is a miss rather than a read past its end.
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t at)
{
    // Offsets past the end read as 0, so sniffers can probe short inputs without their own checks.
    return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
}

bool isJpeg(std::span<const std::byte> b) { return startsWith(b, "\xFF\xD8\xFF"); }
bool isPng(std::span<const std::byte> b) { return startsWith(b, "\x89PNG\r\n\x1A\n"); }
bool isGif(std::span<const std::byte> b) { return startsWith(b, "GIF87a") || startsWith(b, "GIF89a"); }
bool isWebP(std::span<const std::byte> b) { return startsWith(b, "RIFF") && startsWith(b, "WEBP", 8); }
// Signatures with zero bytes need an explicit length; a string_view built from the literal alone
// would stop at the first zero.
bool isTiff(std::span<const std::byte> b) { return startsWith(b, std::string_view("II*\0", 4)) || startsWith(b, std::string_view("MM\0*", 4)); }
bool isPsd(std::span<const std::byte> b) { return startsWith(b, "8BPS"); }
bool isOpenExr(std::span<const std::byte> b) { return startsWith(b, "\x76\x2F\x31\x01"); }
bool isBmp(std::span<const std::byte> b) { return startsWith(b, "BM") && b.size() >= 26; }
// Bytes 4 and 5 are the picture count decodeIco reads; a zero count is not taken as an icon.
bool isIco(std::span<const std::byte> b) { return startsWith(b, std::string_view("\0\0\1\0", 4)) && byteAt(b, 4) + byteAt(b, 5) > 0; }
bool isPvr(std::span<const std::byte> b) { return startsWith(b, "PVR\x03") || startsWith(b, "PVR!", 44); }

// TGA has no signature; like stb_image, accept a header whose fields are all plausible.
bool isTga(std::span<const std::byte> b)
{
    if (b.size() < 18)
        return false;
    const std::uint8_t colourMapType = byteAt(b, 1);
    const std::uint8_t type = byteAt(b, 2);
    const std::uint8_t depth = byteAt(b, 16);
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // Width and height are little-endian 16-bit fields at 12 and 14.
    const int width = byteAt(b, 12) | (byteAt(b, 13) << 8);
    const int height = byteAt(b, 14) | (byteAt(b, 15) << 8);
    return colourMapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

bool isPnm(std::span<const std::byte> b)
{
    const std::uint8_t kind = byteAt(b, 1);
    const std::uint8_t next = byteAt(b, 2);
    // After the digit a whitespace or '#' must follow, so a text file merely beginning "P3" and a
    // letter is refused.
    return byteAt(b, 0) == 'P' && kind >= '1' && kind <= '6' && (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '#');
}

struct FormatEntry {
    Format format;
    bool (*sniff)(std::span<const std::byte>);
};

// Detection order is part of the tools' behaviour: the first match wins.
constexpr std::array kFormats = {
    FormatEntry{Format::Jpeg, isJpeg}, FormatEntry{Format::Png, isPng},         FormatEntry{Format::Gif, isGif},
    FormatEntry{Format::WebP, isWebP}, FormatEntry{Format::Tiff, isTiff},       FormatEntry{Format::Psd, isPsd},
    FormatEntry{Format::OpenExr, isOpenExr}, FormatEntry{Format::Bmp, isBmp},   FormatEntry{Format::Tga, isTga},
    FormatEntry{Format::Ico, isIco},   FormatEntry{Format::Pvr, isPvr},         FormatEntry{Format::Pnm, isPnm},
};

} // namespace

std::optional<Format> detectFormat(std::span<const std::byte> bytes)
{
    // Entries are tried in table order and the first match wins.
    for (const FormatEntry& entry : kFormats) {
        if (entry.sniff(bytes))
            return entry.format;
    }
    return std::nullopt;
}

void checkDimensions(std::int64_t width, std::int64_t height, const DecodeLimits& limits)
{
    if (width <= 0 || height <= 0)
        throw Error(ErrorKind::Malformed, "The picture claims an empty size");
    // The product is taken in 64 bits: 65535 × 65535 overflows 32 bits.
    if (width > limits.maxSide || height > limits.maxSide
        || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > limits.maxPixels)
        throw Error(ErrorKind::LimitExceeded, "The picture claims " + std::to_string(width) + " × " + std::to_string(height)
                                                  + " pixels, more than this program decodes");
    // Four bytes per pixel are charged: 1000 × 1000 adds 4,000,000.
    if (limits.memory)
        limits.memory->add(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4, "The picture");
}

int jpegScaleEighthsFor(PixelSize stored, PixelSize target)
{
    // Short side is matched with short side: stored 4000 × 3000, target 1000 × 800 fails at 1
    // (375) and 2 (750) and passes at 3, giving 1125 ≥ 800 and 1500 ≥ 1000.
    const auto [storedShort, storedLong] = std::minmax(stored.width, stored.height);
    const auto [targetShort, targetLong] = std::minmax(target.width, target.height);
    for (int eighths = 1; eighths < 8; ++eighths) {
        const auto scaled = [&](int side) { return (std::int64_t{side} * eighths + 7) / 8; };
        if (scaled(storedShort) >= targetShort && scaled(storedLong) >= targetLong)
            return eighths;
    }
    // No scale below full size reaches the target.
    return 8;
}

void FrameBudget::take(std::int64_t width, std::int64_t height)
{
    checkDimensions(width, height, limits_);
    // Checked against the remaining allowance first, so the subtraction cannot wrap, and each
    // later frame is held to what earlier frames left.
    limits_.maxPixels -= static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

Image decode(std::span<const std::byte> bytes, const DecodeOptions& options)
{
    const std::optional<Format> format = detectFormat(bytes);
    if (!format)
        throw Error(ErrorKind::Unsupported, "The file is not a picture in a known format");
    switch (*format) {
    case Format::Jpeg:
        return decodeJpeg(bytes, options);
    case Format::Png:
        return decodePng(bytes, options.limits);
    case Format::Gif:
        return decodeGif(bytes, options.limits);
    case Format::WebP:
        return decodeWebP(bytes, options.limits);
    case Format::Tiff:
        return decodeTiff(bytes, options.limits);
    case Format::Psd:
    // PSD and TGA both go to the stb_image decoder.
    case Format::Tga:
        return decodeWithStb(bytes, options.limits);
    case Format::Bmp:
        return decodeBmp(bytes, options.limits);
    case Format::Pnm:
        return decodePnm(bytes, options.limits);
    case Format::OpenExr:
        return decodeOpenExr(bytes, options.limits);
    case Format::Ico:
        return decodeIco(bytes, options.limits);
    case Format::Pvr:
        return decodePvr(bytes, options.limits);
    }
    // Reached only for a value outside the enumerators.
    throw Error(ErrorKind::Unsupported, "The file is not a picture in a known format");
}

} // namespace compactra::image
