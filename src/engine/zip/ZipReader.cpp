#include "zip/ZipReader.h"

#include "common/Error.h"
#include "zip/EntryNames.h"
#include "zip/ZipFormat.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace compactra::zip {

namespace {

struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;   // where the directory starts in the file
    std::uint64_t end = 0;      // where the records after it start
    std::uint64_t base = 0;     // added to recorded offsets: bytes prepended to the archive
};

struct EndRecordCandidate {
    std::uint64_t offset;
    bool exact; // its comment runs exactly to the end of the file
};

// Places where the end record may be: the last thing in the file but for a comment
// of up to 65535 bytes. Nearest to the end first.
std::vector<EndRecordCandidate> findEndRecords(const ArchiveFile& file)
{
    const std::uint64_t tailSize = std::min<std::uint64_t>(file.size(), kEndOfCentralDirectorySize + 0xFFFF);
    const auto tail = file.read(file.size() - tailSize, tailSize, "The end of the archive");
    std::vector<EndRecordCandidate> candidates;
    for (std::size_t at = tail.size() >= kEndOfCentralDirectorySize ? tail.size() - kEndOfCentralDirectorySize + 1 : 0;
         at-- > 0;) {
        LittleEndianReader end(std::span<const std::byte>(tail).subspan(at), "end-of-central-directory record");
        if (end.u32() != kEndOfCentralDirectorySignature)
            continue;
        end.skip(16);
        const std::uint16_t commentLength = end.u16();
        // A last record whose comment runs past the file's end means the file was
        // cut; another record before it could name a different archive.
        if (candidates.empty() && commentLength > end.remaining())
            throw Error(ErrorKind::Malformed, "The archive is cut off: its end record's comment runs past the end of the file");
        if (commentLength <= end.remaining())
            candidates.push_back({file.size() - tailSize + at, commentLength == end.remaining()});
    }
    if (candidates.empty())
        throw Error(ErrorKind::Malformed, "No end-of-central-directory record found: the file is not a ZIP archive");
    return candidates;
}

bool hasSignature(const ArchiveFile& file, std::uint64_t offset, std::uint32_t signature)
{
    if (offset > file.size() || file.size() - offset < 4)
        return false;
    const auto bytes = file.read(offset, 4, "A record");
    return LittleEndianReader(bytes, "signature").u32() == signature;
}

// The central directory that the end record at `endOffset` describes; throws when
// it does not hold together. With `allowRebase`, a directory found right before the
// end records stands for one recorded elsewhere (bytes put in front of the archive).
Directory readDirectory(const ArchiveFile& file, std::uint64_t endOffset, bool allowRebase)
{
    const auto endBytes = file.read(endOffset, kEndOfCentralDirectorySize, "The end record");
    LittleEndianReader end(endBytes, "end-of-central-directory record");
    end.skip(4);
    const std::uint16_t disk = end.u16();
    const std::uint16_t directoryDisk = end.u16();
    end.skip(2);
    Directory directory;
    directory.entries = end.u16();
    directory.size = end.u32();
    directory.offset = end.u32();
    directory.end = endOffset;
    // A Zip64 locator right before the end record leads to the Zip64 end record,
    // whose values take precedence. Some writers misplace the record: it is also
    // looked for right before the locator. Without a record the classic values
    // serve, unless they are the all-ones marks that only Zip64 can fill in.
    const bool classicIsZip64 = directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF
        || directory.offset == 0xFFFFFFFF || disk == 0xFFFF || directoryDisk == 0xFFFF;
    std::optional<std::uint64_t> recordOffset;
    if (endOffset >= kZip64LocatorSize && hasSignature(file, endOffset - kZip64LocatorSize, kZip64LocatorSignature)) {
        const auto locatorBytes = file.read(endOffset - kZip64LocatorSize, kZip64LocatorSize, "The Zip64 locator");
        LittleEndianReader locator(locatorBytes, "Zip64 locator");
        locator.skip(8);
        const std::uint64_t recorded = locator.u64();
        const std::uint64_t beforeLocator = endOffset - kZip64LocatorSize - std::min<std::uint64_t>(endOffset - kZip64LocatorSize, kZip64EndSize);
        if (hasSignature(file, recorded, kZip64EndSignature))
            recordOffset = recorded;
        else if (hasSignature(file, beforeLocator, kZip64EndSignature))
            recordOffset = beforeLocator;
    }
    if (!recordOffset && classicIsZip64)
        throw Error(ErrorKind::Malformed, "The Zip64 end-of-central-directory record is missing");
    if (!recordOffset && (disk != 0 || directoryDisk != 0))
        throw Error(ErrorKind::Unsupported, "Archives that span several disks are not supported");
    if (recordOffset) {
        const auto recordBytes = file.read(*recordOffset, kZip64EndSize, "The Zip64 end record");
        LittleEndianReader record(recordBytes, "Zip64 end record");
        record.skip(4 + 8 + 2 + 2);
        if (record.u32() != 0 || record.u32() != 0)
            throw Error(ErrorKind::Unsupported, "Archives that span several disks are not supported");
        record.skip(8);
        directory.entries = record.u64();
        directory.size = record.u64();
        directory.offset = record.u64();
        directory.end = *recordOffset;
    }

    // The directory is where the archive says, or, when bytes were put in front of
    // the archive, right before its end records.
    if (directory.entries > 0 && !hasSignature(file, directory.offset, kCentralHeaderSignature)) {
        if (!allowRebase || directory.size > directory.end || !hasSignature(file, directory.end - directory.size, kCentralHeaderSignature))
            throw Error(ErrorKind::Malformed, "The central directory is not where the archive says it is");
        directory.base = directory.end - directory.size - directory.offset;
        directory.offset = directory.end - directory.size;
    }
    if (directory.offset > directory.end || directory.size > directory.end - directory.offset)
        throw Error(ErrorKind::Malformed, "The central directory overlaps the end of the archive");
    if (directory.entries > (directory.end - directory.offset) / kCentralHeaderSize)
        throw Error(ErrorKind::Malformed, "The archive claims more entries than its central directory holds");
    return directory;
}

