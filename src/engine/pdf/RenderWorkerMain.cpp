// compactra-pdf-worker DOCUMENT QUALITY: renders the pages it is asked for and
// answers their JPEG pictures (the exchange is described in RenderWorkers.h).

#include "common/Error.h"
#include "pdf/PageRaster.h"
#include "pdf/RenderWorkers.h"

#include <QCoreApplication>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>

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

} // namespace

int main(int argc, char** argv)
{
    int quality = 0;
    if (argc != 3 || std::from_chars(argv[2], argv[2] + std::char_traits<char>::length(argv[2]), quality).ec != std::errc{}) {
        std::cerr << "usage: compactra-pdf-worker DOCUMENT QUALITY (started by Compactra's PDF tool)\n";
        return 2;
    }
    // Qt PDF's warnings about a broken document are the job's to report, not ours to print.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication application(argc, argv);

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
        } catch (const std::exception& failure) {
            answer(pdf::worker::failRecord(describe(failure)));
            return 1;
        }
    }
    return 0;
}
