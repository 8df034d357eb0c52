#include "tools/PackageTarget.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ParallelFor.h"
#include "common/ProgressSink.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <atomic>
#include <optional>
#include <string>

namespace compactra::tools {

namespace fs = std::filesystem;

namespace {

std::uint64_t pixelBytes(const image::Image& picture)
{
    std::uint64_t bytes = 0;
    for (const image::Frame& frame : picture.frames)
        bytes += frame.pixels.size();
    return bytes;
}

// The pictures of one archive across the attempts of its search: their pixels
// decoded once and, within their share of the memory, kept for the next attempt.
class LadderPictures {
public:
    LadderPictures(const ArchiveToFit& archive, int largest)
        : m_archive(archive)
        , m_largest(largest)
        , m_share(archive.memory ? archive.memory->limit() / 2 : MemoryBudget::kPerInput / 2)
        , m_kept(archive.pictures.size())
        , m_undecodable(archive.pictures.size(), 0)
    {
    }

    bool anyDecodes() const
    {
        for (const char undecodable : m_undecodable)
            if (!undecodable)
                return true;
        return false;
    }

    // The bytes picture `index` holds at `step`; nothing when it does not decode and
    // stays as it is.
    std::optional<std::vector<std::byte>> at(std::size_t index, QualityStep step)
    {
        if (m_undecodable[index])
            return std::nullopt;
        const ArchiveToFit::Picture& picture = m_archive.pictures[index];
        const zip::ZipEntry& entry = m_archive.entries[picture.entry];
        // Let go at once: memory holds the pictures being worked on, not the package.
        struct Release {
            const zip::ZipEntry& entry;
            ~Release() { entry.releaseData(); }
        } release{entry};
        MemoryBudget::Hold hold(m_archive.memory);
        // An entry read from an archive counts its bytes itself; one read from a file does not.
        if (entry.isMadeByProgram())
            hold.add(entry.uncompressedSize(), entry.name());
        const std::span<const std::byte> original = entry.uncompressedBytes();

        image::Image pixels;
        if (!m_kept[index]) {
            try {
                pixels = decodeWithin(original, m_largest, {.memory = &hold});
            } catch (const BudgetExceeded&) {
                throw;
            } catch (const Error&) {
                m_undecodable[index] = 1;
                return std::nullopt;
            }
            if (keep(index, pixels, hold))
                pixels = {};
        }
        if (m_kept[index]) {
            hold.add(pixelBytes(m_kept[index]->pixels), entry.name());
            pixels = m_kept[index]->pixels;
        }
        fitWithin(pixels, step.longerSide);
        std::optional<std::vector<std::byte>> encoded = encodeReadBack(std::move(pixels), picture.format, step.jpegQuality);
        if (encoded && encoded->size() < original.size())
            return encoded;
        return std::vector<std::byte>(original.begin(), original.end());
    }

private:
    struct Kept {
        image::Image pixels;
        MemoryBudget::Hold share;
        MemoryBudget::Hold memory;
    };

    // Whether `pixels` could be kept for the next attempts; they then count against
    // the kept pictures' share and the input's memory instead of the decode's hold.
    bool keep(std::size_t index, image::Image& pixels, MemoryBudget::Hold& decoded)
    {
        const std::uint64_t bytes = pixelBytes(pixels);
        Kept kept{.pixels = {}, .share = MemoryBudget::Hold(&m_share), .memory = MemoryBudget::Hold(m_archive.memory)};
        if (!kept.share.tryAdd(bytes) || !kept.memory.tryAdd(bytes))
            return false;
        decoded.give(bytes);
        kept.pixels = std::move(pixels);
        m_kept[index] = std::move(kept);
        return true;
    }

    const ArchiveToFit& m_archive;
    const int m_largest;
    MemoryBudget m_share;
    std::vector<std::optional<Kept>> m_kept;
    std::vector<char> m_undecodable; // one slot per picture, written by its own thread
};

// Files of the search in the temporary folder, removed when it ends unless published.
struct AttemptFiles {
    std::vector<fs::path> paths;
    ~AttemptFiles()
    {
        std::error_code ignored; // a destructor must not throw
        for (const fs::path& path : paths)
            if (!path.empty())
                fs::remove(path, ignored);
    }
};

} // namespace

TargetReport writeArchiveToFit(const ArchiveToFit& archive, const SizeTarget& target, const JobContext& context,
                               const fs::path& output)
{
    LadderPictures pictures(archive, qualityLadder(target.allowLowQuality).front().longerSide);
    const std::size_t count = archive.pictures.size();
    AttemptFiles files;
    // The first attempt's archive, whose entries every attempt shares.
    std::optional<zip::ZipArchive> first;
    std::int64_t firstLength = 0;
    std::optional<fs::path> best;
    int attempt = 0;

    const TargetReport report = searchTarget(target, SizeLever::LongerSide, [&](QualityStep step) {
        // Pictures that do not decode leave nothing to move: every attempt is the first again.
        if (first && !pictures.anyDecodes()) {
            ++attempt;
            return firstLength;
        }
        std::vector<std::optional<std::vector<std::byte>>> bytes(count);
        const auto done = [&](std::size_t pictureCount) {
            context.progress->report(static_cast<std::int64_t>(attempt * count + pictureCount),
                                     static_cast<std::int64_t>(kMaxTargetAttempts * count));
        };
        parallelFor(count, {.stop = context.progress, .onDone = done},
                    [&](std::size_t i, unsigned) { bytes[i] = pictures.at(i, step); });

        std::vector<zip::ZipEntry> entries = archive.entries;
        if (first && first->size() == entries.size()) {
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].isMadeByProgram() && first->entries()[i].name() == entries[i].name())
                    entries[i] = first->entries()[i];
        }
        for (std::size_t i = 0; i < count; ++i)
            if (bytes[i]) {
                const std::size_t at = archive.pictures[i].entry;
                entries[at] = zip::ZipEntry::made(entries[at].name(), std::move(*bytes[i]), archive.now);
            }
        bytes.clear();

        // Short names of their own, whatever the picked file's name is.
        static std::atomic<unsigned> serial{0};
        const fs::path written = context.temporaryFolder / ("target-" + std::to_string(serial++) + output.extension().string());
        files.paths.push_back(written);
        zip::writeArchiveFile(entries, written, {.level = 9, .stop = context.progress});
        const std::int64_t length = fileLength(written);
        ++attempt;
        const bool isFirst = !first;
        if (isFirst) {
            first = zip::ZipReader::open(written);
            firstLength = length;
        }
        // The first archive stays while attempts carry its entries over; any other goes
        // once a better-looking one fits, or at once when it does not fit.
        const auto drop = [&](const fs::path& path) {
            if (path != files.paths.front()) {
                fs::remove(path);
                std::erase(files.paths, path);
            }
        };
        if (length <= target.maxBytes) {
            // The search moves to better-looking steps only: the last fit is the one chosen.
            if (best)
                drop(*best);
            best = written;
        } else if (!isFirst) {
            drop(written);
        }
        return length;
    });
    context.progress->throwIfCancelled();
    publishWrittenFile(*best, output);
    std::erase(files.paths, *best);
    return report;
}

} // namespace compactra::tools
