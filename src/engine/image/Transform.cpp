/*
 * Reshapes decoded Images in place: it widens sub-byte samples, turns pictures upright by their
 * EXIF orientation, and resizes every frame with nearest or bilinear sampling. Each entry point
 * that moves pixels first widens samples to whole bytes and checks that every frame is long enough
 * for its size, since the per-pixel copies and index tables assume both. decodeForResize sits in
 * front of them: it lets the JPEG decoder shrink by eighths toward a target and records the full
 * upright size for later steps.
 */
#include "image/Transform.h"

#include "common/Error.h"
#include "image/Exif.h"
#include "image/ImageDecoder.h"

#include <algorithm>
#include <cstring>

namespace compactra::image {

namespace {

std::size_t pixelBytes(const Image& image)
{
    // A whole number of bytes only once samples are at least 8 bits wide, so callers widen first.
    return static_cast<std::size_t>(channelCount(image.colorType)) * image.bitDepth / 8;
}

void requireWholeFrames(const Image& image)
{
    const std::size_t bytes = image.rowBytes() * static_cast<std::size_t>(image.height);
    for (const Frame& frame : image.frames)
        if (frame.pixels.size() < bytes)
            throw Error(ErrorKind::Malformed, "The picture's pixel data is shorter than its size");
}

// For each output column or row, the source one whose centre is nearest.
std::vector<int> nearestSources(int from, int to)
{
    std::vector<int> sources(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i)
        sources[static_cast<std::size_t>(i)] = std::min(from - 1, static_cast<int>((2 * std::int64_t{i} + 1) * from / (2 * std::int64_t{to})));
    return sources;
}

// For each output column or row, the two source ones around its centre and the
// weight of the second in 1/2048ths.
struct Taps {
    std::vector<int> first, second, weight;
};
constexpr int kWeightBits = 11;
constexpr int kWeightOne = 1 << kWeightBits;

Taps bilinearTaps(int from, int to)
{
    Taps taps;
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        // Clamping pins the edges; e.g. 4 to 2 gives centres 0.5 and 2.5, so taps 0-1 and 2-3,
        // each with weight 1024.
        const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
        const int left = static_cast<int>(centre);
        taps.first.push_back(left);
        // At the last source the second tap repeats the first.
        taps.second.push_back(std::min(left + 1, from - 1));
        taps.weight.push_back(static_cast<int>((centre - left) * kWeightOne + 0.5));
    }
    return taps;
}

template <typename Sample>
Sample load(const std::uint8_t* p)
{
    if constexpr (sizeof(Sample) == 2)
        return static_cast<Sample>((p[0] << 8) | p[1]); // big-endian, as the model stores 16-bit samples
    else
        return *p;
}

template <typename Sample>
void store(std::uint8_t* p, std::uint32_t value)
{
    if constexpr (sizeof(Sample) == 2) {
        p[0] = static_cast<std::uint8_t>(value >> 8);
        p[1] = static_cast<std::uint8_t>(value);
    } else {
        *p = static_cast<std::uint8_t>(value);
    }
}

template <typename Sample>
std::vector<std::uint8_t> bilinearFrame(const std::vector<std::uint8_t>& in, const Image& image, PixelSize size, const Taps& xs,
                                        const Taps& ys)
{
    const int channels = channelCount(image.colorType);
    const std::size_t sampleBytes = sizeof(Sample);
    const std::size_t inRow = image.rowBytes();
    const std::size_t outRow = static_cast<std::size_t>(size.width) * channels * sampleBytes;
    std::vector<std::uint8_t> out = pixelBuffer(outRow * size.height);
    // One row blended vertically, then columns blended horizontally from it.
    std::vector<std::uint32_t> column(static_cast<std::size_t>(image.width) * channels);
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* top = in.data() + inRow * ys.first[y];
        const std::uint8_t* bottom = in.data() + inRow * ys.second[y];
        const std::uint32_t wy = ys.weight[y];
        for (std::size_t i = 0; i < column.size(); ++i)
            column[i] = load<Sample>(top + i * sampleBytes) * (kWeightOne - wy) + load<Sample>(bottom + i * sampleBytes) * wy;
        std::uint8_t* o = out.data() + outRow * y;
        for (int x = 0; x < size.width; ++x) {
            const std::size_t a = static_cast<std::size_t>(xs.first[x]) * channels;
            const std::size_t b = static_cast<std::size_t>(xs.second[x]) * channels;
            const std::uint64_t wx = xs.weight[x];
            for (int c = 0; c < channels; ++c, o += sampleBytes) {
                // wx is 64-bit, so the product of both weights, up to about 2^38 for 16-bit
                // samples, does not overflow.
                const std::uint64_t value = column[a + c] * (kWeightOne - wx) + column[b + c] * wx;
                // Adds half of 2^22 and then shifts by 22 bits, removing both weights and rounding
                // to the nearest value.
                store<Sample>(o, static_cast<std::uint32_t>((value + (std::uint64_t{1} << (2 * kWeightBits - 1))) >> (2 * kWeightBits)));
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> nearestFrame(const std::vector<std::uint8_t>& in, const Image& image, PixelSize size,
                                       const std::vector<int>& xs, const std::vector<int>& ys)
{
    const std::size_t bytes = pixelBytes(image);
    const std::size_t inRow = image.rowBytes();
    const std::size_t outRow = static_cast<std::size_t>(size.width) * bytes;
    std::vector<std::uint8_t> out = pixelBuffer(outRow * size.height);
    for (int y = 0; y < size.height; ++y) {
        // Copies whole pixels, so palette indices and every channel move unchanged.
        const std::uint8_t* row = in.data() + inRow * ys[y];
        std::uint8_t* o = out.data() + outRow * y;
        for (int x = 0; x < size.width; ++x, o += bytes)
            std::memcpy(o, row + static_cast<std::size_t>(xs[x]) * bytes, bytes);
    }
    return out;
}

} // namespace

void widenToByteSamples(Image& image)
{
    if (image.bitDepth >= 8)
        return;
    requireWholeFrames(image);
    const int depth = image.bitDepth;
    const int channels = channelCount(image.colorType);
    const std::size_t inRow = image.rowBytes();
    const std::size_t samplesPerRow = static_cast<std::size_t>(image.width) * channels;
    const int maximum = (1 << depth) - 1;
    for (Frame& frame : image.frames) {
        std::vector<std::uint8_t> out = pixelBuffer(samplesPerRow * image.height);
        for (int y = 0; y < image.height; ++y) {
            const std::uint8_t* row = frame.pixels.data() + inRow * y;
            for (std::size_t i = 0; i < samplesPerRow; ++i) {
                const std::size_t bit = i * depth;
                // Samples are packed from the most significant bit; e.g. at depth 2, sample 3 sits
                // at bit 6 and needs no shift. Each row starts on its own byte, so row padding is
                // skipped.
                const int value = (row[bit / 8] >> (8 - depth - bit % 8)) & maximum;
                // Palette indices keep their value; other samples stretch to 0-255, e.g. a 4-bit 7
                // becomes 7*255/15 = 119.
                out[samplesPerRow * y + i] = static_cast<std::uint8_t>(image.colorType == ColorType::Palette ? value : value * 255 / maximum);
            }
        }
        frame.pixels = std::move(out);
    }
    image.bitDepth = 8;
}

void turnUpright(Image& image, int orientation)
{
    // 1 is already upright, and values outside 1-8 are ignored.
    if (orientation < 2 || orientation > 8)
        return;
    // Widening first lets each pixel be moved as whole bytes.
    widenToByteSamples(image);
    requireWholeFrames(image);
    const int w = image.width;
    const int h = image.height;
    const bool swaps = orientation >= 5;
    const int outWidth = swaps ? h : w;
    const int outHeight = swaps ? w : h;
    const std::size_t bytes = pixelBytes(image);
    // Where the upright picture's pixel (x, y) is stored.
    const auto source = [&](int x, int y) -> std::pair<int, int> {
        // Orientations 5 to 8 transpose the picture; e.g. 6 reads the upright (x, y) from the
        // stored (y, h-1-x), a quarter turn clockwise.
        switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        default: return {w - 1 - y, x};
        }
    };
    for (Frame& frame : image.frames) {
        std::vector<std::uint8_t> out = pixelBuffer(static_cast<std::size_t>(outWidth) * outHeight * bytes);
        std::uint8_t* o = out.data();
        for (int y = 0; y < outHeight; ++y)
            for (int x = 0; x < outWidth; ++x, o += bytes) {
                const auto [sx, sy] = source(x, y);
                // Indexes by the stored width w, since the frame is still in its stored shape.
                std::memcpy(o, frame.pixels.data() + (static_cast<std::size_t>(sy) * w + sx) * bytes, bytes);
            }
        frame.pixels = std::move(out);
    }
    image.width = outWidth;
    image.height = outHeight;
}

PlannedDecode decodeForResize(std::span<const std::byte> bytes, const TargetRule& targetFor, const DecodeLimits& limits)
{
    const std::optional<JpegHeader> header = peekJpeg(bytes);
    // Eight eighths is a full-size decode, used when the file is not a JPEG or the rule gives no
    // target.
    int eighths = 8;
    if (header) {
        const PixelSize stored = header->stored;
        // The target rule sees the upright size, while the scale is chosen against the stored one.
        const PixelSize upright = header->orientation >= 5 ? PixelSize{stored.height, stored.width} : stored;
        if (const auto target = targetFor(upright))
            eighths = jpegScaleEighthsFor(stored, *target);
    }
    PlannedDecode planned{decode(bytes, {.limits = limits, .jpegScaleEighths = eighths}), {}};
    // For JPEG the full size is the stored size before any scaling; other formats decode at full
    // size.
    planned.fullUpright = header ? header->stored : PixelSize{planned.image.width, planned.image.height};
    // Orientations 5 and above swap width and height.
    if (exifOrientation(planned.image.exif) >= 5)
        std::swap(planned.fullUpright.width, planned.fullUpright.height);
    return planned;
}

void applyExifOrientation(Image& image)
{
    const int orientation = exifOrientation(image.exif);
    if (orientation == 1)
        return;
    turnUpright(image, orientation);
    // The tag is removed so that the EXIF no longer asks for a turn the pixels already carry.
    image.exif = exifWithoutOrientation(image.exif);
}

void resize(Image& image, PixelSize size, Sampler sampler)
{
    if (size.width < 1 || size.height < 1)
        throw Error(ErrorKind::Unsupported, "The picture cannot be scaled to an empty size");
    // Returns before widening, so an unchanged size keeps sub-byte samples.
    if (size == PixelSize{image.width, image.height})
        return;
    widenToByteSamples(image);
    requireWholeFrames(image);
    // Blending palette indices would mix unrelated colours, so palettes fall back to nearest
    // sampling.
    if (sampler == Sampler::Bilinear && image.colorType != ColorType::Palette) {
        const Taps xs = bilinearTaps(image.width, size.width);
        const Taps ys = bilinearTaps(image.height, size.height);
        for (Frame& frame : image.frames)
            frame.pixels = image.bitDepth == 16 ? bilinearFrame<std::uint16_t>(frame.pixels, image, size, xs, ys)
                                                : bilinearFrame<std::uint8_t>(frame.pixels, image, size, xs, ys);
    } else {
        const std::vector<int> xs = nearestSources(image.width, size.width);
        const std::vector<int> ys = nearestSources(image.height, size.height);
        for (Frame& frame : image.frames)
            frame.pixels = nearestFrame(frame.pixels, image, size, xs, ys);
    }
    image.width = size.width;
    image.height = size.height;
}

} // namespace compactra::image
