#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "common/ByteOrder.h"

#include <array>
#include <string>

namespace compactra::image {

namespace {

// Where each stored byte of a pixel goes in RGBA: 0-3 for R G B A, 4 for a
// luminance byte that fills R G and B.
struct PixelLayout {
    std::vector<int> targets;
    bool alpha = false;
};

constexpr int kLuminance = 4;

[[noreturn]] void unsupported(const std::string& what)
{
    throw Error(ErrorKind::Unsupported, "This PVR texture cannot be read: " + what);
}

// Version 3: the pixel format names the channels in its low four bytes and their
// bit counts in the high four; compressed formats (PVRTC, ETC, ...) have zero high bits.
PixelLayout layoutOfVersion3(std::uint64_t pixelFormat, std::uint32_t channelType)
{
    if (pixelFormat >> 32 == 0)
        unsupported("compressed textures are not decoded");
    if (channelType != 0 && channelType != 2)
        unsupported("only 8-bit unsigned channels are decoded");
    PixelLayout layout;
    for (int i = 0; i < 4; ++i) {
        const char name = static_cast<char>((pixelFormat >> (8 * i)) & 0xFF);
        const int bits = static_cast<int>((pixelFormat >> (32 + 8 * i)) & 0xFF);
        if (name == 0 && bits == 0)
            break;
        if (bits != 8)
            unsupported("only 8-bit channels are decoded");
        switch (name) {
        case 'r': layout.targets.push_back(0); break;
        case 'g': layout.targets.push_back(1); break;
        case 'b': layout.targets.push_back(2); break;
        case 'a': layout.targets.push_back(3); layout.alpha = true; break;
        case 'l': layout.targets.push_back(kLuminance); break;
        default: unsupported(std::string("channel '") + name + "' is not decoded");
        }
    }
    if (layout.targets.empty())
        unsupported("the texture names no channels");
    return layout;
}

// Version 2 names its layout by number.
PixelLayout layoutOfVersion2(std::uint32_t flags)
{
    switch (flags & 0xFF) {
    case 0x12: return {{0, 1, 2, 3}, true};  // RGBA 8888
    case 0x15: return {{0, 1, 2}, false};    // RGB 888
    case 0x16: return {{kLuminance}, false}; // I 8
    case 0x1A: return {{2, 1, 0, 3}, true};  // BGRA 8888
    default: unsupported("compressed and packed layouts are not decoded");
    }
}

} // namespace

// The first surface of the top mipmap level.
Image decodePvr(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    LittleEndianReader header(bytes, "PVR header");
    std::uint32_t width = 0, height = 0;
    std::size_t dataOffset = 0;
    PixelLayout layout;
    if (header.text(4) == "PVR\x03") {
        header.skip(4); // flags
        const std::uint64_t pixelFormat = header.u64();
        header.skip(4); // colour space
        const std::uint32_t channelType = header.u32();
        height = header.u32();
        width = header.u32();
        header.skip(16); // depth, surfaces, faces, mipmaps
        dataOffset = 52 + std::size_t{header.u32()};
        layout = layoutOfVersion3(pixelFormat, channelType);
    } else {
        LittleEndianReader legacy(bytes, "PVR header");
        dataOffset = legacy.u32();
        height = legacy.u32();
        width = legacy.u32();
        legacy.skip(4); // mipmaps
        layout = layoutOfVersion2(legacy.u32());
    }
    checkDimensions(width, height, limits);

    const std::size_t pixels = std::size_t{width} * height;
    const std::size_t stride = layout.targets.size();
    if (dataOffset > bytes.size() || (bytes.size() - dataOffset) / stride < pixels)
        throw Error(ErrorKind::Malformed, "The PVR texture's pixels are cut off");

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.colorType = layout.alpha ? ColorType::Rgba : ColorType::Rgb;
    const int channels = channelCount(image.colorType);
    Frame frame;
    frame.pixels.assign(pixels * channels, 255);
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data()) + dataOffset;
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* out = frame.pixels.data() + i * channels;
        for (std::size_t c = 0; c < stride; ++c) {
            const std::uint8_t value = in[i * stride + c];
            if (layout.targets[c] == kLuminance)
                out[0] = out[1] = out[2] = value;
            else
                out[layout.targets[c]] = value;
        }
    }
    image.frames.push_back(std::move(frame));
    return image;
}

} // namespace compactra::image
