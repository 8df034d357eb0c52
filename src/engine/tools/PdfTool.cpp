#include "tools/PdfTool.h"

#include "common/AtomicFile.h"
#include "common/ByteSource.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/MemoryBudget.h"
#include "common/ParallelFor.h"
#include "common/SizeText.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/Transform.h"
#include "pdf/ImagePagePdfWriter.h"
#include "pdf/PageSpill.h"
#include "pdf/PageTree.h"
#include "pdf/PdfPictures.h"
#include "tools/ReadBack.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <sys/stat.h>
#include <span>

namespace compactra::pdftool {

namespace fs = std::filesystem;

namespace {

// Readers look for the end-of-file marker within the last 1024 bytes. A file
// without it was cut short: the renderer would rebuild what it could and the
// user would get a copy that silently lacks its last pages.
void requireEndMarker(const fs::path& picked, std::int64_t length)
{
    const std::int64_t tail = std::min<std::int64_t>(length, 1024);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    bytes.resize(FileSource(picked).readAt(static_cast<std::uint64_t>(length - tail), std::span(bytes)));
    if (bytes.find("%%EOF") == std::string::npos)
        throw Error(ErrorKind::Malformed, "the file is not a complete PDF document (damaged or truncated)");
}

// Joined with "/" on every platform, as the names are documented.
fs::path temporaryOutput(const tools::JobContext& context)
{
    return context.temporaryFolder.string() + "/compressed_" + std::to_string(context.nowMilliseconds) + ".pdf";
}

// With a size target: a copy at each step the search tries, its pictures at the
// step's pixels per inch and quality, from one walk and one decode of the document.
tools::ToolOutcome keepTextToSize(const fs::path& picked, const tools::JobContext& context, const tools::SizeTarget& target,
                                  tools::ToolOutcome outcome)
{
    pdf::KeepTextOptions options;
    options.memory = context.memoryPerInput;
    options.progress = context.progress;
    pdf::KeepTextCopier copier(picked, options, tools::qualityLadder(target.allowLowQuality).front().pixelsPerInch);
    std::unique_ptr<AtomicFile> best;
    pdf::KeepTextReport chosen;
    int attempt = 0;
    outcome.target = tools::searchTarget(target, tools::SizeLever::PixelsPerInch, [&](tools::QualityStep step) {
        auto file = std::make_unique<AtomicFile>(temporaryOutput(context));
        const pdf::KeepTextReport report = copier.write(file->descriptor(), step.jpegQuality, step.pixelsPerInch);
        context.progress->report(++attempt, tools::kMaxTargetAttempts);
        struct stat written {};
        if (fstat(file->descriptor(), &written) != 0)
            throwFileError("Cannot read", temporaryOutput(context), errno);
        // The search moves to better-looking steps only: the last fit is the one chosen.
        if (written.st_size <= target.maxBytes) {
            best = std::move(file);
            chosen = report;
            outcome.resultSize = written.st_size;
        }
        return static_cast<std::int64_t>(written.st_size);
    });
    context.progress->throwIfCancelled();
    best->commit();
    outcome.resultFile = temporaryOutput(context);
    outcome.resultPages = static_cast<std::int64_t>(chosen.pages);
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

tools::ToolOutcome compressKeepingText(const fs::path& picked, const tools::JobContext& context, tools::ToolOutcome outcome)
{
    outcome.mode = std::string(kKeepTextMode);
    if (context.sizeTarget) {
        if (std::optional<tools::ToolOutcome> kept = tools::keptUnderTarget(picked, outcome.originalSize, *context.sizeTarget)) {
            kept->mode = outcome.mode;
            return *kept;
        }
        return keepTextToSize(picked, context, *context.sizeTarget, std::move(outcome));
    }
    // The copy is written straight to its file: memory holds pictures in flight,
    // never the whole document.
    AtomicFile file(temporaryOutput(context));
    pdf::KeepTextOptions options;
    options.memory = context.memoryPerInput;
    options.progress = context.progress;
    options.onPicture = [&](std::size_t done, std::size_t total) {
        context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
    };
    const pdf::KeepTextReport report = pdf::rewriteKeepingText(picked, file.descriptor(), options);
    struct stat written {};
    if (fstat(file.descriptor(), &written) != 0)
        throwFileError("Cannot read", temporaryOutput(context), errno);
    if (!keepsCopy(written.st_size, fileLength(picked))) {
        outcome.keptOriginal = true;
        outcome.resultFile = picked;
        outcome.resultSize = outcome.originalSize;
        return outcome; // the unpublished copy goes with `file`
    }
    context.progress->throwIfCancelled();
    file.commit();
    outcome.resultFile = temporaryOutput(context);
    outcome.resultSize = written.st_size;
    outcome.resultPages = static_cast<std::int64_t>(report.pages);
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

// Pages re-encoded at once for a size target, and held until they are spilled.
constexpr std::size_t kPagesAtOnce = 16;

// The quality pages are rendered at once for a size target: every step re-encodes
// from these, and none asks for more than 85.
constexpr int kTargetRenderQuality = 92;

// `page` again at `step`: its longer side at most the step's, the JPEG at its
// quality; the page's size in points stays.
pdf::RasterPage reencodePage(const pdf::RasterPage& page, const std::string& jpeg, tools::QualityStep step, MemoryBudget& memory)
{
    using namespace compactra::image;
    const TargetRule toStep = [&](PixelSize upright) { return fitLongerSide(upright, step.longerSide); };
    MemoryBudget::Hold held(&memory);
    PlannedDecode planned = decodeForResize(std::as_bytes(std::span(jpeg)), toStep, {.maxFrames = 1, .memory = &held});
    if (const auto size = toStep(planned.fullUpright))
        resize(planned.image, {std::max(size->width, 1), std::max(size->height, 1)}, Sampler::Bilinear);
    else if (planned.image.width != planned.fullUpright.width || planned.image.height != planned.fullUpright.height)
        resize(planned.image, planned.fullUpright, Sampler::Bilinear);
    pdf::RasterPage smaller{.source = page.source,
                            .pixelWidth = planned.image.width,
                            .pixelHeight = planned.image.height,
                            .components = page.components};
    // Encoded as the renderer encodes its pages.
    smaller.jpeg = encodeJpeg(planned.image, {.quality = step.jpegQuality, .writeExif = false, .halfChroma = true,
                                              .optimizeCoding = true, .keepGrey = true});
    return smaller;
}

} // namespace

int pageQuality(std::int64_t bytes)
{
    const double mebibytes = static_cast<double>(bytes) / 1'048'576;
    if (mebibytes > 10)
        return 25;
    if (mebibytes > 5)
        return 45;
    if (mebibytes > 2)
        return 65;
    return 80;
}

bool keepsCopy(std::int64_t copyBytes, std::int64_t pickedBytes)
{
    return copyBytes < pickedBytes;
}

tools::ToolOutcome compressPdf(const fs::path& picked, const tools::JobContext& context)
{
    return compressPdf(picked, context, {.memoryLimit = context.memoryPerInput});
}

tools::ToolOutcome compressPdf(const fs::path& picked, const tools::JobContext& context, const pdf::RenderWorkerOptions& workers)
{
    if (context.sizeTarget && !context.keepText)
        return compressPdfToSize(picked, context, workers, *context.sizeTarget);
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    requireEndMarker(picked, outcome.originalSize);
    pdf::requireSoundPageTree(picked);
    if (context.keepText)
        return compressKeepingText(picked, context, std::move(outcome));
    const int quality = pageQuality(outcome.originalSize);

    // Pages go to a scratch file as they come and the document is written from it a
    // page at a time: the memory a job needs does not grow with its page count.
    pdf::PageSpill spill(context.temporaryFolder);
    bool anyPage = false;
    pdf::renderInWorkers(picked, quality, workers, *context.progress,
                         [&](int page, std::optional<pdf::RasterPage> raster, std::size_t done, std::size_t total) {
                             // A page that renders to nothing is left out.
                             if (raster) {
                                 spill.put(page, std::move(*raster));
                                 anyPage = true;
                             }
                             context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                         });
    // An empty document is no smaller copy of the picked one.
    if (!anyPage)
        throw Error(ErrorKind::Unsupported, "no page of the document could be rendered");
    context.progress->throwIfCancelled();

    const fs::path output = temporaryOutput(context);
    AtomicFile file(output);
    const std::vector<pdf::RasterPage> layouts = spill.layouts();
    std::uint32_t crc = 0;
    const std::int64_t written = pdf::writeImagePagePdf(
        layouts, [&](std::size_t index) { return spill.picture(index); },
        [&](const char* bytes, std::size_t length) {
            const auto piece = std::as_bytes(std::span(bytes, length));
            crc = tools::crc32Of(piece, crc);
            file.write(piece);
        });
    if (!keepsCopy(written, fileLength(picked))) {
        outcome.keptOriginal = true;
        outcome.resultFile = picked;
        outcome.resultSize = outcome.originalSize;
        return outcome;
    }
    context.progress->throwIfCancelled();
    file.commit();
    outcome.resultFile = output;
    outcome.resultSize = written;
    outcome.resultCrc = crc;
    outcome.resultPages = static_cast<std::int64_t>(layouts.size());
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

tools::ToolOutcome compressPdfToSize(const fs::path& picked, const tools::JobContext& context, const pdf::RenderWorkerOptions& workers,
                                     const tools::SizeTarget& target)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    requireEndMarker(picked, outcome.originalSize);
    if (std::optional<tools::ToolOutcome> kept = tools::keptUnderTarget(picked, outcome.originalSize, target))
        return *kept;
    pdf::requireSoundPageTree(picked);
    // Progress: the pages rendered once, then each attempt as one more page's worth.
    std::int64_t totalSteps = 0;
    // Every attempt re-encodes every page: they are rendered once into a scratch
    // file, and each attempt's pages go through one of their own, so that memory
    // holds the pages in flight whatever the page count.
    pdf::PageSpill rendered(context.temporaryFolder);
    pdf::renderInWorkers(picked, kTargetRenderQuality, workers, *context.progress,
                         [&](int page, std::optional<pdf::RasterPage> raster, std::size_t done, std::size_t total) {
                             if (raster)
                                 rendered.put(page, std::move(*raster));
                             totalSteps = static_cast<std::int64_t>(total) + tools::kMaxTargetAttempts;
                             context.progress->report(static_cast<std::int64_t>(done), totalSteps);
                         });
    const std::vector<pdf::RasterPage> pages = rendered.layouts();
    if (pages.empty())
        throw Error(ErrorKind::Unsupported, "no page of the document could be rendered");

    const fs::path output = temporaryOutput(context);
    struct Attempt {
        std::unique_ptr<AtomicFile> file;
        std::int64_t size = 0;
        std::uint32_t crc = 0;
    };
    Attempt last;
    Attempt best;
    MemoryBudget memory(context.memoryPerInput);
    int attempt = 0;
    const tools::TargetReport report = tools::searchTarget(
        target, tools::SizeLever::LongerSide, [&](tools::QualityStep step) {
            pdf::PageSpill encoded(context.temporaryFolder);
            // A few pages at a time on every core, the calling thread's too, each batch
            // spilled before the next starts.
            for (std::size_t first = 0; first < pages.size(); first += kPagesAtOnce) {
                std::vector<pdf::RasterPage> batch(std::min(kPagesAtOnce, pages.size() - first));
                parallelFor(batch.size(), {.stop = context.progress}, [&](std::size_t i, unsigned) {
                    batch[i] = reencodePage(pages[first + i], rendered.picture(first + i), step, memory);
                });
                for (std::size_t i = 0; i < batch.size(); ++i)
                    encoded.put(static_cast<int>(first + i), std::move(batch[i]));
            }
            last = {.file = std::make_unique<AtomicFile>(output)};
            last.size = pdf::writeImagePagePdf(
                encoded.layouts(), [&](std::size_t index) { return encoded.picture(index); },
                [&](const char* bytes, std::size_t length) {
                    const auto piece = std::as_bytes(std::span(bytes, length));
                    last.crc = tools::crc32Of(piece, last.crc);
                    last.file->write(piece);
                });
            context.progress->report(totalSteps - tools::kMaxTargetAttempts + ++attempt, totalSteps);
            // Bisection moves to better-looking steps only: the last fit is the one chosen.
            const std::int64_t size = last.size;
            if (size <= target.maxBytes)
                best = std::move(last);
            return size;
        });

    context.progress->throwIfCancelled();
    best.file->commit();
    outcome.resultFile = output;
    outcome.resultSize = best.size;
    outcome.resultCrc = best.crc;
    outcome.resultPages = static_cast<std::int64_t>(pages.size());
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    outcome.target = report;
    return outcome;
}

std::string downloadFileName(std::int64_t milliseconds)
{
    return "Compressed_PDF_" + std::to_string(milliseconds) + ".pdf";
}

} // namespace compactra::pdftool
