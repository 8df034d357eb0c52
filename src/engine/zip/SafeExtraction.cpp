#include "zip/SafeExtraction.h"

#include "common/AtomicFile.h"
#include "common/Files.h"
#include "common/ProgressSink.h"

#include <cctype>
#include <exception>

namespace compactra::zip {

namespace fs = std::filesystem;

std::optional<fs::path> safeRelativePath(std::string_view name)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (name[0] == '/' || name[0] == '\\')
        return std::nullopt;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return std::nullopt;

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt; // climbs above the folder
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    fs::path path;
    for (const std::string_view part : parts)
        path /= fs::path(std::string(part));
    return path;
}

ExtractionResult extractAll(const ZipArchive& archive, const fs::path& folder, const ExtractionOptions& options)
{
    ExtractionResult result;
    std::size_t done = 0;
    for (const ZipEntry& entry : archive.entries()) {
        if (options.stop)
            options.stop->throwIfCancelled();
        if (options.progress)
            options.progress(done++, archive.size());
        if (entry.isFolder())
            continue;
        const std::optional<fs::path> relative = safeRelativePath(entry.name());
        if (!relative)
            continue;
        const fs::path target = folder / *relative;
        try {
            fs::create_directories(target.parent_path());
            // Written as it is unpacked, so that a large entry is never held whole.
            AtomicFile file(target);
            entry.readUncompressed([&file](std::span<const std::byte> piece) { file.write(piece); });
            file.commit();
            entry.releaseData();
        } catch (const std::exception& error) {
            entry.releaseData();
            result.failure = error.what();
            return result;
        }
        result.written.push_back(target);
    }
    if (options.progress)
        options.progress(done, archive.size());
    return result;
}

} // namespace compactra::zip
