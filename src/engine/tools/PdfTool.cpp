#include "tools/PdfTool.h"

#include "common/AtomicFile.h"
#include "common/ByteSource.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "pdf/ImagePagePdfWriter.h"
#include "pdf/PageTree.h"
#include "pdf/PdfPictures.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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

tools::ToolOutcome compressKeepingText(const fs::path& picked, const tools::JobContext& context, tools::ToolOutcome outcome)
{
    outcome.mode = std::string(kKeepTextMode);
    // The copy is written straight to its file: memory holds pictures in flight,
    // never the whole document.
    AtomicFile file(temporaryOutput(context));
    pdf::KeepTextOptions options;
    options.memory = context.memoryPerInput;
    options.progress = context.progress;
    options.onPicture = [&](std::size_t done, std::size_t total) {
        context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
    };
    pdf::rewriteKeepingText(picked, file.descriptor(), options);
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
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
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
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    requireEndMarker(picked, outcome.originalSize);
    pdf::requireSoundPageTree(picked);
    if (context.keepText)
        return compressKeepingText(picked, context, std::move(outcome));
    const int quality = pageQuality(outcome.originalSize);

    std::vector<std::optional<pdf::RasterPage>> rendered =
        pdf::renderInWorkers(picked, quality, workers, *context.progress, [&](std::size_t done, std::size_t total) {
            context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
        });
    // A page that renders to nothing is left out.
    std::vector<pdf::RasterPage> pages;
    for (std::optional<pdf::RasterPage>& page : rendered) {
        if (page)
            pages.push_back(std::move(*page));
    }
    rendered.clear();
    // An empty document is no smaller copy of the picked one.
    if (pages.empty())
        throw Error(ErrorKind::Unsupported, "no page of the document could be rendered");
    context.progress->throwIfCancelled();

    const std::vector<std::byte> bytes = pdf::writeImagePagePdf(pages);
    if (!keepsCopy(static_cast<std::int64_t>(bytes.size()), fileLength(picked))) {
        outcome.keptOriginal = true;
        outcome.resultFile = picked;
        outcome.resultSize = outcome.originalSize;
        return outcome;
    }
    context.progress->throwIfCancelled();
    const fs::path output = temporaryOutput(context);
    writeFileAtomically(output, bytes);
    outcome.resultFile = output;
    outcome.resultSize = static_cast<std::int64_t>(bytes.size());
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

std::string downloadFileName(std::int64_t milliseconds)
{
    return "Compressed_PDF_" + std::to_string(milliseconds) + ".pdf";
}

} // namespace compactra::pdftool
