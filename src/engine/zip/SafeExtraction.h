#pragma once

#include "zip/ZipArchive.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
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

struct ExtractionResult {
    std::vector<std::filesystem::path> written; // in the archive's order
    std::optional<std::string> failure;        // what stopped the extraction early
};

struct ExtractionOptions {
    const ProgressSink* stop = nullptr; // asked before each entry; Error(Cancelled) leaves
    // Told how many entries are done of how many, after each one.
    std::function<void(std::size_t done, std::size_t total)> progress = {};
};

// Writes every file entry of `archive` under `folder`: folder entries and unsafe
// names skipped, parents created, one entry's data in memory at a time. Links are
// written as plain files. A failure stops the extraction; what was written stays.
ExtractionResult extractAll(const ZipArchive& archive, const std::filesystem::path& folder,
                            const ExtractionOptions& options = {});

} // namespace compactra::zip
