#include "tools/ReadBack.h"

#include "common/Error.h"
#include "common/Files.h"
#include "image/ImageDecoder.h"
#include "pdf/PageTree.h"
#include "zip/ZipReader.h"

#include <libdeflate.h>

namespace compactra::tools {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void mismatch(const fs::path& file, const std::string& what)
{
    throw Error(ErrorKind::Malformed, "The result " + file.filename().string() + " did not read back: " + what);
}

} // namespace

std::uint32_t crc32Of(std::span<const std::byte> bytes, std::uint32_t before)
{
    return libdeflate_crc32(before, bytes.data(), bytes.size());
}

void readBackBytes(const fs::path& file, std::int64_t length, std::optional<std::uint32_t> crc)
{
    std::uint32_t onDisk = 0;
    const std::uint64_t read = readFileInPieces(file, std::size_t{1} << 20, [&](std::string_view piece) {
        onDisk = libdeflate_crc32(onDisk, piece.data(), piece.size());
    });
    if (static_cast<std::int64_t>(read) != length)
        mismatch(file, std::to_string(read) + " bytes on disk, " + std::to_string(length) + " written");
    if (crc && onDisk != *crc)
        mismatch(file, "its bytes on disk differ from those written");
}

void readBackArchive(const fs::path& archive)
{
    try {
        const zip::ZipArchive opened = zip::ZipReader::open(archive);
        for (const zip::ZipEntry& entry : opened.entries())
            if (!entry.isFolder())
                entry.readUncompressed([](std::span<const std::byte>) {});
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error& error) {
        mismatch(archive, error.what());
    }
}

void readBackPicture(const fs::path& picture)
{
    try {
        // At an eighth of its size a JPEG is still read to its last coded bit and
        // marker; only the inverse DCT and colour conversion, which cannot fail, are
        // spared.
        image::decode(readWholeFile(picture), {.jpegScaleEighths = 1});
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error& error) {
        mismatch(picture, error.what());
    }
}

void readBackPdf(const fs::path& document, std::int64_t pages)
{
    std::int64_t found = 0;
    try {
        found = pdf::strictPageCount(document);
    } catch (const Error& error) {
        mismatch(document, error.what());
    }
    if (found != pages)
        mismatch(document, std::to_string(found) + " pages, " + std::to_string(pages) + " written");
}

void readBackHeld(ToolId tool, int descriptor, std::span<const std::byte> bytes)
{
    // The file may have no name yet: the process's own link to the descriptor reads it.
    const fs::path written = "/proc/self/fd/" + std::to_string(descriptor);
    readBackBytes(written, static_cast<std::int64_t>(bytes.size()), crc32Of(bytes));
    if (tool == ToolId::Excel)
        readBackArchive(written);
}

void readBackResult(ToolId tool, const ToolOutcome& outcome)
{
    if (outcome.keptOriginal || outcome.resultFile.empty())
        return;
    const fs::path& file = outcome.resultFile;
    // Length first: cheap, and it names the commonest fault (a short write).
    readBackBytes(file, outcome.resultSize, outcome.resultCrc);
    switch (tool) {
    case ToolId::Image:
        readBackPicture(file);
        return;
    case ToolId::Pdf:
        readBackPdf(file, outcome.resultPages);
        return;
    case ToolId::Docx:
    case ToolId::Pptx:
    case ToolId::Zip:
    case ToolId::Folder:
    case ToolId::Excel:
        readBackArchive(file);
        return;
    case ToolId::Text:
    case ToolId::Csv:
        return; // their length and CRC-32 are all there is to check
    }
}

} // namespace compactra::tools
