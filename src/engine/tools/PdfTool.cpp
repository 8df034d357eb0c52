#include "tools/PdfTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "common/AtomicFile.h"
#include "pdf/ImagePagePdfWriter.h"
#include "pdf/PageSpill.h"
#include "pdf/PageTree.h"

#include <algorithm>
#include <span>
#include <fcntl.h>
#include <unistd.h>

namespace compactra::pdftool {

namespace fs = std::filesystem;

namespace {

// Readers look for the end-of-file marker within the last 1024 bytes. A file
// without it was cut short: the renderer would rebuild what it could and the
// user would get a copy that silently lacks its last pages.
void requireEndMarker(const fs::path& picked, std::int64_t length)
{
    const int fd = open(picked.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwFileError("Cannot open", picked, errno);
    const std::int64_t tail = std::min<std::int64_t>(length, 1024);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), length - tail);
    const int error = errno;
    close(fd);
    if (got < 0)
        throwFileError("Cannot read", picked, error);
    bytes.resize(static_cast<std::size_t>(got));
    if (bytes.find("%%EOF") == std::string::npos)
        throw Error(ErrorKind::Malformed, "the file is not a complete PDF document (damaged or truncated)");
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

    // Joined with "/" on every platform, as the names are documented.
    const fs::path output = context.temporaryFolder.string() + "/compressed_" + std::to_string(context.nowMilliseconds) + ".pdf";
    AtomicFile file(output);
    const std::int64_t written = pdf::writeImagePagePdf(
        spill.layouts(), [&](std::size_t index) { return spill.picture(index); },
        [&](const char* bytes, std::size_t length) { file.write(std::as_bytes(std::span(bytes, length))); });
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
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

std::string downloadFileName(std::int64_t milliseconds)
{
    return "Compressed_PDF_" + std::to_string(milliseconds) + ".pdf";
}

} // namespace compactra::pdftool
