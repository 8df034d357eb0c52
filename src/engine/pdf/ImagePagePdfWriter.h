#pragma once

#include "pdf/PageRaster.h"

#include <cstddef>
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

} // namespace compactra::pdf
