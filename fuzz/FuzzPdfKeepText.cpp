// Outside PDFs through the keep-text rewrite: the placement walk over pages and
// forms, the pictures decoded, shrunk and encoded again, the copy written and
// read back. Any failure must be an Error; the copy lives in memory. The render
// worker's copy for drawing walks the same way and must never throw.

#include "common/Error.h"
#include "pdf/PdfPictures.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace compactra;
    // qpdf reads documents by path, as the job does.
    static const std::string path = "/tmp/fuzz-pdf-keep-text-" + std::to_string(getpid()) + ".pdf";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const int output = memfd_create("keep-text", MFD_CLOEXEC);
    if (output < 0)
        return 0;
    try {
        pdf::rewriteKeepingText(path, output, {.threads = 1, .memory = std::uint64_t{256} << 20});
    } catch (const Error&) {
    }
    close(output);
    pdf::copyForDrawing(path, {.pixelsPerPoint = 1.5, .memory = std::uint64_t{256} << 20});
    return 0;
}
