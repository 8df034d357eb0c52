#pragma once

// The picture rewriting that the Word and PowerPoint tools share: every raster
// picture under the package's media folder made smaller by a width profile, every
// other entry carried over as it is.

#include "image/TargetSize.h"
#include "zip/ZipArchive.h"

#include <functional>
#include <string_view>

namespace compactra::office {

struct PictureRewrite {
    std::string_view mediaPrefix; // "word/media/", "ppt/media/"
    image::WidthProfile profile;
    zip::DosDateTime now;           // the modification time of rewritten entries
    unsigned threads = 0;           // 0: one per core; the output does not depend on it
    std::function<void(std::size_t done, std::size_t total)> progress = {};
};

// Whether `name` is a picture the rewriting touches: under the media prefix and
// ending in .jpg, .jpeg or .png, compared in lower case.
bool isPictureEntry(std::string_view name, std::string_view mediaPrefix);

// A new archive in the input's order. A picture entry becomes a new entry (same
// name, 0644, DEFLATE when written) holding the re-encoded picture when that is
// smaller than its bytes, else its own bytes; a picture that does not decode, or
// would shrink to no rows, is carried over unchanged.
zip::ZipArchive rewritePictures(const zip::ZipArchive& input, const PictureRewrite& rewrite);

} // namespace compactra::office
