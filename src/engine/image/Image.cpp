/*
 * Turns a frame's packed samples into 8-bit RGB or RGBA and allocates the buffers pixels go into.
 * rowBytes gives the packed row stride from width, channel count and bit depth, and to8BitColour
 * steps through the frame's rows by that stride, unpacking each sample to 8 bits into a buffer
 * from pixelBuffer. toRgb8 and toRgba8 differ only in the frame they read and whether alpha is
 * written. pixelBuffer gives its huge-page advice before the buffer is first written.
 */
#include "image/Image.h"

#include "common/Error.h"

#include <sys/mman.h>

namespace compactra::image {

int channelCount(ColorType type)
{
    switch (type) {
    case ColorType::Grey:
    case ColorType::Palette:
        return 1;
    case ColorType::GreyAlpha:
        return 2;
    case ColorType::Rgb:
        return 3;
    case ColorType::Rgba:
        return 4;
    }
    // Reached only for a value outside the five enumerators.
    return 1;
}

std::size_t Image::rowBytes() const
{
    // Rounds partial bytes up so every row starts on a byte: width 5, Grey, depth 1 gives (5 + 7)
    // / 8 = 1 byte; width 3, Rgb, depth 16 gives 144 bits, 18 bytes.
    return (static_cast<std::size_t>(width) * channelCount(colorType) * bitDepth + 7) / 8;
}

void adviseHugePages(void* begin, std::size_t bytes)
{
    // Only whole huge pages inside the block can be backed by one.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
    // Both ends are cut to the page grid: begin 0x1000 with 6 MiB gives first 0x200000 and end
    // 0x600000, two whole huge pages; a block holding no aligned huge page gets no advice.
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

std::vector<std::uint8_t> pixelBuffer(std::size_t bytes)
{
    std::vector<std::uint8_t> buffer;
    // reserve allocates without writing, so the advice lands before resize zeroes the bytes, which
    // is their first touch.
    buffer.reserve(bytes);
    adviseHugePages(buffer.data(), bytes);
    buffer.resize(bytes);
    return buffer;
}

namespace {

// One frame as 8-bit RGB or RGBA.
std::vector<std::uint8_t> to8BitColour(const Image& image, std::size_t frameIndex, bool withAlpha)
{
    if (frameIndex >= image.frames.size())
        throw Error(ErrorKind::Malformed, "The picture has no frames");
    const std::vector<std::uint8_t>& in = image.frames[frameIndex].pixels;
    const std::size_t row = image.rowBytes();
    // Rows are read at the stride rowBytes gives, so the buffer must cover height of them.
    if (in.size() < row * static_cast<std::size_t>(image.height))
        throw Error(ErrorKind::Malformed, "The picture's pixel data is shorter than its size");

    const int channels = channelCount(image.colorType);
    const int depth = image.bitDepth;
    // Sample `index` of a row, scaled to 8 bits.
    const auto sample = [&](const std::uint8_t* r, std::size_t index) -> std::uint8_t {
        if (depth == 16)
            return r[index * 2];
        if (depth == 8)
            return r[index];
        const std::size_t bit = index * depth;
        const int value = (r[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
        // Palette indices stay indices; grey levels stretch to 0..255.
        return image.colorType == ColorType::Palette ? static_cast<std::uint8_t>(value)
                                                     : static_cast<std::uint8_t>(value * 255 / ((1 << depth) - 1));
    };

    const int outChannels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> out = pixelBuffer(static_cast<std::size_t>(image.width) * image.height * outChannels);
    std::uint8_t* o = out.data();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* r = in.data() + row * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width; ++x, o += outChannels) {
            const std::size_t first = static_cast<std::size_t>(x) * channels;
            switch (image.colorType) {
            case ColorType::Grey:
            case ColorType::GreyAlpha:
                o[0] = o[1] = o[2] = sample(r, first);
                break;
            case ColorType::Rgb:
            case ColorType::Rgba:
                o[0] = sample(r, first);
                o[1] = sample(r, first + 1);
                o[2] = sample(r, first + 2);
                break;
            case ColorType::Palette: {
                const std::uint8_t index = sample(r, first);
                // A 4-bit palette can name index 15 while holding fewer entries.
                if (index >= image.palette.size())
                    throw Error(ErrorKind::Malformed, "A pixel names a colour the palette does not have");
                o[0] = image.palette[index][0];
                o[1] = image.palette[index][1];
                o[2] = image.palette[index][2];
                break;
            }
            }
            if (withAlpha) {
                switch (image.colorType) {
                case ColorType::GreyAlpha: o[3] = sample(r, first + 1); break;
                case ColorType::Rgba: o[3] = sample(r, first + 3); break;
                // The same index passed the palette check above in this iteration.
                case ColorType::Palette: o[3] = image.palette[sample(r, first)][3]; break;
                default: o[3] = 255;
                }
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> toRgb8(const Image& image)
{
    return to8BitColour(image, 0, false);
}

std::vector<std::uint8_t> toRgba8(const Image& image, std::size_t frame)
{
    return to8BitColour(image, frame, true);
}

} // namespace compactra::image
