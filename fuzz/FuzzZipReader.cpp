// Outside archives through the ZIP reader: open, list, and produce every entry's data.

#include "common/Error.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The reader works on files; tmpfs keeps this cheap.
    static const std::string path = "/dev/shm/compactra-fuzz-zip-" + std::to_string(::getpid());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const compactra::zip::ZipArchive archive = compactra::zip::ZipReader::open(path);
        for (const compactra::zip::ZipEntry& entry : archive.entries()) {
            compactra::zip::safeRelativePath(entry.name());
            try {
                entry.uncompressedBytes();
            } catch (const compactra::Error&) {
            }
            entry.releaseData();
        }
    } catch (const compactra::Error&) {
    }
    return 0;
}
