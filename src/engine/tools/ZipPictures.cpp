/*
 * Shrinks the picture files of an extracted archive in place, several at once.
 * optimizeExtractedFiles keeps the files whose extension marks a picture and hands each one to
 * shrinkFile on a parallelFor worker. Each worker charges its file's length to one MemoryBudget
 * shared by all workers, reads the file, re-encodes it at 70 % of its width, and writes it back
 * only when the result is smaller. Any failure other than the budget leaves the file as it was.
 */
#include "tools/ZipPictures.h"

#include "common/AsciiCase.h"
#include "common/Files.h"
#include "common/ParallelFor.h"
#include "image/TargetSize.h"
#include "tools/PictureShrink.h"
#include "zip/SafeExtraction.h"

#include <algorithm>
#include <exception>
#include <string>

namespace compactra::ziptool {

namespace fs = std::filesystem;

namespace {

void shrinkFile(const fs::path& file, MemoryBudget& memory)
{
    const tools::PictureFormat format = pictureFormat(file);
    try {
        MemoryBudget::Hold held(&memory);
        // Charges the file's whole length, under its name, to the budget shared with the other
        // workers before the file is read.
        held.add(static_cast<std::uint64_t>(fileLength(file)), file.filename().string());
        const std::vector<std::byte> original = readWholeFile(file);
        const auto encoded = tools::shrinkPicture(original, {.targetWidth = pictureTargetWidth,
                                                             .format = format,
                                                             .jpegQuality = 60,
                                                             .memory = &memory});
        // An encoding that failed to appear, or is not smaller, leaves the original bytes on disk.
        if (encoded && encoded->size() < original.size())
            zip::replaceExtractedFile(file, *encoded);
    } catch (const BudgetExceeded&) {
        throw; // the archive as a whole is too large to work on
    } catch (const std::exception&) {
        // The file is packed as it lies on disk.
    }
}

} // namespace

int pictureTargetWidth(int width)
{
    // 1000 gives 700; width 1 gives 0.7, and std::max keeps the result at least 1 however that
    // rounds.
    return std::max(1, image::roundToPixels(width * 0.7));
}

bool isPictureFile(const fs::path& file)
{
    const std::string extension = lowerExtension(file);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".gif";
}

tools::PictureFormat pictureFormat(const fs::path& file)
{
    const std::string extension = lowerExtension(file);
    // ".gif" maps to PNG because only the two JPEG extensions select JPEG.
    return extension == ".jpg" || extension == ".jpeg" ? tools::PictureFormat::Jpeg : tools::PictureFormat::Png;
}

void optimizeExtractedFiles(const std::vector<fs::path>& files, const PicturePass& pass)
{
    // Pointers into `files`, which stays alive for the whole call.
    std::vector<const fs::path*> pictures;
    for (const fs::path& file : files)
        if (isPictureFile(file))
            pictures.push_back(&file);
    // Each picture is its own file, so the order they finish in changes nothing.
    MemoryBudget memory(pass.memory);
    parallelFor(pictures.size(), {.threads = pass.threads, .stop = pass.stop, .onDone = pass.progress},
                [&](std::size_t i, unsigned) { shrinkFile(*pictures[i], memory); });
}

} // namespace compactra::ziptool
