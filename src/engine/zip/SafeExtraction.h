#pragma once

#include "common/Error.h"
#include "zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {
class ProgressSink;
}

namespace compactra::zip {

// The entry name as a path inside the extraction folder, or nothing when the name
// would leave it: absolute, with a drive or root prefix, with ".." steps that climb
// above the folder, or with a NUL byte. Backslashes count as separators here.
std::optional<std::filesystem::path> safeRelativePath(std::string_view name);

// How much an archive may unpack to on disk. Entries already cannot claim more than
// their DEFLATE or BZIP2 data can give, but one entry of zeros can still give a
// thousand times the archive's size: a fixed allowance for any archive, and beyond
// it a multiple of the archive's own size, never more than a ceiling.
struct ExtractionLimits {
    std::uint64_t allowance = std::uint64_t{256} << 20;
    std::uint64_t ratio = 100;
    std::uint64_t ceiling = std::uint64_t{64} << 30;
};

// The bytes an archive of `archiveBytes` may unpack to under `limits`.
std::uint64_t extractionBudget(std::uint64_t archiveBytes, const ExtractionLimits& limits = {});

// The bytes the file entries that extractAll() writes claim in all, from the
// central directory.
std::uint64_t claimedExtractionBytes(const ZipArchive& archive);

// Throws Error(LimitExceeded) when the entries claim more than `budget`, before
// anything is written.
void requireExtractionWithin(const ZipArchive& archive, std::uint64_t budget);

struct ExtractionResult {
    std::vector<std::filesystem::path> written; // in the archive's order
    std::optional<Error> failure;               // what stopped the extraction early
};

struct ExtractionOptions {
    const ProgressSink* stop = nullptr; // asked before each entry; Error(Cancelled) leaves
    // Told how many entries are done of how many, after each one.
    std::function<void(std::size_t done, std::size_t total)> progress = {};
    // Bytes written in all past which the extraction stops as too large.
    std::uint64_t budget = ExtractionLimits{}.ceiling;
};

// Replaces an extracted file with `bytes` (a picture made smaller): through a
// temporary name beside it, so that a failure leaves the file as it was, but
// without the flushes that published files get, since it is a throwaway copy.
void replaceExtractedFile(const std::filesystem::path& file, std::span<const std::byte> bytes);

// Writes every file entry of `archive` under `folder`: folder entries and unsafe
// names skipped, parents created, one entry's data in memory at a time, each
// entry checked against its CRC-32 and length. Links are written as plain files.
// The files are throwaway copies and are not flushed to disk one by one. A failure
// stops the extraction; what was written whole stays, the entry it stopped in goes.
ExtractionResult extractAll(const ZipArchive& archive, const std::filesystem::path& folder,
                            const ExtractionOptions& options = {});

} // namespace compactra::zip
