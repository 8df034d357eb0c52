#pragma once

#include "zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compactra::zip {

// What the central directory records of one written entry.
struct CentralRecord {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t offset = 0; // of the local header
    DosDateTime modified;
    std::uint32_t externalAttributes = 0; // the Unix mode in the upper half
};

// The local header of `record`, its offset aside. With `zip64` the classic size
// fields hold all ones and a Zip64 extra field holds the sizes; a header written
// before its data is known, with zero sizes, is patched by patchLocalHeader().
std::vector<std::byte> localHeader(const CentralRecord& record, bool zip64);

// The central directory for `records`, which starts at `directoryOffset`, followed
// by the end records: versions 2.0 on host 0, names flagged as UTF-8 when they
// are (nameFlags), no comments, Zip64 extra fields and records only where a value
// does not fit the classic fields.
std::vector<std::byte> centralDirectory(const std::vector<CentralRecord>& records, std::uint64_t directoryOffset);

} // namespace compactra::zip
