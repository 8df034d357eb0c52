#pragma once

// The picture step the package and archive tools share: decode, turn upright,
// shrink by width, encode again.

#include "common/MemoryBudget.h"
#include "image/Image.h"
#include "image/ImageDecoder.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace compactra::tools {

enum class PictureFormat { Jpeg, Png };

struct PictureShrink {
    std::function<int(int width)> targetWidth; // of the upright picture
    PictureFormat format = PictureFormat::Png;  // chosen by the file's name, not its bytes
    int jpegQuality = 70;
    MemoryBudget* memory = nullptr; // the input's, shared with its other pictures
};

// The picture in `original` decoded, turned upright by its EXIF orientation,
// resized nearest-neighbour to the target width with the height by the aspect
// ratio, every frame, and encoded (PNG with the Paeth filter at level 9); nothing
// when no format matches, it does not decode, it would shrink to no rows, or the
// encoded bytes do not decode again. The
// caller decides whether the bytes are worth keeping. Throws BudgetExceeded when
// the decoded picture does not fit the input's memory left.
std::optional<std::vector<std::byte>> shrinkPicture(std::span<const std::byte> original, const PictureShrink& shrink);

// `picture` encoded as `format` (JPEG at `jpegQuality`); nothing when the encoded
// bytes do not decode again, so that a picture our encoder spoiled never replaces
// one that worked. Taken by value: its pixels go before the check decodes.
std::optional<std::vector<std::byte>> encodeReadBack(image::Image picture, PictureFormat format, int jpegQuality);

// The picture decoded, turned upright and brought down to at most `longerSide` on
// its longer side (bilinear): what a size target's attempts start from. Throws as
// decode() does.
image::Image decodeWithin(std::span<const std::byte> bytes, int longerSide, const image::DecodeLimits& limits);

// Whether fitWithin() changes `picture`.
bool exceeds(const image::Image& picture, int longerSide);
// `picture` brought down to at most `longerSide` on its longer side (bilinear),
// never below one pixel a side.
void fitWithin(image::Image& picture, int longerSide);

} // namespace compactra::tools
