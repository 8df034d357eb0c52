/*
 * Extracts a ZipArchive into a folder with guards on names and sizes. safeRelativePath normalizes
 * each entry name, and extractionBudget with requireExtractionWithin bounds the claimed total
 * before anything is written. extractAll then counts the bytes actually unpacked against a budget.
 * Each file goes through ScratchFile, which removes itself unless finished, so a failure leaves
 * only whole files behind. replaceExtractedFile uses ScratchFile as well to swap in new contents
 * through a rename.
 */
#include "zip/SafeExtraction.h"

#include "common/Files.h"
#include "common/ProgressSink.h"
#include "common/SizeText.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace compactra::zip {

namespace fs = std::filesystem;

std::optional<fs::path> safeRelativePath(std::string_view name)
{
    // A NUL would cut the name short at the system call.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (name[0] == '/' || name[0] == '\\')
        return std::nullopt;
    // A drive prefix such as C: is refused even on systems without drives.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return std::nullopt;

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // `<=` lets a trailing separator yield a final empty part, which is skipped; for example
    // "a/./b/../c/" keeps only a and c.
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A .. step drops the last kept part, so "a/../b" becomes b, while "a/../../b" climbs out
        // and is refused.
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
    // A name made only of separators, . steps or balanced .. steps, such as "a/..", names the
    // folder itself and is refused.
    if (parts.empty())
        return std::nullopt;
    fs::path path;
    for (const std::string_view part : parts)
        path /= fs::path(std::string(part));
    return path;
}

std::uint64_t extractionBudget(std::uint64_t archiveBytes, const ExtractionLimits& limits)
{
    // Saturating: an archive size near 2^64 must not wrap round to a small budget.
    const std::uint64_t scaled = archiveBytes > limits.ceiling / std::max<std::uint64_t>(limits.ratio, 1)
        ? limits.ceiling
        : archiveBytes * limits.ratio;
    // For example, a 10 MiB archive under the defaults gets 10 MiB × 100 = 1000 MiB plus the 256
    // MiB allowance, 1256 MiB, well under the 64 GiB ceiling. A ratio of 0 is divided as 1 in the
    // overflow test and scales to nothing.
    return std::min(limits.ceiling, limits.allowance + std::min(scaled, limits.ceiling));
}

std::uint64_t claimedExtractionBytes(const ZipArchive& archive)
{
    std::uint64_t total = 0;
    for (const ZipEntry& entry : archive.entries())
        if (!entry.isFolder() && safeRelativePath(entry.name()))
            total += std::min(entry.uncompressedSize(), ~std::uint64_t{0} - total);
    return total;
}

void requireExtractionWithin(const ZipArchive& archive, std::uint64_t budget)
{
    const std::uint64_t claimed = claimedExtractionBytes(archive);
    // The claimed total is capped at INT64_MAX because formatBytes takes a signed size.
    if (claimed > budget)
        throw Error(ErrorKind::LimitExceeded,
                    "The archive is too large to process: its files would unpack to "
                        + formatBytes(static_cast<std::int64_t>(std::min<std::uint64_t>(claimed, INT64_MAX)))
                        + ", more than the " + formatBytes(static_cast<std::int64_t>(budget)) + " allowed for an archive of its size");
}

namespace {

// An extracted file: a throwaway copy, so it is written in place without the flush
// and rename that published files get (a flush per file made a 5,000-entry archive
// take minutes). A file left unfinished is removed.
class ScratchFile {
public:
    // `replace`: a file already under the name is overwritten; otherwise the name
    // must be free.
    ScratchFile(fs::path path, bool replace)
        : m_path(std::move(path))
        , m_fd(::open(m_path.c_str(), O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL) | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        // O_EXCL makes creation fail when the name exists, and O_NOFOLLOW refuses a symbolic link
        // as the final component.
        if (m_fd < 0)
            throwFileError("Cannot create", m_path, errno);
    }
    ~ScratchFile()
    {
        // An open descriptor means finish() was never reached, so the partial file is deleted.
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_path.c_str());
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(std::span<const std::byte> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throwFileError("Cannot write", m_path, errno);
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

    void finish()
    {
        // The descriptor is set to -1 first, so the destructor neither closes it again nor deletes
        // the finished file.
        if (::close(std::exchange(m_fd, -1)) != 0) {
            const int error = errno;
            ::unlink(m_path.c_str());
            throwFileError("Cannot write", m_path, error);
        }
    }

private:
    fs::path m_path;
    int m_fd;
};

} // namespace

void replaceExtractedFile(const fs::path& file, std::span<const std::byte> bytes)
{
    // Short and fixed in length, so that any name the file has leaves room for it.
    static std::atomic<unsigned> serial{0};
    // The process id and the counter keep concurrent replacements, in this process or another,
    // from picking the same name.
    const fs::path temporary = file.parent_path() / (".compactra-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp");
    {
        ScratchFile scratch(temporary, false);
        scratch.write(bytes);
        scratch.finish();
    }
    // The scratch file is closed when its scope ends, and only then does rename swap it over the
    // target, so the old file stays whole until that point.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwFileError("Cannot replace", file, error);
    }
}

ExtractionResult extractAll(const ZipArchive& archive, const fs::path& folder, const ExtractionOptions& options)
{
    ExtractionResult result;
    std::size_t done = 0;
    std::uint64_t written = 0;
    for (const ZipEntry& entry : archive.entries()) {
        // Cancellation is checked before each entry, so an entry already in progress finishes or
        // fails on its own.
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
            ScratchFile file(target, true);
            entry.readUncompressed([&](std::span<const std::byte> piece) {
                written += piece.size();
                // The budget covers the bytes written across all entries, not per entry, and the
                // piece that crosses it is never written.
                if (written > options.budget)
                    throw Error(ErrorKind::LimitExceeded, "The archive is too large to process: its files unpack to more than "
                                                              + formatBytes(static_cast<std::int64_t>(options.budget)));
                file.write(piece);
            });
            file.finish();
            entry.releaseData();
        } catch (const Error& error) {
            // Every path releases the entry's data, so at most one entry's data is held at a time;
            // the ScratchFile has already removed its unfinished file as the exception left the
            // try block.
            entry.releaseData();
            result.failure = error;
            return result;
        } catch (const std::exception& error) {
            entry.releaseData();
            result.failure = Error(ErrorKind::Io, describe(error));
            return result;
        }
        // Only files that finished whole are listed.
        result.written.push_back(target);
    }
    // A last report in which done equals the entry count.
    if (options.progress)
        options.progress(done, archive.size());
    return result;
}

} // namespace compactra::zip
