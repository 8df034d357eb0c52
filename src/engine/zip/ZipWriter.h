#pragma once

#include "zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace compactra {
class ProgressSink;
}

namespace compactra::zip {

struct WriteOptions {
    int level = 9;                      // DEFLATE level, 0 to 9
    unsigned threads = 0;               // 0: one per core
    const ProgressSink* stop = nullptr; // cancellation, asked before each entry
    // Told how many entries are written, after each one (writeArchiveFile only).
    std::function<void(std::size_t written)> progress = {};
    // writeArchiveFile() never holds an entry it compresses that is larger than
    // this: its data is read and deflated piece by piece.
    std::uint64_t wholeEntryLimit = std::uint64_t{64} << 20;
};

// Writes `entries` as a ZIP archive in memory, in their order:
// - carried DEFLATE entries with their compressed bytes and CRC as read;
// - carried stored entries stored; carried BZIP2 entries inflated and DEFLATE-compressed;
// - entries made by the program DEFLATE-compressed, with their CRC;
// - folder entries without data;
// names flagged as UTF-8 when they are (bit 11), versions 2.0 on host 0, no
// descriptors, comments or extra fields but Zip64 ones where a size, an offset or
// the count needs them; carried entries' data checked against their CRC and length.
// Compression runs on several threads; the bytes do not depend on their number.
std::vector<std::byte> writeArchive(const std::vector<ZipEntry>& entries, const WriteOptions& options = {});

// Whether writeArchiveFile() streams `entry`: one it compresses, past the
// options' whole-entry limit.
bool isStreamed(const ZipEntry& entry, const WriteOptions& options);

// The same bytes, written to `path` (through a temporary name) while they are made,
// nothing left behind when it fails or is cancelled:
// entries are prepared in order within a budget of 32 MiB of uncompressed data in
// flight (at least one entry) and let go once written, so memory stays near twice
// the largest entry however large the archive; entries past the whole-entry limit
// that need compressing are streamed through zlib instead, so memory stays bounded
// whatever their size (their bytes then differ from writeArchive()'s).
void writeArchiveFile(const std::vector<ZipEntry>& entries, const std::filesystem::path& path,
                      const WriteOptions& options = {});

} // namespace compactra::zip
