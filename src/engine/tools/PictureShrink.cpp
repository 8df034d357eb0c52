#include "tools/PictureShrink.h"

#include "common/Error.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "image/TargetSize.h"
#include "image/Transform.h"

#include <algorithm>

namespace compactra::tools {

using namespace compactra::image;

namespace {

// The ladder's longer-side rule can leave a sliver without a side.
PixelSize atLeastOnePixel(PixelSize size)
{
    return {std::max(size.width, 1), std::max(size.height, 1)};
}

} // namespace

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
    return encodeReadBack(std::move(planned.image), shrink.format, shrink.jpegQuality);
}

std::optional<std::vector<std::byte>> encodeReadBack(Image picture, PictureFormat format, int jpegQuality)
{
    std::vector<std::byte> encoded = format == PictureFormat::Jpeg ? encodeJpeg(picture, {.quality = jpegQuality}) : encodePng(picture);
    picture = {};
    // A JPEG's whole stream is checked at an eighth of its size; the pixels are no
    // more than those just let go, so the budget is not asked again.
    try {
        decode(encoded, {.jpegScaleEighths = 1});
    } catch (const Error&) {
        return std::nullopt;
    }
    return encoded;
}

Image decodeWithin(std::span<const std::byte> bytes, int longerSide, const DecodeLimits& limits)
{
    const TargetRule within = [longerSide](PixelSize upright) { return fitLongerSide(upright, longerSide); };
    PlannedDecode planned = decodeForResize(bytes, within, limits);
    applyExifOrientation(planned.image);
    // From the full size: a JPEG may have come out of the DCT at a fraction of it.
    if (const auto size = within(planned.fullUpright))
        resize(planned.image, atLeastOnePixel(*size), Sampler::Bilinear);
    return std::move(planned.image);
}

bool exceeds(const Image& picture, int longerSide)
{
    return fitLongerSide({picture.width, picture.height}, longerSide).has_value();
}

void fitWithin(Image& picture, int longerSide)
{
    if (const auto size = fitLongerSide({picture.width, picture.height}, longerSide))
        resize(picture, atLeastOnePixel(*size), Sampler::Bilinear);
}

} // namespace compactra::tools
