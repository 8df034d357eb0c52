#pragma once

// Pictures of a PDF document (ISO 32000-1, 8.9) taken down to the size the pages
// show them, everything else of the document kept as it is.

#include "common/MemoryBudget.h"
#include "pdf/PictureRecode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <memory>

// Kept to C++17: the qpdf headers are compiled as such where clang meets them.
namespace compactra {
class ProgressSink;
} // namespace compactra

namespace compactra::pdf {

// A picture's largest placement, in points along its own two sides (rotation and
// skew taken out): what the pages show of it at most.
struct ShownSize {
    double width = 0;
    double height = 0;
};

// Pixels per inch of page that a shrunk picture keeps: sharp on screen and on an
// office printer, about what e-book presets aim for.
inline constexpr double kPicturePixelsPerInch = 150;

// The size a picture stored at `stored` pixels is taken to when the pages show it
// at most `shown`: each side at `pixelsPerInch` of its length (rounded up),
// never larger than stored and never below one pixel. Sides are taken separately,
// since a page maps the picture onto its placement whatever its proportions.
PictureSize pictureTarget(PictureSize stored, ShownSize shown, double pixelsPerInch = kPicturePixelsPerInch);

// Whether the re-encoded picture replaces the stored one: only when it takes
// fewer bytes.
bool keepsPicture(std::size_t encodedBytes, std::size_t storedBytes);

struct KeepTextOptions {
    // Near what e-book presets give at 150 ppi: photos stay clean at screen sizes.
    int jpegQuality = 60;
    unsigned threads = 0; // 0: one per core
    // What the pictures being decoded may hold at once, whatever the document claims.
    std::uint64_t memory = MemoryBudget::kPerInput;
    // Asked to stop between pictures; told pictures done of pictures to do.
    const ProgressSink* progress = nullptr;
    std::function<void(std::size_t done, std::size_t total)> onPicture = {};
};

struct KeepTextReport {
    std::size_t pictures = 0;  // drawn pictures looked at
    std::size_t rewritten = 0; // replaced by a smaller encoding
    std::size_t pages = 0;     // of the document, and of its copy
};

// Writes into the open file `output` (at its current position) a copy of `document` whose pages, text,
// fonts, drawings, links, annotations, outline and form fields are as they were,
// whose pictures drawn by the pages are re-encoded as JPEG at the size of their
// largest placement where that is smaller, and whose streams are recompressed
// into object streams, objects nothing refers to left out. Pictures are left alone
// when their placement is not known for certain (in patterns, Type 3 glyphs,
// annotation appearances, soft masks), when they are masks, inline, or in a
// colour space other than grey or RGB, 8 bits a sample. Throws Error when the
// document cannot be read (damaged, protected by a password), asks for more than
// the limits allow, or the copy does not read back with the same page count.
KeepTextReport rewriteKeepingText(const std::filesystem::path& document, int output, const KeepTextOptions& options);

// Pictures with fewer pixels than this cost a renderer little to draw at any size.
inline constexpr std::int64_t kDrawingCopyMinPixels = std::int64_t{1} << 20;
// The largest copy made for drawing: a renderer holds it beside its own memory.
inline constexpr std::size_t kDrawingCopyMaxBytes = std::size_t{96} << 20;

struct DrawingCopyOptions {
    double pixelsPerPoint = 1;
    // Pages (from 0) whose pictures are drawn some other way, and not by this copy.
    std::function<bool(int page)> drawnElsewhere = {};
    std::uint64_t memory = MemoryBudget::kPerInput;
};

// A copy of `document`, for a renderer drawing its pages at `pixelsPerPoint`, in
// which each JPEG picture the pages show at most half its size (each side) is
// replaced by its samples decoded with the DCT at the fewest eighths that still
// give as many pixels as its largest placement covers: what a renderer draws
// from it looks as from the original, without decoding and shrinking millions of
// pixels for every page it is on. Everything else is copied as it is. Only pages
// that reach a picture of kDrawingCopyMinPixels or more are walked. Nothing when
// no picture gains, when the document is encrypted or needs repairing to be read,
// when the copy would pass kDrawingCopyMaxBytes or `memory`, or when anything in it
// cannot be read: the original is drawn then.
std::optional<std::string> copyForDrawing(const std::filesystem::path& document, const DrawingCopyOptions& options);

// Copies as rewriteKeepingText() writes them, at several settings of the pictures,
// from one walk of the document: each picture is decoded once, at what
// `largestPixelsPerInch` asks of it, and kept decoded between copies while the kept
// ones fit half of options.memory; any other is decoded again for each copy, to the
// same pixels. A copy's pictures are taken down from those pixels, so its bytes
// differ from rewriteKeepingText()'s at the same setting. Throws as
// rewriteKeepingText() does.
class KeepTextCopier {
public:
    KeepTextCopier(const std::filesystem::path& document, const KeepTextOptions& options, double largestPixelsPerInch);
    ~KeepTextCopier();
    KeepTextCopier(const KeepTextCopier&) = delete;
    KeepTextCopier& operator=(const KeepTextCopier&) = delete;

    // One copy into the open file `output`, its pictures at `pixelsPerInch` of their
    // placement and JPEG quality `jpegQuality`; options.jpegQuality is not used.
    KeepTextReport write(int output, int jpegQuality, double pixelsPerInch);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace compactra::pdf
