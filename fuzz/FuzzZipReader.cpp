// Outside archives through the ZIP reader: open, list, and produce every entry's data.

#include "common/Error.h"
#include "common/MemoryBudget.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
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
        // The program's budget, smaller, so that an honest large claim is refused
        // rather than reported as running out of memory.
        const compactra::zip::ZipArchive archive =
            compactra::zip::ZipReader::open(path, std::make_shared<compactra::MemoryBudget>(std::uint64_t{256} << 20));
        for (const compactra::zip::ZipEntry& entry : archive.entries()) {
            compactra::zip::safeRelativePath(entry.name());
            // In pieces, as extraction reads, and whole, as the package tools do: both
            // must give the same length when both succeed.
            std::uint64_t streamed = 0;
            bool streamOk = true;
            try {
                entry.readUncompressed([&streamed](std::span<const std::byte> piece) { streamed += piece.size(); });
            } catch (const compactra::Error&) {
                streamOk = false;
            }
            entry.releaseData();
            try {
                const std::size_t whole = entry.uncompressedBytes().size();
                if (streamOk && whole != streamed)
                    __builtin_trap();
            } catch (const compactra::Error&) {
            }
            entry.releaseData();
        }
    } catch (const compactra::Error&) {
    }
    return 0;
}
