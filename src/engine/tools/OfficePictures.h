#pragma once

// The picture rewriting that the Word and PowerPoint tools share: every raster
// picture under the package's media folder made smaller by a width profile, every
// other entry carried over as it is.

#include "tools/PackageTarget.h"
#include "zip/ZipArchive.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace compactra {
class ProgressSink;
}

namespace compactra::office {

// The pictures' widths: wider than `maxWidth` gives `maxWidth`, otherwise
// width × `scale`, never below 1.
struct WidthProfile {
    int maxWidth;
    double scale;
    int jpegQuality;
};
inline constexpr WidthProfile kBalancedProfile{.maxWidth = 1800, .scale = 0.8, .jpegQuality = 70};
inline constexpr WidthProfile kAggressiveProfile{.maxWidth = 1280, .scale = 0.65, .jpegQuality = 55};
int profileTargetWidth(int width, const WidthProfile& profile);

struct PictureRewrite {
    std::string_view mediaPrefix; // "word/media/", "ppt/media/"
    WidthProfile profile;
    zip::DosDateTime now;           // the modification time of rewritten entries
    unsigned threads = 0;           // 0: one per core; the output does not depend on it
    const ProgressSink* stop = nullptr; // cancellation, asked before each picture
    MemoryBudget* memory = nullptr;     // the package's, which its entries count against too
    std::function<void(std::size_t done, std::size_t total)> progress = {};
};

// Whether `name` is a picture the rewriting touches: under the media prefix and
// ending in .jpg, .jpeg or .png, compared in lower case.
bool isPictureEntry(std::string_view name, std::string_view mediaPrefix);

// The file entries of `entries` that are picture entries, each with the format its
// name calls for (JPEG for .jpg and .jpeg, else PNG), in order.
std::vector<tools::ArchiveToFit::Picture> pictureEntries(const std::vector<zip::ZipEntry>& entries, std::string_view mediaPrefix);

// A new archive in the input's order. A picture entry becomes a new entry (same
// name, 0644, DEFLATE when written) holding the re-encoded picture when that is
// smaller than its bytes, else its own bytes; a picture that does not decode, or
// would shrink to no rows, is carried over unchanged. Throws BudgetExceeded when
// the pictures being worked on at once do not fit the package's memory.
zip::ZipArchive rewritePictures(const zip::ZipArchive& input, const PictureRewrite& rewrite);

} // namespace compactra::office
