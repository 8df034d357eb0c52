// The image engine's whole path on one file, for bench/run image: the longer side
// brought down to LIMIT with the bilinear sampler, then a 4:4:4 JPEG at QUALITY.
// Usage: image_shrink IN OUT LIMIT QUALITY

#include "common/Error.h"
#include "common/Files.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/TargetSize.h"
#include "image/Transform.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace compactra::image;
    if (argc != 5) {
        std::fprintf(stderr, "usage: image_shrink IN OUT LIMIT QUALITY\n");
        return 2;
    }
    try {
        const auto bytes = compactra::readWholeFile(argv[1]);
        const int limit = std::stoi(argv[3]);
        DecodeOptions options;
        if (const auto header = peekJpeg(bytes)) {
            if (const auto target = fitLongerSide(header->stored, limit))
                options.jpegScaleEighths = jpegScaleEighthsFor(header->stored, *target);
        }
        Image image = decode(bytes, options);
        applyExifOrientation(image);
        if (const auto target = fitLongerSide({image.width, image.height}, limit))
            resize(image, *target, Sampler::Bilinear);
        compactra::writeFileAtomically(argv[2], encodeJpeg(image, {.quality = std::stoi(argv[4])}));
    } catch (const compactra::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
