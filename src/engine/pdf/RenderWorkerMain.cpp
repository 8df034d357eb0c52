// compactra-pdf-worker DOCUMENT QUALITY MEMORY: renders the pages it is asked for
// and answers their JPEG pictures (the exchange is described in RenderWorkers.h).

#include "common/Error.h"
#include "common/MemoryBudget.h"
#include "pdf/PageRaster.h"
#include "pdf/PdfPictures.h"
#include "pdf/RenderWorkers.h"
#include "pdf/WholePagePicture.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

// Sanitizer runtimes reserve terabytes of address space: under them the worker
// runs without its memory limit.
#if defined(__SANITIZE_ADDRESS__)
#define COMPACTRA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COMPACTRA_SANITIZED 1
#endif
#endif

namespace {

using namespace compactra;

// What to answer when the renderer aborts for want of memory; written before each
// step, read by the signal handler, which may only write what is ready.
std::string abortRecord;

// The renderer aborts when an allocation is refused, right after the allocator
// has set errno: that abort is the page needing more memory than the limit allows.
void onAbort(int)
{
    if (errno == ENOMEM && !abortRecord.empty()) {
        [[maybe_unused]] const ssize_t sent = write(STDOUT_FILENO, abortRecord.data(), abortRecord.size());
        _exit(1);
    }
    // Any other abort goes on, and the job reports the crash.
}

void answer(const std::string& record)
{
    std::size_t written = 0;
    while (written < record.size()) {
        const ssize_t sent = write(STDOUT_FILENO, record.data() + written, record.size() - written);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            std::exit(1); // the job that asked is gone
        written += static_cast<std::size_t>(sent);
    }
}

template<typename Number>
bool parse(const char* text, Number& value)
{
    return std::from_chars(text, text + std::char_traits<char>::length(text), value).ec == std::errc{};
}

// Limits the address space to what the process maps now (the program, Qt and the
// renderer's libraries) plus `bytes`, so that a page whose content claims gigabytes
// fails here instead of taking the machine's memory.
void limitMemory(std::uint64_t bytes)
{
#ifndef COMPACTRA_SANITIZED
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + bytes, mapped + bytes};
    setrlimit(RLIMIT_AS, &limit);
    std::signal(SIGABRT, onAbort);
#else
    (void)bytes;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    int quality = 0;
    std::uint64_t memory = 0;
    if (argc != 4 || !parse(argv[2], quality) || !parse(argv[3], memory)) {
        std::cerr << "usage: compactra-pdf-worker DOCUMENT QUALITY MEMORY (started by Compactra's PDF tool)\n";
        return 2;
    }
    // Qt PDF's warnings about a broken document are the job's to report, not ours to print.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication application(argc, argv);
    if (memory > 0)
        limitMemory(memory);

    abortRecord = pdf::worker::outOfMemoryRecord(memory, true);
    std::unique_ptr<pdf::PageRenderer> document;
    try {
        document = pdf::openQtPdfDocument(argv[1]);
    } catch (const std::exception& failure) {
        answer(dynamic_cast<const std::bad_alloc*>(&failure) ? abortRecord : pdf::worker::failRecord(describe(failure)));
        return 1;
    }
    const int pageCount = document->pageCount();
    std::optional<pdf::WholePagePictures> scans;
    try {
        scans.emplace(argv[1], pageCount);
    } catch (const std::bad_alloc&) {
        answer(abortRecord);
        return 1;
    }
    // Pages that show large photos small are drawn from a copy holding them at the
    // size they are shown: the renderer would decode every photo in full on every
    // page it is on. Scanned pages keep their own way, from the original.
    try {
        pdf::DrawingCopyOptions options;
        options.pixelsPerPoint = pdf::kRenderScale;
        options.drawnElsewhere = [&](int page) {
            const pdf::PageSize size = document->pageSize(page);
            return scans->covers(page, size.width, size.height);
        };
        options.memory = memory > 0 ? memory / 4 : MemoryBudget::kPerInput;
        if (std::optional<std::string> copy = pdf::copyForDrawing(argv[1], options)) {
            std::unique_ptr<pdf::PageRenderer> drawn = pdf::openQtPdfDocumentInMemory(std::move(*copy));
            if (drawn->pageCount() == pageCount)
                document = std::move(drawn);
        }
    } catch (const std::exception&) {
        // The original is drawn.
    }
    answer(pdf::worker::openRecord(pageCount));

    abortRecord = pdf::worker::outOfMemoryRecord(memory, false);
    std::string line;
    while (std::getline(std::cin, line)) {
        int page = -1;
        if (std::from_chars(line.data(), line.data() + line.size(), page).ec != std::errc{} || page < 0 || page >= pageCount) {
            answer(pdf::worker::failRecord("no such page: " + line));
            return 1;
        }
        try {
            // A scanned page is its picture, shrunk far faster than the renderer draws it.
            std::optional<pdf::RasterPage> raster;
            const pdf::PageSize size = document->pageSize(page);
            if (const std::optional<pdf::WholePagePicture> scan = scans->find(page, size.width, size.height))
                raster = pdf::rasteriseWholePagePicture(*scan, size, quality);
            if (!raster)
                raster = pdf::rasterisePage(*document, page, quality);
            answer(raster ? pdf::worker::pageRecord(page, *raster) : pdf::worker::noneRecord(page));
        } catch (const std::exception& failure) {
            answer(dynamic_cast<const std::bad_alloc*>(&failure) ? abortRecord : pdf::worker::failRecord(describe(failure)));
            return 1;
        }
    }
    return 0;
}
