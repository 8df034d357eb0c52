#pragma once

// Baseline JPEG (ITU-T T.81) in a JFIF 1.1 wrapper, through libjpeg-turbo.

#include "image/Image.h"

#include <cstddef>
#include <vector>

namespace compactra::image {

struct JpegOptions {
    int quality = 75;       // 1..100, scaled from the standard tables by the IJG rule
    bool writeExif = true;  // the image's EXIF block in APP1, when it has one
};

// Three components Y Cb Cr, each sampled 1×1, standard Huffman tables, JFIF 1.1
// with density units 0 and density 1:1; transparency dropped.
std::vector<std::byte> encodeJpeg(const Image& image, const JpegOptions& options);

} // namespace compactra::image
