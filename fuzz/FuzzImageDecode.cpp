// Outside pictures through what every picture tool does first: detection,
// decoding, EXIF turning and a resize to half size.

#include "common/Error.h"
#include "image/ImageDecoder.h"
#include "image/Transform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace compactra::image;
    try {
        // A smaller budget than the program's, so that a legitimately large claim is
        // not reported as running out of memory.
        compactra::MemoryBudget budget(std::uint64_t{128} << 20);
        compactra::MemoryBudget::Hold memory(&budget);
        DecodeOptions options{.limits = {.maxPixels = std::uint64_t{1} << 22, .memory = &memory}, .jpegScaleEighths = 4};
        Image image = decode(std::as_bytes(std::span(data, size)), options);
        if (image.frames.empty() || image.frames[0].pixels.size() < image.rowBytes() * static_cast<std::size_t>(image.height))
            __builtin_trap();
        applyExifOrientation(image);
        resize(image, {std::max(1, image.width / 2), std::max(1, image.height / 2)}, Sampler::Bilinear);
    } catch (const compactra::Error&) {
    }
    return 0;
}
