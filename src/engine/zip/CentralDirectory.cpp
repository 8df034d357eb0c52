/*
 * Serializes ZIP headers: a local header for one entry and, from the collected records, the
 * central directory with its end records. Values too large for the classic 32-bit fields are
 * capped to all ones there and carried in Zip64 extra fields. A Zip64 end record and locator are
 * added only when the entry count, the directory size or the directory offset needs them.
 */
#include "zip/CentralDirectory.h"

#include "zip/EntryNames.h"
#include "zip/ZipFormat.h"

#include <algorithm>

namespace compactra::zip {

namespace {

// Caps a value at kClassicLimit, the all-ones marker that tells readers to look in the Zip64 extra
// field.
std::uint32_t clamp32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min(value, kClassicLimit));
}

} // namespace

std::vector<std::byte> localHeader(const CentralRecord& record, bool zip64)
{
    std::vector<std::byte> header;
    LittleEndianWriter write(header);
    write.u32(kLocalHeaderSignature);
    write.u16(zip64 ? kVersionZip64 : kVersion20);
    write.u16(nameFlags(record.name));
    write.u16(record.method);
    write.u16(record.modified.time);
    write.u16(record.modified.date);
    write.u32(record.crc32);
    write.u32(zip64 ? kClassicLimit : record.compressedSize);
    write.u32(zip64 ? kClassicLimit : record.uncompressedSize);
    write.u16(record.name.size());
    // 20 is the extra field's 4-byte id and length plus 16 bytes for the two 64-bit sizes.
    write.u16(zip64 ? 20 : 0);
    write.text(record.name);
    if (zip64) {
        write.u16(kZip64ExtraId);
        write.u16(16);
        // Zip64 extra fields list the uncompressed size before the compressed one.
        write.u64(record.uncompressedSize);
        write.u64(record.compressedSize);
    }
    return header;
}

std::vector<std::byte> centralDirectory(const std::vector<CentralRecord>& records, std::uint64_t directoryOffset)
{
    std::vector<std::byte> out;
    LittleEndianWriter write(out);
    for (const CentralRecord& r : records) {
        const bool bigUncompressed = r.uncompressedSize >= kClassicLimit;
        const bool bigCompressed = r.compressedSize >= kClassicLimit;
        const bool bigOffset = r.offset >= kClassicLimit;
        // Only the fields that overflow get an 8-byte slot, in the order uncompressed, compressed,
        // offset. For example, an entry at offset 5 GiB with small sizes gets one slot, and its
        // extra length is 4 + 8 = 12.
        const std::uint16_t extraSize = 8 * (bigUncompressed + bigCompressed + bigOffset);
        const std::uint16_t version = extraSize ? kVersionZip64 : kVersion20;
        write.u32(kCentralHeaderSignature);
        write.u16(version); // made by, host 0
        write.u16(version);
        write.u16(nameFlags(r.name));
        write.u16(r.method);
        write.u16(r.modified.time);
        write.u16(r.modified.date);
        write.u32(r.crc32);
        write.u32(clamp32(r.compressedSize));
        write.u32(clamp32(r.uncompressedSize));
        write.u16(r.name.size());
        write.u16(extraSize ? extraSize + 4 : 0);
        write.u16(0); // comment
        write.u16(0); // disk
        write.u16(0); // internal attributes
        // The Unix mode in the upper half; the lower half, DOS attributes, stays 0.
        write.u32(r.externalAttributes & 0xFFFF0000u);
        write.u32(clamp32(r.offset));
        write.text(r.name);
        if (extraSize) {
            write.u16(kZip64ExtraId);
            write.u16(extraSize);
            if (bigUncompressed)
                write.u64(r.uncompressedSize);
            if (bigCompressed)
                write.u64(r.compressedSize);
            if (bigOffset)
                write.u64(r.offset);
        }
    }
    const std::uint64_t directorySize = out.size();
    const std::uint64_t count = records.size();
    // A count of 0xFFFF also needs the Zip64 record, since that value in the 16-bit count fields
    // is itself the Zip64 marker.
    if (count >= 0xFFFF || directoryOffset >= kClassicLimit || directorySize >= kClassicLimit) {
        write.u32(kZip64EndSignature);
        // The record's size field excludes its own leading signature and size fields, 12 bytes.
        write.u64(kZip64EndSize - 12);
        write.u16(kVersionZip64);
        write.u16(kVersionZip64);
        write.u32(0);
        write.u32(0);
        write.u64(count);
        write.u64(count);
        write.u64(directorySize);
        write.u64(directoryOffset);
        // The locator points at the Zip64 end record, which starts where the directory ends, and
        // gives one disk in all.
        write.u32(kZip64LocatorSignature);
        write.u32(0);
        write.u64(directoryOffset + directorySize);
        write.u32(1);
    }
    write.u32(kEndOfCentralDirectorySignature);
    write.u16(0);
    write.u16(0);
    // When a Zip64 record is present, these classic fields hold the capped marker values.
    write.u16(std::min<std::uint64_t>(count, 0xFFFF));
    write.u16(std::min<std::uint64_t>(count, 0xFFFF));
    write.u32(clamp32(directorySize));
    write.u32(clamp32(directoryOffset));
    write.u16(0);
    return out;
}

} // namespace compactra::zip
