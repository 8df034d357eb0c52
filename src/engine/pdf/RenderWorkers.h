#pragma once

#include "pdf/PageRaster.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Pages rendered in worker processes: the Qt PDF library serialises every call
// behind one process-wide lock, so only processes render two pages at once, and a
// hostile document that crashes or hangs the renderer takes only a worker down.
namespace compactra {
class ProgressSink;
}

namespace compactra::pdf {

// What one worker may add to its address space beyond what it maps when it starts:
// the largest page (kMaxPagePixels) takes about 700 MiB in its drawn, converted and
// encoded forms, and the renderer's own structures and decoded pictures the rest.
inline constexpr std::uint64_t kWorkerMemory = std::uint64_t{1} << 30;

struct RenderWorkerOptions {
    // The worker program; empty: defaultWorkerProgram().
    std::filesystem::path program;
    unsigned processes = 0; // 0: one per core
    // A worker that takes longer on one page is stopped and the job fails.
    std::chrono::milliseconds pageLimit{std::chrono::minutes(2)};
    // The same for opening the document, which reads only its structure: a
    // document that takes longer spins in it.
    std::chrono::milliseconds openLimit{std::chrono::seconds(30)};
    // Address space each worker may add (RLIMIT_AS), 0 for no limit; a page that
    // needs more fails naming it.
    std::uint64_t memoryLimit = kWorkerMemory;
};

// Each page as it arrives from a worker, in no particular order: its number (from
// 0), its picture (nothing when it rendered to nothing), the pages done so far and
// the document's page count. It may throw to end the job.
using PageArrival = std::function<void(int page, std::optional<RasterPage> raster, std::size_t done, std::size_t total)>;

// Renders every page of `document` at `quality` in worker processes and hands each
// to `onPage` as it comes, so that only the pages in flight are held; `progress` is
// asked to stop between pages. Throws Error describing the document (cannot be
// opened, changed on disk while it was rendered) or naming the page that failed,
// crashed its worker, needed more memory than allowed or ran out of time; every
// worker is stopped before an error leaves. Returns once every page was handed on
// and the file is found unchanged.
void renderInWorkers(const std::filesystem::path& document, int quality, const RenderWorkerOptions& options,
                     const ProgressSink& progress, const PageArrival& onPage);

// compactra-pdf-worker beside the running program, or else where it is installed:
// in the programs' libexec folder.
std::filesystem::path defaultWorkerProgram();

// The worker's side of the exchange, on its standard input and output: it is
// started with the document's path, the quality and its memory limit in bytes (0
// for none), answers one "open" record (or a "fail" one), then reads page numbers
// (from 0), one per line, and answers each with a "page", "none" or "fail" record,
// until its input ends.
namespace worker {
// "open <count>\n"
std::string openRecord(int pageCount);
// "page <n> <width> <height> <components> <pixelWidth> <pixelHeight> <bytes>\n" and the JPEG
std::string pageRecord(int page, const RasterPage& raster);
// "none <n>\n"
std::string noneRecord(int page);
// "fail <description>\n", the description on one line
std::string failRecord(std::string_view description);
// "fail" for a page (or the opening, for `opening`) that needed more memory than
// the `limit` bytes allowed; with no limit, simply for want of memory.
std::string outOfMemoryRecord(std::uint64_t limit, bool opening);
} // namespace worker

} // namespace compactra::pdf
