#include "pdf/PageRaster.h"

#include "common/Error.h"
#include "image/JpegEncoder.h"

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
    RasterPage raster;
    raster.source = renderer.pageSize(page);
    raster.pixelWidth = scaledPixels(raster.source.width);
    raster.pixelHeight = scaledPixels(raster.source.height);
    if (raster.pixelWidth == 0 || raster.pixelHeight == 0)
        return std::nullopt;
    if (std::int64_t{raster.pixelWidth} * raster.pixelHeight > kMaxPagePixels)
        throw Error(ErrorKind::LimitExceeded, "the page is too large to render (" + std::to_string(raster.pixelWidth) + " × "
                                                  + std::to_string(raster.pixelHeight) + " pixels)");
    std::optional<image::Image> picture = renderer.render(page, raster.pixelWidth, raster.pixelHeight);
    if (!picture)
        return std::nullopt;
    if (greyOnly(*picture)) {
        toGrey(*picture);
        raster.components = 1;
    }
    // 4:2:0 and fitted Huffman tables: the smallest pages at the quality we are given
    // (measured on text and photo pages in the PDF benchmark's notes).
    raster.jpeg = image::encodeJpeg(*picture, {.quality = quality, .writeExif = false, .halfChroma = true,
                                               .optimizeCoding = true, .keepGrey = true});
    return raster;
}

} // namespace compactra::pdf
