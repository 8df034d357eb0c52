#pragma once

// PNG (ISO/IEC 15948) writing: the chunks by hand around libdeflate's zlib
// stream, which is several times faster than libpng + zlib at level 9 for the
// same size, deflated in pieces on every core when the picture is large. More
// than one frame becomes an animated PNG.

#include "image/Image.h"

#include <cstddef>
#include <vector>

namespace compactra::image {

struct PngOptions {
    int level = 9; // DEFLATE level of the zlib stream
};

// Colour type, bit depth and palette as the image has them; the Paeth filter on
// every row, palette rows unfiltered; acTL / fcTL / fdAT when there are frames
// after the first, each a whole canvas replacing the one before.
std::vector<std::byte> encodePng(const Image& image, const PngOptions& options = {});

} // namespace compactra::image
