#pragma once

// Baseline JPEG (ITU-T T.81) in a JFIF 1.1 wrapper, through libjpeg-turbo.

#include "image/Image.h"

#include <cstddef>
#include <vector>

namespace compactra::image {

struct JpegOptions {
    int quality = 75;       // 1..100, scaled from the standard tables by the IJG rule
    bool writeExif = true;  // the image's EXIF block in APP1, when it has one
    // Cb and Cr at half width and half height (4:2:0) rather than full (4:4:4).
    bool halfChroma = false;
    // Huffman tables fitted to the picture (a second pass) rather than the standard ones.
    bool optimizeCoding = false;
    // An 8-bit grey picture written with one component instead of three.
    bool keepGrey = false;
};

// Three components Y Cb Cr, each sampled 1×1 unless `halfChroma`, standard Huffman
// tables unless `optimizeCoding`, JFIF 1.1 with density units 0 and density 1:1;
// transparency dropped.
std::vector<std::byte> encodeJpeg(const Image& image, const JpegOptions& options);

} // namespace compactra::image
