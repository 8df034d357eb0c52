#pragma once

#include "pdf/PageRaster.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A PDF (ISO 32000) of page pictures, written with qpdf.
namespace compactra::pdf {

// One page per picture, 1.5 × the source page's size in points, with no margins,
// holding the JPEG as it is (DCTDecode, 8 bits, DeviceRGB or DeviceGray) fitted
// into the page with its proportions kept and centred. The file starts
// "%PDF-1.5", keeps its objects in object streams behind a compressed
// cross-reference stream, deflates the content streams, names /Version /1.7 and
// /PageMode /UseNone in the catalog, carries an /ID made from its content (the same
// pages give the same bytes) and no document information dictionary.
std::vector<std::byte> writeImagePagePdf(const std::vector<RasterPage>& pages);

// The picture of the `index`th page, asked for when that page is written.
using PictureSource = std::function<std::string(std::size_t index)>;
// Takes the document's bytes piece by piece, in order.
using ByteSink = std::function<void(const char* bytes, std::size_t length)>;

// The same document, byte for byte, of pages laid out as `layouts` (their pictures
// left empty) with one page's picture in memory at a time; returns its length.
// Throws Error(Io) when it cannot be written, and lets the source's and the
// sink's errors pass.
std::int64_t writeImagePagePdf(const std::vector<RasterPage>& layouts, const PictureSource& pictureOf, const ByteSink& output);

} // namespace compactra::pdf
