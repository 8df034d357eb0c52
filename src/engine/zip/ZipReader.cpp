#include "zip/ZipReader.h"

#include "common/Error.h"
#include "zip/ZipFormat.h"

#include <algorithm>

namespace compactra::zip {

namespace {

struct Directory {
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t offset;
};

// The end record is the last thing in the file, possibly followed by a comment of
// up to 65535 bytes; search backwards from the latest place it can start.
Directory findDirectory(const ArchiveFile& file)
{
    const std::uint64_t tailSize = std::min<std::uint64_t>(file.size(), kEndOfCentralDirectorySize + 0xFFFF);
    const auto tail = file.read(file.size() - tailSize, tailSize, "The end of the archive");
    for (std::size_t at = tail.size() >= kEndOfCentralDirectorySize ? tail.size() - kEndOfCentralDirectorySize + 1 : 0;
         at-- > 0;) {
        LittleEndianReader end(std::span<const std::byte>(tail).subspan(at), "end-of-central-directory record");
        if (end.u32() != kEndOfCentralDirectorySignature)
            continue;
        end.skip(6);
        Directory directory{end.u16(), end.u32(), end.u32()};
        const std::uint16_t commentLength = end.u16();
        if (commentLength > end.remaining())
            continue; // a signature inside some other data
        const std::uint64_t endOffset = file.size() - tailSize + at;

        const bool needsZip64 = directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF
            || directory.offset == 0xFFFFFFFF;
        if (needsZip64 && endOffset >= kZip64LocatorSize) {
            const auto locatorBytes = file.read(endOffset - kZip64LocatorSize, kZip64LocatorSize, "The Zip64 locator");
            LittleEndianReader locator(locatorBytes, "Zip64 locator");
            if (locator.u32() == kZip64LocatorSignature) {
                locator.skip(4);
                const std::uint64_t recordOffset = locator.u64();
                const auto recordBytes = file.read(recordOffset, kZip64EndSize, "The Zip64 end record");
                LittleEndianReader record(recordBytes, "Zip64 end record");
                if (record.u32() != kZip64EndSignature)
                    throw Error(ErrorKind::Malformed, "The Zip64 end-of-central-directory record is damaged");
                record.skip(8 + 2 + 2 + 4 + 4 + 8);
                directory.entries = record.u64();
                directory.size = record.u64();
                directory.offset = record.u64();
            }
        }
        if (directory.offset > file.size() || directory.size > file.size() - directory.offset)
            throw Error(ErrorKind::Malformed, "The central directory lies beyond the end of the archive");
        if (directory.entries > directory.size / kCentralHeaderSize)
            throw Error(ErrorKind::Malformed, "The archive claims more entries than its central directory holds");
        return directory;
    }
    throw Error(ErrorKind::Malformed, "No end-of-central-directory record found: the file is not a ZIP archive");
}

} // namespace

ZipArchive ZipReader::open(const std::filesystem::path& path)
{
    auto file = std::make_shared<const ArchiveFile>(path);
    const Directory directory = findDirectory(*file);
    const auto bytes = file->read(directory.offset, directory.size, "The central directory");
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
        entry.m_name = std::string(reader.text(nameLength));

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

        if (entry.m_localHeaderOffset > file->size() || entry.m_compressedSize > file->size())
            throw Error(ErrorKind::Malformed, entry.m_name + " lies beyond the end of the archive");
        entry.m_file = file;
        archive.add(std::move(entry));
    }
    return archive;
}

} // namespace compactra::zip
