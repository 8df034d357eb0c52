#include "zip/ZipWriter.h"

#include "common/Error.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace compactra::zip {

namespace {

constexpr std::uint64_t kClassicLimit = 0xFFFFFFFF;
constexpr std::uint16_t kVersion20 = 20;
constexpr std::uint16_t kVersionZip64 = 45;

// What one entry becomes in the output.
struct Payload {
    std::uint16_t method = kMethodStored;
    std::uint32_t crc32 = 0;
    std::uint64_t uncompressedSize = 0;
    std::vector<std::byte> owned; // compressed here, when it was
    std::span<const std::byte> data;
};

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

std::uint32_t crcOf(std::span<const std::byte> data)
{
    return libdeflate_crc32(0, data.data(), data.size());
}

void deflateInto(Payload& payload, std::span<const std::byte> data, libdeflate_compressor* compressor)
{
    payload.method = kMethodDeflate;
    payload.crc32 = crcOf(data);
    payload.uncompressedSize = data.size();
    payload.owned.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
    const std::size_t size =
        libdeflate_deflate_compress(compressor, data.data(), data.size(), payload.owned.data(), payload.owned.size());
    if (size == 0)
        throw Error(ErrorKind::Io, "DEFLATE compression failed");
    payload.owned.resize(size);
    payload.data = payload.owned;
}

Payload prepare(const ZipEntry& entry, libdeflate_compressor* compressor)
{
    Payload payload;
    if (entry.isFolder())
        return payload;
    if (entry.isMadeByProgram()) {
        deflateInto(payload, entry.uncompressedBytes(), compressor);
        return payload;
    }
    switch (entry.method()) {
    case kMethodDeflate:
        // Carried over as read: never inflated and compressed again.
        payload.method = kMethodDeflate;
        payload.crc32 = entry.crc32();
        payload.uncompressedSize = entry.uncompressedSize();
        payload.data = entry.storedBytes();
        return payload;
    case kMethodStored:
        payload.crc32 = entry.crc32();
        payload.data = entry.storedBytes();
        payload.uncompressedSize = payload.data.size();
        return payload;
    default:
        // BZIP2 becomes DEFLATE; any other method fails in uncompressedBytes().
        deflateInto(payload, entry.uncompressedBytes(), compressor);
        return payload;
    }
}

// Prepares every entry on `threads` threads; results keep the entries' order, and
// the first failure in that order is the one reported.
std::vector<Payload> prepareAll(const std::vector<ZipEntry>& entries, const WriteOptions& options)
{
    std::vector<Payload> payloads(entries.size());
    std::vector<std::exception_ptr> failures(entries.size());
    std::atomic<std::size_t> next = 0;
    const auto work = [&] {
        Compressor compressor(libdeflate_alloc_compressor(std::clamp(options.level, 0, 9)), libdeflate_free_compressor);
        if (!compressor)
            throw Error(ErrorKind::Io, "Out of memory for DEFLATE");
        for (std::size_t i; (i = next++) < entries.size();) {
            try {
                payloads[i] = prepare(entries[i], compressor.get());
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const unsigned cores = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(cores, entries.size()));
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < count; ++t)
        helpers.emplace_back(work);
    work();
    helpers.clear();
    for (const auto& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return payloads;
}

std::uint32_t clamp32(std::uint64_t value)
{
    return value >= kClassicLimit ? static_cast<std::uint32_t>(kClassicLimit) : static_cast<std::uint32_t>(value);
}

} // namespace

std::vector<std::byte> writeArchive(const std::vector<ZipEntry>& entries, const WriteOptions& options)
{
    const std::vector<Payload> payloads = prepareAll(entries, options);

    std::vector<std::byte> out;
    std::size_t expected = kEndOfCentralDirectorySize + kZip64EndSize + kZip64LocatorSize;
    for (std::size_t i = 0; i < entries.size(); ++i)
        expected += payloads[i].data.size() + 2 * (entries[i].name().size() + kCentralHeaderSize + 28);
    out.reserve(expected);
    LittleEndianWriter write(out);

    std::vector<std::uint64_t> offsets(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Payload& p = payloads[i];
        const std::string& name = entries[i].name();
        const bool zip64 = p.data.size() >= kClassicLimit || p.uncompressedSize >= kClassicLimit;
        offsets[i] = out.size();
        write.u32(kLocalHeaderSignature);
        write.u16(zip64 ? kVersionZip64 : kVersion20);
        write.u16(kFlagUtf8Names);
        write.u16(p.method);
        write.u16(entries[i].modified().time);
        write.u16(entries[i].modified().date);
        write.u32(p.crc32);
        write.u32(zip64 ? kClassicLimit : p.data.size());
        write.u32(zip64 ? kClassicLimit : p.uncompressedSize);
        write.u16(name.size());
        write.u16(zip64 ? 20 : 0);
        write.text(name);
        if (zip64) {
            write.u16(kZip64ExtraId);
            write.u16(16);
            write.u64(p.uncompressedSize);
            write.u64(p.data.size());
        }
        write.bytes(p.data);
    }

    const std::uint64_t directoryOffset = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Payload& p = payloads[i];
        const ZipEntry& entry = entries[i];
        const bool bigUncompressed = p.uncompressedSize >= kClassicLimit;
        const bool bigCompressed = p.data.size() >= kClassicLimit;
        const bool bigOffset = offsets[i] >= kClassicLimit;
        const std::uint16_t extraSize = 8 * (bigUncompressed + bigCompressed + bigOffset);
        const bool zip64 = extraSize > 0;
        write.u32(kCentralHeaderSignature);
        write.u16(zip64 ? kVersionZip64 : kVersion20); // made by, host 0
        write.u16(zip64 ? kVersionZip64 : kVersion20);
        write.u16(kFlagUtf8Names);
        write.u16(p.method);
        write.u16(entry.modified().time);
        write.u16(entry.modified().date);
        write.u32(p.crc32);
        write.u32(clamp32(p.data.size()));
        write.u32(clamp32(p.uncompressedSize));
        write.u16(entry.name().size());
        write.u16(zip64 ? extraSize + 4 : 0);
        write.u16(0); // comment
        write.u16(0); // disk
        write.u16(0); // internal attributes
        // The Unix mode in the upper half; the lower half, DOS attributes, stays 0.
        write.u32(entry.externalAttributes() & 0xFFFF0000u);
        write.u32(clamp32(offsets[i]));
        write.text(entry.name());
        if (zip64) {
            write.u16(kZip64ExtraId);
            write.u16(extraSize);
            if (bigUncompressed)
                write.u64(p.uncompressedSize);
            if (bigCompressed)
                write.u64(p.data.size());
            if (bigOffset)
                write.u64(offsets[i]);
        }
    }
    const std::uint64_t directorySize = out.size() - directoryOffset;

    const std::uint64_t count = entries.size();
    if (count >= 0xFFFF || directoryOffset >= kClassicLimit || directorySize >= kClassicLimit) {
        const std::uint64_t zip64EndOffset = out.size();
        write.u32(kZip64EndSignature);
        write.u64(kZip64EndSize - 12);
        write.u16(kVersionZip64);
        write.u16(kVersionZip64);
        write.u32(0);
        write.u32(0);
        write.u64(count);
        write.u64(count);
        write.u64(directorySize);
        write.u64(directoryOffset);
        write.u32(kZip64LocatorSignature);
        write.u32(0);
        write.u64(zip64EndOffset);
        write.u32(1);
    }
    write.u32(kEndOfCentralDirectorySignature);
    write.u16(0);
    write.u16(0);
    write.u16(std::min<std::uint64_t>(count, 0xFFFF));
    write.u16(std::min<std::uint64_t>(count, 0xFFFF));
    write.u32(clamp32(directorySize));
    write.u32(clamp32(directoryOffset));
    write.u16(0);
    return out;
}

} // namespace compactra::zip
