#pragma once

// The picture model the decoders fill and the encoders read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace compactra::image {

enum class ColorType { Grey, GreyAlpha, Rgb, Rgba, Palette };

int channelCount(ColorType type);

struct Frame {
    // Rows top to bottom, samples in the image's colour type; 16-bit samples big-endian.
    std::vector<std::uint8_t> pixels;
    int durationMs = 0; // for animations
};

struct Image {
    int width = 0;
    int height = 0;
    ColorType colorType = ColorType::Rgb;
    int bitDepth = 8;                               // bits per sample: 1, 2, 4, 8 or 16
    std::vector<std::array<std::uint8_t, 4>> palette; // RGBA, for Palette
    std::vector<Frame> frames;
    std::vector<std::byte> exif; // the source's EXIF block (TIFF header onwards), if any

    std::size_t rowBytes() const;
};

// `bytes` zeroed bytes for pixels. Large ones ask the system for huge pages before
// the first touch: on this kind of buffer page faults cost a photo job about a
// quarter of its time.
std::vector<std::uint8_t> pixelBuffer(std::size_t bytes);

// Asks for huge pages behind the whole 2 MiB pages inside [begin, begin + bytes),
// before the block is first touched. Advice only: a refusal costs nothing.
void adviseHugePages(void* begin, std::size_t bytes);
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The first frame as 8-bit RGB: grey widened, palette looked up, 16-bit samples
// cut to their high byte, and alpha dropped (the stored colour is kept).
std::vector<std::uint8_t> toRgb8(const Image& image);

// Frame `frame` as 8-bit RGBA, alpha from the colour type or the palette.
std::vector<std::uint8_t> toRgba8(const Image& image, std::size_t frame);

} // namespace compactra::image
