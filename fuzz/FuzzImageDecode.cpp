// Outside pictures through detection and decoding, under the program's limits.
// FIXME: add orientation and the resize to half once they exist.

#include "common/Error.h"
#include "image/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const compactra::image::Image image =
            compactra::image::decode(std::as_bytes(std::span(data, size)), {.jpegScaleDenominator = 2});
        if (image.frames.empty() || image.frames[0].pixels.size() < image.rowBytes() * static_cast<std::size_t>(image.height))
            __builtin_trap();
    } catch (const compactra::Error&) {
    }
    return 0;
}