// Prefers, in turn: a record whose comment ends the file and whose directory is
// where it says; one followed by junk; then the same two with a moved directory.
// An archive inside another's comment thus never wins over the real one.
Directory findDirectory(const ArchiveFile& file)
{
    const std::vector<EndRecordCandidate> candidates = findEndRecords(file);
    std::exception_ptr firstFailure;
    for (const bool allowRebase : {false, true}) {
        for (const bool exact : {true, false}) {
            for (const EndRecordCandidate& candidate : candidates) {
                if (candidate.exact != exact)
                    continue;
                try {
                    return readDirectory(file, candidate.offset, allowRebase);
                } catch (const Error&) {
                    if (!firstFailure)
                        firstFailure = std::current_exception();
                }
            }
        }
    }
    std::rethrow_exception(firstFailure);
}

} // namespace

// Entries whose data overlap (several directory records pointing at one stream, the
// shape of a "zip bomb") are refused: in a sound archive each entry's local header
// and data lie before the next entry's header and before the central directory.
void ZipReader::refuseOverlaps(const ZipArchive& archive, std::uint64_t directoryOffset)
{
    std::vector<std::pair<std::uint64_t, const ZipEntry*>> byOffset;
    for (const ZipEntry& entry : archive.entries())
        byOffset.emplace_back(entry.m_localHeaderOffset, &entry);
    std::sort(byOffset.begin(), byOffset.end());
    for (std::size_t i = 0; i < byOffset.size(); ++i) {
        const ZipEntry& entry = *byOffset[i].second;
        const std::uint64_t limit = i + 1 < byOffset.size() ? byOffset[i + 1].first : directoryOffset;
        if (entry.m_compressedSize > limit || entry.m_localHeaderOffset + kLocalHeaderSize > limit - entry.m_compressedSize)
            throw Error(ErrorKind::Malformed, "The data of " + entry.name() + " overlaps another entry");
    }
}

ZipArchive ZipReader::open(const std::filesystem::path& path, std::shared_ptr<MemoryBudget> memory)
{
    auto file = std::make_shared<const ArchiveFile>(path, std::move(memory));
    const Directory directory = findDirectory(*file);
    // Read up to the end records rather than by the recorded size, which some
    // writers get wrong; the entry count says where to stop.
    const auto bytes = file->read(directory.offset, directory.end - directory.offset, "The central directory");
    LittleEndianReader reader(bytes, "central directory");

    ZipArchive archive;
    for (std::uint64_t i = 0; i < directory.entries; ++i) {
        if (reader.u32() != kCentralHeaderSignature)
            throw Error(ErrorKind::Malformed, "The central directory is damaged at entry " + std::to_string(i + 1));
        ZipEntry entry;
        const std::uint16_t madeBy = reader.u16();
        entry.m_hostSystem = static_cast<std::uint8_t>(madeBy >> 8);
        reader.skip(2); // version needed
        entry.m_flags = reader.u16();
        entry.m_method = reader.u16();
        entry.m_modified.time = reader.u16();
        entry.m_modified.date = reader.u16();
        entry.m_crc32 = reader.u32();
        entry.m_compressedSize = reader.u32();
        entry.m_uncompressedSize = reader.u32();
        const std::uint16_t nameLength = reader.u16();
        const std::uint16_t extraLength = reader.u16();
        const std::uint16_t commentLength = reader.u16();
        reader.skip(4); // disk number, internal attributes
        entry.m_externalAttributes = reader.u32();
        entry.m_localHeaderOffset = reader.u32();
        entry.m_name = nameAsUtf8(reader.text(nameLength), (entry.m_flags & kFlagUtf8Names) != 0);

        // Zip64 values replace, in this order, the classic fields that are all ones.
        LittleEndianReader extra(reader.bytes(extraLength), "extra field");
        while (extra.remaining() >= 4) {
            const std::uint16_t id = extra.u16();
            const std::uint16_t size = extra.u16();
            LittleEndianReader field(extra.bytes(size), "Zip64 extra field");
            if (id != kZip64ExtraId)
                continue;
            if (entry.m_uncompressedSize == 0xFFFFFFFF)
                entry.m_uncompressedSize = field.u64();
            if (entry.m_compressedSize == 0xFFFFFFFF)
                entry.m_compressedSize = field.u64();
            if (entry.m_localHeaderOffset == 0xFFFFFFFF)
                entry.m_localHeaderOffset = field.u64();
        }
        reader.skip(commentLength);

        // Offsets and sizes are checked against the file when the data is read.
        entry.m_localHeaderOffset += directory.base;
        entry.m_file = file;
        archive.add(std::move(entry));
    }
    refuseOverlaps(archive, directory.offset);
    return archive;
}

} // namespace compactra::zip
