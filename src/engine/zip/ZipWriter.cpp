#include "zip/ZipWriter.h"

#include "common/DeflatePieces.h"
#include "common/Error.h"
#include "common/OrderedPipeline.h"
#include "common/ParallelFor.h"
#include "common/ProgressSink.h"
#include "zip/ArchiveOutput.h"
#include "zip/CentralDirectory.h"
#include "zip/StreamedEntry.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <memory>

namespace compactra::zip {

namespace {

// What one entry becomes in the output.
struct Payload {
    std::uint16_t method = kMethodStored;
    std::uint32_t crc32 = 0;
    std::uint64_t uncompressedSize = 0;
    std::vector<std::byte> owned; // compressed here, when it was
    std::span<const std::byte> data;
};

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
    payload.owned.shrink_to_fit(); // the bound can be far above what was needed
    payload.data = payload.owned;
}

Payload prepare(const ZipEntry& entry, libdeflate_compressor* compressor)
{
    Payload payload;
    if (entry.isFolder())
        return payload;
    // Carried over, its encrypted bytes would lose the flag that says so.
    if (entry.isEncrypted())
        throw Error(ErrorKind::Unsupported, entry.name() + " is encrypted");
    if (entry.isMadeByProgram()) {
        deflateInto(payload, entry.uncompressedBytes(), compressor);
        entry.releaseData(); // only what can be read again is let go
        return payload;
    }
    switch (entry.method()) {
    case kMethodDeflate:
        // Carried over as read: never compressed again, but inflated once so that
        // damaged data fails here instead of being published as sound.
        entry.verify();
        payload.method = kMethodDeflate;
        payload.crc32 = entry.crc32();
        payload.uncompressedSize = entry.uncompressedSize();
        payload.data = entry.storedBytes();
        return payload;
    case kMethodStored:
        entry.verify();
        payload.crc32 = entry.crc32();
        payload.data = entry.storedBytes();
        payload.uncompressedSize = payload.data.size();
        return payload;
    default:
        // BZIP2 becomes DEFLATE; any other method fails in uncompressedBytes().
        deflateInto(payload, entry.uncompressedBytes(), compressor);
        entry.releaseData();
        return payload;
    }
}

// Prepares every entry on the options' threads; results keep the entries' order, and
// the first failure in that order is the one reported.
std::vector<Payload> prepareAll(const std::vector<ZipEntry>& entries, const WriteOptions& options)
{
    std::vector<Payload> payloads(entries.size());
    // One compressor per thread, made when the thread first needs one.
    std::vector<DeflateCompressor> compressors;
    for (unsigned t = 0; t < parallelThreads(entries.size(), options.threads); ++t)
        compressors.emplace_back(nullptr, libdeflate_free_compressor);
    parallelFor(entries.size(), {.threads = options.threads, .stop = options.stop}, [&](std::size_t i, unsigned worker) {
        if (!compressors[worker])
            compressors[worker] = makeDeflateCompressor(options.level);
        payloads[i] = prepare(entries[i], compressors[worker].get());
    });
    return payloads;
}

// Lays an archive out through `emit`: each entry's local header and data in turn,
// then the central directory and the end records.
class ArchiveLayout {
public:
    explicit ArchiveLayout(std::function<void(std::span<const std::byte>)> emit)
        : m_emit(std::move(emit))
    {
    }

    void addEntry(const ZipEntry& entry, const Payload& p)
    {
        const bool zip64 = p.data.size() >= kClassicLimit || p.uncompressedSize >= kClassicLimit;
        m_records.push_back({entry.name(), p.method, p.crc32, p.data.size(), p.uncompressedSize, m_position,
                             entry.modified(), entry.externalAttributes()});
        emit(localHeader(m_records.back(), zip64));
        emit(p.data);
    }

    // An entry too large to hold, deflated into `output` as it is read; the layout
    // must be the one writing to `output`.
    void addStreamed(const ZipEntry& entry, EntryStreamer& streamer, ArchiveOutput& output)
    {
        CentralRecord record{.name = entry.name(), .modified = entry.modified(), .externalAttributes = entry.externalAttributes()};
        streamer.write(output, record, entry.uncompressedSize(),
                       [&entry](const EntryStreamer::Sink& sink) { entry.readUncompressed(sink); });
        m_position = output.position();
        m_records.push_back(std::move(record));
    }

    void finish() { emit(centralDirectory(m_records, m_position)); }

private:
    void emit(std::span<const std::byte> bytes)
    {
        m_emit(bytes);
        m_position += bytes.size();
    }

    std::function<void(std::span<const std::byte>)> m_emit;
    std::vector<CentralRecord> m_records;
    std::uint64_t m_position = 0;
};

} // namespace

std::vector<std::byte> writeArchive(const std::vector<ZipEntry>& entries, const WriteOptions& options)
{
    const std::vector<Payload> payloads = prepareAll(entries, options);
    std::vector<std::byte> out;
    ArchiveLayout layout([&out](std::span<const std::byte> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    for (std::size_t i = 0; i < entries.size(); ++i)
        layout.addEntry(entries[i], payloads[i]);
    layout.finish();
    return out;
}

bool isStreamed(const ZipEntry& entry, const WriteOptions& options)
{
    const bool compressedHere = entry.isMadeByProgram() || entry.method() == kMethodBzip2;
    return compressedHere && !entry.isFolder() && !entry.isEncrypted() && entry.uncompressedSize() > options.wholeEntryLimit;
}

void writeArchiveFile(const std::vector<ZipEntry>& entries, const std::filesystem::path& path,
                      const WriteOptions& options)
{
    // Entries are prepared ahead within a budget of uncompressed bytes and let go
    // once written; streamed ones are compressed in their turn instead.
    std::vector<DeflateCompressor> compressors;
    for (unsigned t = 0; t < parallelThreads(entries.size(), options.threads); ++t)
        compressors.emplace_back(nullptr, libdeflate_free_compressor);
    std::vector<std::optional<Payload>> ready(entries.size());
    ArchiveOutput output(path, std::size_t{1} << 20);
    ArchiveLayout layout([&output](std::span<const std::byte> bytes) { output.write(bytes); });
    std::unique_ptr<EntryStreamer> streamer;
    runOrderedPipeline(
        entries.size(), {.threads = options.threads, .stop = options.stop},
        [&](std::size_t i) { return isStreamed(entries[i], options) ? 0 : entries[i].uncompressedSize(); },
        [&](std::size_t i, unsigned worker) {
            if (isStreamed(entries[i], options))
                return;
            if (!compressors[worker])
                compressors[worker] = makeDeflateCompressor(options.level);
            ready[i] = prepare(entries[i], compressors[worker].get());
        },
        [&](std::size_t i) {
            if (ready[i]) {
                layout.addEntry(entries[i], *ready[i]);
            } else {
                if (!streamer)
                    streamer = std::make_unique<EntryStreamer>(options.level, std::size_t{1} << 20);
                layout.addStreamed(entries[i], *streamer, output);
            }
            ready[i].reset();
            entries[i].releaseData();
            if (options.progress)
                options.progress(i + 1);
        });
    layout.finish();
    output.finish();
}

} // namespace compactra::zip
