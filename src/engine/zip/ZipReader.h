#pragma once

#include "zip/ZipArchive.h"

#include <cstdint>
#include <filesystem>

namespace compactra::zip {

// Opens a ZIP archive: finds the end-of-central-directory record (also behind an
// archive comment, and its Zip64 form), checks the whole central directory against
// the file, and lists the entries in its order, names as UTF-8 (nameAsUtf8). Each
// entry's data is checked against its CRC-32 and length when it is read. What the
// entries hold once read or unpacked counts against `memory`, when given.
class ZipReader {
public:
    static ZipArchive open(const std::filesystem::path& path, std::shared_ptr<MemoryBudget> memory = {});

private:
    static void refuseOverlaps(const ZipArchive& archive, std::uint64_t directoryOffset);
};

} // namespace compactra::zip
