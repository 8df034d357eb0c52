// Outside PDFs through what the render worker does: open the document, read page
// sizes, render a few pages (at most a megapixel each, so that an input is quick)
// and encode them as JPEG.

#include "common/Error.h"
#include "image/JpegEncoder.h"
#include "pdf/PageRaster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace compactra;
    // The renderer reads documents by path, as the worker does.
    static const std::string path = "/tmp/fuzz-pdf-render-" + std::to_string(getpid()) + ".pdf";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    try {
        auto document = pdf::openQtPdfDocument(path);
        for (int page = 0; page < std::min(document->pageCount(), 3); ++page) {
            const pdf::PageSize points = document->pageSize(page);
            const double fit = std::min(1.0, std::sqrt(1e6 / std::max(1.0, double(pdf::scaledPixels(points.width))
                                                                      * std::max(1, pdf::scaledPixels(points.height)))));
            const int width = std::max(1, int(pdf::scaledPixels(points.width) * fit));
            const int height = std::max(1, int(pdf::scaledPixels(points.height) * fit));
            if (auto picture = document->render(page, width, height))
                image::encodeJpeg(*picture, {.quality = 80, .halfChroma = true, .optimizeCoding = true});
        }
    } catch (const Error&) {
    }
    return 0;
}
