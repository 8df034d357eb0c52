/*
 * Builds a ZIP archive one file at a time. addFile() sends each file down one of two paths:
 * prepareFile() reads a file no larger than wholeFileLimit whole, takes its CRC-32 and DEFLATE
 * bytes with libdeflate, and addPrepared() writes the local header and data at the output's end; a
 * larger file goes to streamFile(), which feeds it in pieces to an EntryStreamer. Each path adds
 * its CentralRecord to m_entries only after the writes succeed, and cuts the output back to the
 * entry's start on failure. close() then builds the central directory from those records. The
 * compressor and the streamer are made on first need and reused for every later file.
 */
#include "zip/StreamingZipWriter.h"

#include "common/ByteSource.h"
#include "common/DeflatePieces.h"
#include "common/Error.h"
#include "common/ProgressSink.h"
#include "zip/ZipArchive.h"
#include "zip/ArchiveOutput.h"
#include "zip/CentralDirectory.h"
#include "zip/StreamedEntry.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace compactra::zip {

namespace fs = std::filesystem;

// Only data of at least 256 KiB (four samples) is sampled, which also keeps the middle 64 KiB
// slice inside the data. A sample that level 1 shrinks from 65536 to 63800 bytes gives 6,380,000 ≥
// 6,356,992, so level 1 is returned; one that shrinks to 60000 gives 6,000,000, and `level` is
// kept.
int levelWorthSpending(std::span<const std::byte> data, int level)
{
    constexpr int kQuickLevel = 1;
    constexpr std::size_t kSample = std::size_t{64} << 10;
    // A small file costs little at any level.
    if (level <= kQuickLevel || data.size() < 4 * kSample)
        return level;
    // Starts half a sample before the middle: for 1 MiB of data the sample covers 480 KiB to 544
    // KiB.
    const std::span<const std::byte> sample = data.subspan(data.size() / 2 - kSample / 2, kSample);
    const DeflateCompressor quick = makeDeflateCompressor(kQuickLevel);
    // Sized by libdeflate's bound, so the sample's output always fits and the returned size is
    // never 0 for lack of room.
    std::vector<std::byte> out(libdeflate_deflate_compress_bound(quick.get(), sample.size()));
    const std::size_t size = libdeflate_deflate_compress(quick.get(), sample.data(), sample.size(), out.data(), out.size());
    return size * 100 >= sample.size() * 97 ? kQuickLevel : level;
}

StreamingZipWriter::StreamingZipWriter(const fs::path& output, Options options)
    : m_options(options)
    , m_output(std::make_unique<ArchiveOutput>(output, options.bufferSize))
{
}

StreamingZipWriter::~StreamingZipWriter() = default;

// A null compressor from libdeflate is turned into Error(Io) here, so every Compressor that exists
// holds a usable one.
StreamingZipWriter::Compressor::Compressor(int level)
    : compressor(libdeflate_alloc_compressor(level))
{
    if (!compressor)
        throw Error(ErrorKind::Io, "Out of memory for DEFLATE");
}

StreamingZipWriter::Compressor::~Compressor()
{
    libdeflate_free_compressor(compressor);
}

namespace {

// With no sink given, nothing can be cancelled and the call returns at once.
void askToStop(const ProgressSink* stop)
{
    if (stop)
        stop->throwIfCancelled();
}

// libdeflate cannot be stopped part-way, and at level 9 a file near the whole-file
// limit keeps it busy for over a second. Such a file is compressed on a thread of
// its own that owns the data and a compressor of the same level (the bytes do not
// depend on which compressor), so that a stopped job returns at once and leaves the
// thread to finish and free them.
constexpr std::size_t kStoppableFrom = std::size_t{4} << 20;

// `data` is moved into the shared Work, and the thread's lambda holds its own shared_ptr. If the
// caller leaves through Cancelled, Work lives on until the detached thread has finished.
std::vector<std::byte> deflateStoppable(std::vector<std::byte> data, int level, const ProgressSink& stop)
{
    struct Work {
        std::vector<std::byte> data;
        std::vector<std::byte> compressed;
        std::exception_ptr failure;
        bool done = false;
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto work = std::make_shared<Work>();
    work->data = std::move(data);
    std::thread([work, level] {
        try {
            const DeflateCompressor compressor = makeDeflateCompressor(level);
            work->compressed.resize(libdeflate_deflate_compress_bound(compressor.get(), work->data.size()));
            work->compressed.resize(libdeflate_deflate_compress(compressor.get(), work->data.data(), work->data.size(),
                                                                work->compressed.data(), work->compressed.size()));
        } catch (...) {
            work->failure = std::current_exception();
        }
        // The input is freed as soon as compression ends, before the caller is woken, so its
        // memory goes even when nobody waits any longer.
        work->data = {};
        const std::lock_guard lock(work->mutex);
        work->done = true;
        work->finished.notify_all();
    }).detach();
    // The caller holds the mutex except while wait_for sleeps. The thread's writes to `compressed`
    // and `failure` come before it locks to set `done`, so the caller sees them once `done` is
    // true.
    std::unique_lock lock(work->mutex);
    // Cancellation is checked before every 20 ms wait, including the first, so a stop already
    // asked for throws at once.
    do
        stop.throwIfCancelled();
    while (!work->finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return work->done; }));
    // An exception caught on the thread, such as a failed allocation, is thrown again here on the
    // caller's thread.
    if (work->failure)
        std::rethrow_exception(work->failure);
    return std::move(work->compressed);
}

