/*
 * Turns one stored PDF picture into pixels and back into a JPEG. decodePicture accepts only 8-bit
 * grey or RGB data. A JPEG stream is first checked against its dictionary (size from its header,
 * component count from its frame header) and decoded at a DCT scale, raw rows are copied as they
 * are, and either result is resized to the target. encodePicture resizes when needed and encodes,
 * and recodePicture chains the two under one memory hold. decodeScaled instead returns unfiltered
 * samples at a chosen number of eighths, which eighthsKeeping picks as the fewest that still cover
 * a placement.
 */
#include "pdf/PictureRecode.h"

#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/Transform.h"

#include <cstdint>
#include <cstring>
#include <span>

namespace compactra::pdf {

using namespace compactra::image;

namespace {

// The component count of a JPEG's frame header (T.81, B.2.2); nothing when there
// is none before the scan. A decoder turns CMYK into RGB, so the count is read
// from the file to tell a four-component picture from a three-component one.
std::optional<int> jpegComponents(std::span<const std::byte> bytes)
{
    // Bytes 0 and 1 are the SOI marker. Each segment that follows is FF, the marker, then a
    // two-byte big-endian length that counts itself but not the marker.
    std::size_t at = 2; // after SOI
    while (at + 4 <= bytes.size()) {
        if (std::to_integer<int>(bytes[at]) != 0xFF)
            return std::nullopt;
        const int marker = std::to_integer<int>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const std::size_t length = (std::to_integer<std::size_t>(bytes[at + 2]) << 8) | std::to_integer<std::size_t>(bytes[at + 3]);
        // SOF0 to SOF15 carry the frame header; C4, C8 and CC share that range but are not frames.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The component count sits 9 bytes past the marker's FF: marker, length (2), precision
            // (1), height (2), width (2). A length of at least 8 that fits the data keeps that
            // byte inside the buffer.
            if (length < 8 || at + 2 + length > bytes.size())
                return std::nullopt;
            return std::to_integer<int>(bytes[at + 9]);
        }
        // Reaching the start of scan without a frame header, or a length too small to step past,
        // ends the search with nothing.
        if (marker == 0xDA || length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The stored JPEG decoded at `eighths`, when it is the picture its dictionary states.
std::optional<Image> decodeJpeg(const StoredPicture& picture, int eighths, MemoryBudget::Hold& hold)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(picture.bytes.data()), picture.bytes.size());
    // A picture whose JPEG header disagrees with its dictionary on width, height or component
    // count is refused; a missing frame header gives nullopt, which never equals 1 or 3.
    const std::optional<JpegHeader> header = peekJpeg(bytes);
    if (!header || header->stored.width != picture.size.width || header->stored.height != picture.size.height
        || jpegComponents(bytes) != picture.components)
        return std::nullopt;
    // Decoded under the caller's hold, one frame at most, at the given eighths of each side.
    return decode(bytes, {.limits = {.maxFrames = 1, .memory = &hold}, .jpegScaleEighths = eighths});
}

ColorType colorTypeOf(const StoredPicture& picture)
{
    // Anything other than one component maps to RGB; callers refuse component counts other than 1
    // and 3.
    return picture.components == 1 ? ColorType::Grey : ColorType::Rgb;
}

} // namespace

std::optional<std::string> recodePicture(const StoredPicture& picture, PictureSize target, int quality, MemoryBudget* memory)
{
    // The hold lives until the function returns, so the budget counts the pixels through both the
    // decode and the encode.
    MemoryBudget::Hold hold(memory);
    std::optional<Image> image = decodePicture(picture, target, hold);
    if (!image)
        return std::nullopt;
    return encodePicture(std::move(*image), target, quality);
}

std::optional<Image> decodePicture(const StoredPicture& picture, PictureSize target, MemoryBudget::Hold& hold)
{
    const ColorType type = colorTypeOf(picture);
    if (picture.components != 1 && picture.components != 3)
        return std::nullopt;
    Image image;
    try {
        if (picture.jpeg) {
            const std::optional<JpegHeader> header = peekJpeg(std::as_bytes(std::span(picture.bytes)));
            if (!header)
                return std::nullopt;
            std::optional<Image> decoded =
                decodeJpeg(picture, jpegScaleEighthsFor(header->stored, {target.width, target.height}), hold);
            if (!decoded)
                return std::nullopt;
            image = std::move(*decoded);
        } else {
            // Raw rows are measured against the budget before any buffer is made. For 100 by 50
            // RGB, rowBytes is 300 and total is 15000; any data beyond total is ignored.
            checkDimensions(picture.size.width, picture.size.height, {.memory = &hold});
            const std::size_t rowBytes = std::size_t(picture.size.width) * picture.components;
            const std::size_t total = rowBytes * std::size_t(picture.size.height);
            if (picture.bytes.size() < total)
                return std::nullopt; // short data: a viewer fills the rest, we would not
            image.width = picture.size.width;
            image.height = picture.size.height;
            image.colorType = type;
            image.frames.push_back({pixelBuffer(total), 0});
            std::memcpy(image.frames[0].pixels.data(), picture.bytes.data(), total);
        }
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error&) {
        return std::nullopt;
    }
    // A decoder may give back another colour type or depth than the dictionary implies; such a
    // picture is left as stored.
    if (image.frames.empty() || image.colorType != type || image.bitDepth != 8)
        return std::nullopt;
    if (image.width != target.width || image.height != target.height)
        resize(image, {target.width, target.height}, Sampler::Bilinear);
    return image;
}

std::string encodePicture(Image image, PictureSize target, int quality)
{
    // Pixels decoded for a larger target, as when one decode serves several settings, are brought
    // down here.
    if (image.width != target.width || image.height != target.height)
        resize(image, {target.width, target.height}, Sampler::Bilinear);
    const std::vector<std::byte> encoded = encodeJpeg(
        image, {.quality = quality, .writeExif = false, .halfChroma = true, .optimizeCoding = true, .keepGrey = true});
    return std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

int eighthsKeeping(PictureSize stored, PictureSize atLeast)
{
    const auto keeps = [](int side, int eighths, int wanted) {
        return (std::int64_t{side} * eighths + 7) / 8 >= wanted;
    };
    // Tries 1 to 8 eighths in turn and stops at the first that keeps both sides. For 4000 by 3000
    // needing 900 by 600, 1 eighth gives 500 by 375 and 2 give 1000 by 750, so the answer is 2.
    // When nothing smaller is enough, it returns 8, the full size.
    int eighths = 1;
    while (eighths < 8 && !(keeps(stored.width, eighths, atLeast.width) && keeps(stored.height, eighths, atLeast.height)))
        ++eighths;
    return eighths;
}

std::optional<PictureSamples> decodeScaled(const StoredPicture& picture, int eighths, MemoryBudget* memory)
{
    // Only JPEG pictures in grey or RGB can be scaled by the DCT.
    if (!picture.jpeg || (picture.components != 1 && picture.components != 3))
        return std::nullopt;
    MemoryBudget::Hold hold(memory);
    std::optional<Image> image;
    try {
        image = decodeJpeg(picture, eighths, hold);
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error&) {
        return std::nullopt;
    }
    // The size the decoder must return, rounded up as eighthsKeeping assumes: 4000 at 2 eighths is
    // 1000. Any other size, frame count, colour type or depth means the samples would not match
    // what the stream will be said to hold.
    const PictureSize scaled{static_cast<int>((std::int64_t{picture.size.width} * eighths + 7) / 8),
                             static_cast<int>((std::int64_t{picture.size.height} * eighths + 7) / 8)};
    if (!image || image->frames.size() != 1 || image->colorType != colorTypeOf(picture) || image->bitDepth != 8
        || image->width != scaled.width || image->height != scaled.height)
        return std::nullopt;
    const std::vector<std::uint8_t>& pixels = image->frames.front().pixels;
    // The 8-bit rows are copied byte for byte into the string that a stream without a filter
    // holds.
    return PictureSamples{scaled, std::string(pixels.begin(), pixels.end())};
}

} // namespace compactra::pdf
