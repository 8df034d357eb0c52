#include "tools/PictureShrink.h"

#include "common/Error.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "image/TargetSize.h"
#include "image/Transform.h"

namespace compactra::tools {

using namespace compactra::image;

std::optional<std::vector<std::byte>> shrinkPicture(std::span<const std::byte> original, const PictureShrink& shrink)
{
    const TargetRule toWidth = [&shrink](PixelSize upright) {
        return std::optional(scaledToWidth(upright, shrink.targetWidth(upright.width)));
    };
    MemoryBudget::Hold memory(shrink.memory);
    PlannedDecode planned;
    try {
        planned = decodeForResize(original, toWidth, {.memory = &memory});
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error&) {
        return std::nullopt; // no format matched, or nothing decodable
    }
    Image& picture = planned.image;
    const PixelSize target = *toWidth(planned.fullUpright);
    if (target.height < 1)
        return std::nullopt; // a sliver that would shrink to no rows
    applyExifOrientation(picture);
    resize(picture, target, Sampler::NearestNeighbour);
    std::vector<std::byte> encoded = shrink.format == PictureFormat::Jpeg ? encodeJpeg(picture, {.quality = shrink.jpegQuality}) : encodePng(picture);
    picture = {};
    // Read back before it goes into the package: a picture our encoder spoiled is
    // never put in place of one that worked. A JPEG's whole stream is checked at an
    // eighth of its size; the pixels are no more than those just let go, so the
    // budget is not asked again.
    try {
        decode(encoded, {.jpegScaleEighths = 1});
    } catch (const Error&) {
        return std::nullopt;
    }
    return encoded;
}

} // namespace compactra::tools
