#pragma once

// One picture of a PDF document decoded, shrunk and encoded again as JPEG, apart
// from the document model so that the qpdf side stays plain C++17.

#include "common/MemoryBudget.h"
#include "image/Image.h"

#include <optional>
#include <string>

namespace compactra::pdf {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// A picture's data as a PDF stream holds it.
struct StoredPicture {
    // A JPEG file (DCTDecode) rather than rows of samples.
    bool jpeg = false;
    PictureSize size;  // as the picture's dictionary states it
    int components = 0; // 1 (grey) or 3 (RGB), 8 bits each
    std::string bytes;
};

// The picture at `target` (bilinear) encoded as JPEG at `quality`: grey stays one
// component, colour is sampled 4:2:0. Nothing when the data does not decode to
// what the dictionary states (size, components), so that a picture the page
// would draw otherwise is never replaced. Throws BudgetExceeded when its pixels
// do not fit `memory`.
std::optional<std::string> recodePicture(const StoredPicture& picture, PictureSize target, int quality, MemoryBudget* memory);

// The fewest eighths (1 to 8) at which DCT scaling (sides rounded up) keeps at least
// `atLeast` on each side of a `stored` picture, its width against the width: a page
// maps a picture onto its placement whatever its proportions.
int eighthsKeeping(PictureSize stored, PictureSize atLeast);

// A JPEG picture's samples, decoded with the DCT at `eighths` of its size, as a PDF
// stream without a filter holds them: rows of grey or RGB, 8 bits each.
struct PictureSamples {
    PictureSize size;
    std::string bytes;
};

// Nothing when the data does not decode to what the dictionary states, as for
// recodePicture. Throws BudgetExceeded when its pixels do not fit `memory`.
std::optional<PictureSamples> decodeScaled(const StoredPicture& picture, int eighths, MemoryBudget* memory);
// recodePicture() in its two halves, for a picture encoded at several settings from
// one decode. The pixels at `target` (bilinear), counted against `memory` as they
// are decoded; nothing when the data does not decode to what the dictionary states.
std::optional<image::Image> decodePicture(const StoredPicture& picture, PictureSize target, MemoryBudget::Hold& memory);
// `image` taken to `target` (bilinear) when it is not there, and encoded as JPEG at
// `quality`.
std::string encodePicture(image::Image image, PictureSize target, int quality);

} // namespace compactra::pdf
