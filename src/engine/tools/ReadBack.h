#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// What a job wrote, read again from disk before anything is offered: a result that
// the disk, the file system or our own writer spoiled fails here instead of
// reaching the user. Each check throws Error(Malformed) saying what did not match.
namespace compactra::tools {

// CRC-32 of `bytes`, as the archive format and the read-backs use it, going on
// from the CRC-32 of what came before them.
std::uint32_t crc32Of(std::span<const std::byte> bytes, std::uint32_t before = 0);

// The file's length and, when given, the CRC-32 of its bytes as they are on disk.
void readBackBytes(const std::filesystem::path& file, std::int64_t length, std::optional<std::uint32_t> crc);

// The archive opened again (its central directory checked against the file) and
// every entry unpacked with its CRC-32 and length compared. (Pictures a tool puts
// in a package were decoded again when they were made; the CRC-32 shows the disk
// holds those very bytes.)
void readBackArchive(const std::filesystem::path& archive);

// The picture decoded again, every frame.
void readBackPicture(const std::filesystem::path& picture);

// The PDF opened by qpdf without a warning, holding `pages` pages.
void readBackPdf(const std::filesystem::path& document, std::int64_t pages);

// The check that fits `tool`'s result, after its length and CRC-32 (when the job
// gave one); nothing for a result that is the picked file itself or bytes held in
// memory (their download checks its own copy).
void readBackResult(ToolId tool, const ToolOutcome& outcome);

// A result held in memory (CSV, Excel), as its download wrote it to the open
// `descriptor` before publishing: the same bytes, and for Excel an archive that reads
// back.
void readBackHeld(ToolId tool, int descriptor, std::span<const std::byte> bytes);

} // namespace compactra::tools
