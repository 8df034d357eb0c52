#pragma once

// The shared corpus of other projects' test files, and the expectations its
// READMEs state in each file's description.

#include "common/Files.h"

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace compactra::testing {

inline std::optional<std::filesystem::path> corpusFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    for (const fs::path& root : {fs::path(COMPACTRA_SOURCE_DIR) / "../shared/corpus", fs::path("/work/shared/corpus")}) {
        if (fs::is_directory(root / name))
            return root / name;
    }
    return std::nullopt;
}

// The files whose description in the folder's README starts with `mark` (a regex).
inline std::set<std::string> markedInCorpus(const std::filesystem::path& folder, const std::string& mark)
{
    std::set<std::string> names;
    const std::string readme = readWholeFileAsString(folder / "README.md");
    const std::regex row("\\| `([^`]+)` \\|[^\\n]*?\\| (" + mark + ")");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

} // namespace compactra::testing
