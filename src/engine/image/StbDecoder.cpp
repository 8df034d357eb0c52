/*
 * Decodes whatever stb_image recognises into a single-frame Image at the file's own depth and
 * channel count. The header is probed first and the size is checked against the limits; only then
 * are the pixels loaded as 8- or 16-bit samples. stb_image's buffers are released through StbFree,
 * and each failure raises Malformed with stb_image's own reason.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <stb_image.h>

#include <limits>
#include <memory>
#include <string>

namespace compactra::image {

namespace {

struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

ColorType colorTypeOf(int components)
{
    switch (components) {
    case 1:
        return ColorType::Grey;
    case 2:
        return ColorType::GreyAlpha;
    case 3:
        return ColorType::Rgb;
    default:
        // Four components, and any other count, map to RGBA.
        return ColorType::Rgba;
    }
}

[[noreturn]] void fail()
{
    const char* reason = stbi_failure_reason();
    throw Error(ErrorKind::Malformed, std::string("The picture data is damaged: ") + (reason ? reason : "unknown error"));
}

} // namespace

Image decodeWithStb(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    // stb_image takes the length as an int, so larger inputs are refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw Error(ErrorKind::LimitExceeded, "The picture file is too large to decode");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    // The header alone first, so that the size is checked before stb_image allocates.
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &components))
        fail();
    checkDimensions(width, height, limits);

    Image image;
    Frame frame;
    if (stbi_is_16_bit_from_memory(data, length)) {
        // Asking for 0 components keeps the file's own channel count, which the call writes back
        // into components along with the width and height.
        std::unique_ptr<stbi_us, StbFree> pixels(stbi_load_16_from_memory(data, length, &width, &height, &components, 0));
        if (!pixels)
            fail();
        // The sample count uses the values the load call returned.
        const std::size_t samples = static_cast<std::size_t>(width) * height * components;
        frame.pixels.resize(samples * 2);
        for (std::size_t i = 0; i < samples; ++i) { // the model stores 16-bit samples big-endian
            frame.pixels[2 * i] = static_cast<std::uint8_t>(pixels.get()[i] >> 8);
            frame.pixels[2 * i + 1] = static_cast<std::uint8_t>(pixels.get()[i]);
        }
        image.bitDepth = 16;
    } else {
        std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(data, length, &width, &height, &components, 0));
        if (!pixels)
            fail();
        frame.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * components);
        image.bitDepth = 8;
    }
    image.width = width;
    image.height = height;
    image.colorType = colorTypeOf(components);
    image.frames.push_back(std::move(frame));
    return image;
}

} // namespace compactra::image
