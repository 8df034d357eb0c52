#pragma once

// The package model: an ordered list of ZIP entries, one per name, whose data is
// read from the open archive file only when it is first needed.

#include "common/ByteSource.h"
#include "common/MemoryBudget.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace compactra::zip {

// The open archive file that carried-over entries read their bytes from.
class ArchiveFile {
public:
    // Entries' bytes read or unpacked from the file are counted against `memory`, if given.
    explicit ArchiveFile(const std::filesystem::path& path, std::shared_ptr<MemoryBudget> memory = {});

    std::uint64_t size() const { return m_file.size(); }
    // `count` bytes at `offset`; throws Malformed when they lie beyond the file's end.
    std::vector<std::byte> read(std::uint64_t offset, std::uint64_t count, const char* what) const;
    // Fills `into` from `offset`, with the same checks.
    void readInto(std::uint64_t offset, std::span<std::byte> into, const char* what) const;
    MemoryBudget* memory() const { return m_memory.get(); }

private:
    FileSource m_file;
    std::shared_ptr<MemoryBudget> m_memory;
};

// An MS-DOS date and time as ZIP records them.
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0x21; // 1980-01-01

    static DosDateTime fromUnixTime(std::int64_t seconds); // in local time, as ZIP tools do
    bool operator==(const DosDateTime&) const = default;
};

class ZipEntry {
public:
    // Uncompressed data larger than this is refused before anything is allocated.
    static constexpr std::uint64_t kMaxUncompressedBytes = std::uint64_t{4} << 30;
    // BZIP2 may expand far beyond DEFLATE's 1032 to 1, but only long runs of one
    // byte get there: a claim beyond DEFLATE's bound plus this allowance is refused
    // before anything is unpacked (a 785-byte entry can claim 1 GiB of zeros).
    static constexpr std::uint64_t kBzip2Allowance = std::uint64_t{64} << 20;

    // An entry made by the program: DEFLATE-compressed when written, CRC computed then.
    static ZipEntry made(std::string name, std::vector<std::byte> data, DosDateTime modified,
                         std::uint32_t unixMode = 0644);
    // The same, with the data read from `file` when it is first needed, so that an
    // archive of many files never holds them all at once.
    static ZipEntry madeFromFile(std::string name, const std::filesystem::path& file, DosDateTime modified,
                                 std::uint32_t unixMode = 0644);

    // This entry as one made by the program: its uncompressed data DEFLATE-compressed
    // again when written, rather than carried over (a full re-pack).
    ZipEntry toBeRecompressed() const;

    const std::string& name() const { return m_name; }
    bool isFolder() const;
    bool isMadeByProgram() const { return m_made; }
    std::uint16_t method() const { return m_method; }
    std::uint32_t crc32() const { return m_crc32; }
    std::uint64_t compressedSize() const { return m_compressedSize; }
    std::uint64_t uncompressedSize() const { return m_uncompressedSize; }
    DosDateTime modified() const { return m_modified; }
    std::uint32_t externalAttributes() const { return m_externalAttributes; }
    std::uint8_t hostSystem() const { return m_hostSystem; }
    // Encrypted with ZIP's own encryption: its bytes are neither readable nor
    // carried into an archive of ours, whose entries are never marked encrypted.
    bool isEncrypted() const;

    // The bytes as stored in the archive (read on first need, then held).
    std::span<const std::byte> storedBytes() const;
    // The uncompressed bytes (produced on first use, then held). Methods other than
    // stored, DEFLATE and BZIP2 fail here. Held bytes count against the archive's
    // memory budget, and BudgetExceeded is thrown before they would pass it. Data
    // read from an archive that does not match its recorded CRC-32 and length fails
    // as "entry X is damaged".
    std::span<const std::byte> uncompressedBytes() const;
    // The uncompressed bytes handed to `visit` in pieces of at most 1 MiB as they are
    // unpacked, so that an entry is never held whole (a DEFLATE or BZIP2 entry's
    // stored bytes are). Throws Error as uncompressedBytes() does; the check against
    // the CRC-32 and length comes after the last piece.
    void readUncompressed(const std::function<void(std::span<const std::byte>)>& visit) const;
    // The check alone, for data that is carried over without being unpacked, so that
    // damage is never sealed under a fresh archive. Nothing to check for entries made
    // by the program.
    void verify() const;
    // Lets go of the held bytes; they are read again when needed.
    void releaseData() const;

private:
    friend class ZipReader;
    ZipEntry() = default;

    // Bytes read or unpacked, with the share of the memory budget they take. Copies
    // of an entry share them.
    struct Held {
        std::vector<std::byte> bytes;
        MemoryBudget::Hold memory;
    };
    MemoryBudget::Hold takeMemory(std::uint64_t bytes) const;
    std::uint64_t dataOffset() const;
    void refuseImplausibleBzip2() const;
    void streamUncompressed(const std::function<void(std::span<const std::byte>)>& visit) const;
    // Whether data from the archive file still awaits its check.
    bool needsCheck() const { return m_file && m_sourceFile.empty() && !m_checked; }
    // Throws "entry X is damaged" unless `crc` and `length` are the recorded ones.
    void requireIntact(std::uint32_t crc, std::uint64_t length) const;

    std::string m_name;
    bool m_made = false;
    std::uint16_t m_method = 0;
    std::uint16_t m_flags = 0;
    std::uint32_t m_crc32 = 0;
    std::uint64_t m_compressedSize = 0;
    std::uint64_t m_uncompressedSize = 0;
    DosDateTime m_modified;
    std::uint32_t m_externalAttributes = 0;
    std::uint8_t m_hostSystem = 0;
    std::uint64_t m_localHeaderOffset = 0;
    std::shared_ptr<const ArchiveFile> m_file;
    std::filesystem::path m_sourceFile; // made entries whose data lives in a file
    mutable std::shared_ptr<const Held> m_stored;
    mutable std::shared_ptr<const Held> m_uncompressed;
    mutable bool m_checked = false;
};

class ZipArchive {
public:
    const std::vector<ZipEntry>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    const ZipEntry* find(const std::string& name) const;

    // Appends `entry`, or replaces the entry of the same name at its place.
    void add(ZipEntry entry);

private:
    std::vector<ZipEntry> m_entries;
    std::map<std::string, std::size_t> m_indexByName;
};

} // namespace compactra::zip