std::vector<std::byte> deflateWith(libdeflate_compressor* compressor, std::span<const std::byte> data)
{
    // Allocates the worst-case size first, then shrinks to the bytes actually produced.
    std::vector<std::byte> compressed(libdeflate_deflate_compress_bound(compressor, data.size()));
    compressed.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), compressed.data(), compressed.size()));
    return compressed;
}

CentralRecord recordFor(const FileSource& file, std::string name)
{
    CentralRecord entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    entry.name = std::move(name);
    entry.modified = DosDateTime::fromUnixTime(file.modifiedTime());
    entry.method = kMethodDeflate;
    // The Unix mode goes in the high 16 bits: mode 0100644 (0x81A4) gives 0x81A40000.
    entry.externalAttributes = (file.mode() & 0xFFFF) << 16;
    return entry;
}

} // namespace

// A file above the limit is turned down without reading any data, so addFile() can stream it
// instead.
std::optional<PreparedFile> StreamingZipWriter::prepareFile(const fs::path& file, std::string entryName,
                                                            const Options& options, libdeflate_compressor* compressor)
{
    const FileSource input(file);
    const std::uint64_t size = input.size();
    if (size > options.wholeFileLimit)
        return std::nullopt;
    PreparedFile prepared{.record = recordFor(input, std::move(entryName)), .compressed = {}};
    // Sized from the length seen at open. If the file grows afterwards, only that many bytes are
    // read.
    std::vector<std::byte> data(static_cast<std::size_t>(size));
    std::size_t used = 0;
    while (used < data.size()) {
        askToStop(options.stop);
        const std::size_t got = input.readAt(used, std::span(data.data() + used, std::min(options.bufferSize, data.size() - used)));
        if (got == 0)
            break; // the file shrank while we read it
        used += got;
    }
    // After a short read, the CRC and size below describe only the bytes that were read.
    data.resize(used);
    prepared.record.crc32 = libdeflate_crc32(0, data.data(), data.size());
    prepared.record.uncompressedSize = data.size();
    const int level = levelWorthSpending(data, options.level);
    // The threaded path makes its own compressor at `level`, so the given `compressor` is only
    // used when the level was not lowered.
    if (options.stop && data.size() >= kStoppableFrom)
        prepared.compressed = deflateStoppable(std::move(data), level, *options.stop);
    else if (level == options.level)
        prepared.compressed = deflateWith(compressor, data);
    else
        prepared.compressed = deflateWith(makeDeflateCompressor(level).get(), data);
    prepared.record.compressedSize = prepared.compressed.size();
    return prepared;
}

void StreamingZipWriter::addFile(const fs::path& file, std::string entryName)
{
    // entryName is copied into prepareFile() rather than moved, because the streamed branch still
    // needs it.
    if (!m_compressor)
        m_compressor = std::make_unique<Compressor>(m_options.level);
    if (std::optional<PreparedFile> prepared = prepareFile(file, entryName, m_options, m_compressor->compressor))
        addPrepared(std::move(*prepared));
    else
        streamFile(file, std::move(entryName));
}

void StreamingZipWriter::addPrepared(PreparedFile prepared)
{
    // The record's offset is set only here, at the output's current end, so files prepared on
    // other threads get their place in the order they are added.
    const std::uint64_t start = m_output->position();
    try {
        prepared.record.offset = start;
        m_output->write(localHeader(prepared.record, false));
        m_output->write(prepared.compressed);
    } catch (...) {
        m_output->truncate(start);
        throw;
    }
    // The record is added only after both writes succeed, so the central directory never names a
    // partly written entry.
    m_entries.push_back(std::move(prepared.record));
}

void StreamingZipWriter::streamFile(const fs::path& file, std::string name)
{
    // The same rollback as addPrepared(), covering the header, the data and the patch the streamer
    // writes.
    const std::uint64_t start = m_output->position();
    try {
        writeStreamed(file, std::move(name));
    } catch (...) {
        m_output->truncate(start);
        throw;
    }
}

void StreamingZipWriter::writeStreamed(const fs::path& file, std::string name)
{
    const FileSource input(file);
    CentralRecord entry = recordFor(input, std::move(name));
    if (!m_streamer)
        m_streamer = std::make_unique<EntryStreamer>(m_options.level, m_options.bufferSize);
    // The file's length at open is passed ahead, because the streamer chooses between Zip64 and
    // classic fields before any data arrives.
    m_streamer->write(*m_output, entry, input.size(), [&](const EntryStreamer::Sink& sink) {
        std::vector<std::byte> in(m_options.bufferSize);
        for (std::uint64_t offset = 0;;) {
            askToStop(m_options.stop);
            const std::size_t got = input.readAt(offset, std::span(in));
            // Reading stops at the first empty read, so a file that shrank yields the bytes that
            // were read.
            if (got == 0)
                break;
            offset += got;
            sink(std::span(in.data(), got));
        }
    });
    m_entries.push_back(std::move(entry));
}

std::size_t StreamingZipWriter::entryCount() const
{
    return m_entries.size();
}

void StreamingZipWriter::close()
{
    // The directory starts where the last entry ended, and it must be written before finish()
    // publishes the file.
    m_output->write(centralDirectory(m_entries, m_output->position()));
    m_output->finish();
}

} // namespace compactra::zip
