#include "tools/PictureShrink.h"

#include "common/Error.h"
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
    return shrink.format == PictureFormat::Jpeg ? encodeJpeg(picture, {.quality = shrink.jpegQuality}) : encodePng(picture);
}

} // namespace compactra::tools
