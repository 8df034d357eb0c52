#include "pdf/PageRaster.h"

#include "common/Error.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/Transform.h"
#include "pdf/WholePagePicture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace compactra::pdf {

namespace {

// True when every pixel of the RGB picture has R = G = B; then it becomes one grey
// channel, which a page of black text on white makes a third smaller.
bool greyOnly(const image::Image& picture)
{
    const std::vector<std::uint8_t>& rgb = picture.frames.front().pixels;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] != rgb[i + 1] || rgb[i] != rgb[i + 2])
            return false;
    }
    return true;
}

void toGrey(image::Image& picture)
{
    std::vector<std::uint8_t>& pixels = picture.frames.front().pixels;
    const std::size_t count = pixels.size() / 3;
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = pixels[i * 3];
    pixels.resize(count);
    picture.colorType = image::ColorType::Grey;
}

// The page's size in pixels; throws for a page beyond kMaxPagePixels, nothing for
// one of no pixels.
std::optional<RasterPage> planPage(PageSize source)
{
    RasterPage raster;
    raster.source = source;
    raster.pixelWidth = scaledPixels(raster.source.width);
    raster.pixelHeight = scaledPixels(raster.source.height);
    if (raster.pixelWidth == 0 || raster.pixelHeight == 0)
        return std::nullopt;
    if (std::int64_t{raster.pixelWidth} * raster.pixelHeight > kMaxPagePixels)
        throw Error(ErrorKind::LimitExceeded, "the page is too large to render (" + std::to_string(raster.pixelWidth) + " × "
                                                  + std::to_string(raster.pixelHeight) + " pixels)");
    return raster;
}

RasterPage encodePage(RasterPage raster, image::Image& picture, int quality)
{
    if (picture.colorType == image::ColorType::Grey) {
        raster.components = 1;
    } else if (greyOnly(picture)) {
        toGrey(picture);
        raster.components = 1;
    }
    // 4:2:0 and fitted Huffman tables: the smallest pages at the quality we are given
    // (measured on text and photo pages in the PDF benchmark's notes).
    raster.jpeg = image::encodeJpeg(picture, {.quality = quality, .writeExif = false, .halfChroma = true,
                                              .optimizeCoding = true, .keepGrey = true});
    return raster;
}

} // namespace

int scaledPixels(double points)
{
    const double pixels = std::trunc(points * kRenderScale);
    // NaN and negative sizes render to nothing; the limit below catches huge ones.
    if (!(pixels > 0))
        return 0;
    return pixels > 1e9 ? 1'000'000'000 : static_cast<int>(pixels);
}

std::optional<RasterPage> rasterisePage(PageRenderer& renderer, int page, int quality)
{
    std::optional<RasterPage> raster = planPage(renderer.pageSize(page));
    if (!raster)
        return std::nullopt;
    std::optional<image::Image> picture = renderer.render(page, raster->pixelWidth, raster->pixelHeight);
    if (!picture)
        return std::nullopt;
    return encodePage(std::move(*raster), *picture, quality);
}

std::optional<RasterPage> rasteriseWholePagePicture(const WholePagePicture& picture, PageSize source, int quality)
{
    std::optional<RasterPage> raster = planPage(source);
    if (!raster)
        return std::nullopt;
    const image::PixelSize target{raster->pixelWidth, raster->pixelHeight};
    // Shrinking only: a renderer enlarges with its own filter, which we do not copy.
    if (picture.width < target.width || picture.height < target.height)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::byte*>(picture.jpeg.data());
    const std::span<const std::byte> jpeg(bytes, picture.jpeg.size());
    const std::optional<image::JpegHeader> header = image::peekJpeg(jpeg);
    if (!header || header->stored != image::PixelSize{picture.width, picture.height})
        return std::nullopt;
    image::Image decoded;
    try {
        decoded = image::decode(jpeg, {.jpegScaleEighths = image::jpegScaleEighthsFor(header->stored, target)});
    } catch (const Error&) {
        return std::nullopt; // a damaged picture is the renderer's to draw as it can
    }
    const image::ColorType expected = picture.components == 1 ? image::ColorType::Grey : image::ColorType::Rgb;
    // A CMYK picture is converted on decoding, so its colours say nothing here: its
    // header is checked by the colour type it came out as, and the sides by width.
    if (decoded.colorType != expected || decoded.bitDepth != 8 || decoded.width < target.width || decoded.height < target.height)
        return std::nullopt;
    image::resize(decoded, target, image::Sampler::Bilinear);
    return encodePage(std::move(*raster), decoded, quality);
}

} // namespace compactra::pdf
