#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace compactra {

// The whole file; throws Error(Io) when it cannot be read.
std::vector<std::byte> readWholeFile(const std::filesystem::path& path);

// The whole file as a string of bytes, for text kernels.
std::string readWholeFileAsString(const std::filesystem::path& path);

// The file's length in bytes; throws Error(Io) when it has none.
std::int64_t fileLength(const std::filesystem::path& path);

// Writes `bytes` to a temporary name beside `target`, flushes it to disk and renames
// it over `target`: a failure never leaves a half-written file under the real name
// and never destroys the file that was there.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes);

// Copies `source` over `target` by the same temporary-name-and-rename steps.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace compactra
