#pragma once

#include "pdf/PageRenderer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One page of a document as the PDF tool rebuilds it: a JPEG picture of the page.
namespace compactra::pdf {

// Pixels (and output points) per source point.
inline constexpr double kRenderScale = 1.5;

// More pixels than this on one page fail rather than render: a hostile page size
// must not make the worker allocate gigabytes. An A0 page needs 18 million.
inline constexpr std::int64_t kMaxPagePixels = std::int64_t{1} << 26;

struct RasterPage {
    PageSize source;           // the page as the document gives it, in points
    int pixelWidth = 0;        // trunc(1.5 × width)
    int pixelHeight = 0;       // trunc(1.5 × height)
    int components = 3;        // 3 for RGB, 1 for grey
    std::vector<std::byte> jpeg;
};

// The page's pixel size: 1.5 pixels per point, fractions dropped.
int scaledPixels(double points);

// Renders page `page` (from 0) at 1.5 pixels per point on white and encodes it as
// a JPEG at `quality`; a page whose every pixel is grey is written with one
// component. Nothing when the page renders to nothing (or to no pixels at all).
// Throws Error(LimitExceeded) for a page larger than kMaxPagePixels.
std::optional<RasterPage> rasterisePage(PageRenderer& renderer, int page, int quality);

struct WholePagePicture;
// The same for a page that is one picture covering it (WholePagePictures), without
// the renderer: the picture decoded at the DCT scale nearest above the page's pixels
// and brought to them bilinearly. Nothing when the picture is smaller than the
// page's pixels or its data disagrees with its dictionary (or cannot be decoded):
// the renderer draws those.
std::optional<RasterPage> rasteriseWholePagePicture(const WholePagePicture& picture, PageSize source, int quality);

} // namespace compactra::pdf
