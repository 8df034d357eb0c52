// compactra-pdf-worker DOCUMENT QUALITY MEMORY: renders the pages it is asked for
// and answers their JPEG pictures (the exchange is described in RenderWorkers.h).

#include "common/Error.h"
#include "pdf/PageRaster.h"
#include "pdf/RenderWorkers.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace compactra;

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
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{mapped + bytes, mapped + bytes};
    setrlimit(RLIMIT_AS, &limit);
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

    std::unique_ptr<pdf::PageRenderer> document;
    try {
        document = pdf::openQtPdfDocument(argv[1]);
    } catch (const std::exception& failure) {
        answer(pdf::worker::failRecord(describe(failure)));
        return 1;
    }
    const int pageCount = document->pageCount();
    answer(pdf::worker::openRecord(pageCount));

    std::string line;
    while (std::getline(std::cin, line)) {
        int page = -1;
        if (std::from_chars(line.data(), line.data() + line.size(), page).ec != std::errc{} || page < 0 || page >= pageCount) {
            answer(pdf::worker::failRecord("no such page: " + line));
            return 1;
        }
        try {
            const std::optional<pdf::RasterPage> raster = pdf::rasterisePage(*document, page, quality);
            answer(raster ? pdf::worker::pageRecord(page, *raster) : pdf::worker::noneRecord(page));
        } catch (const std::bad_alloc& failure) {
            answer(memory > 0 ? pdf::worker::outOfMemoryRecord(memory) : pdf::worker::failRecord(describe(failure)));
            return 1;
        } catch (const std::exception& failure) {
            answer(pdf::worker::failRecord(describe(failure)));
            return 1;
        }
    }
    return 0;
}
