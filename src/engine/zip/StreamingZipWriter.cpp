#include "zip/StreamingZipWriter.h"

#include "common/DeflatePieces.h"
#include "common/Error.h"
#include "common/ProgressSink.h"
#include "zip/ZipArchive.h"
#include "zip/ArchiveOutput.h"
#include "zip/CentralDirectory.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace compactra::zip {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwIo(const std::string& what, int error)
{
    throw Error(ErrorKind::Io, what + ": " + std::strerror(error));
}

void putLittle(std::byte* at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

} // namespace

// One zlib stream for all large files, reset between them: opening a stream per
// file costs more than compressing a small one.
struct StreamingZipWriter::ZStream {
    z_stream stream {};
    explicit ZStream(int level)
    {
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(ErrorKind::Io, "Cannot start DEFLATE compression");
    }
    ~ZStream() { deflateEnd(&stream); }
};

StreamingZipWriter::StreamingZipWriter(const fs::path& output, Options options)
    : m_options(options)
    , m_output(std::make_unique<ArchiveOutput>(output, options.bufferSize))
{
}

StreamingZipWriter::~StreamingZipWriter() = default;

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

struct OpenFile {
    int fd;
    struct stat info {};
    OpenFile(const fs::path& file)
        : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd < 0)
            throwIo("Cannot open " + file.string(), errno);
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            throwIo("Cannot measure " + file.string(), error);
        }
    }
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::size_t readSome(std::byte* into, std::size_t count, const fs::path& file) const
    {
        for (;;) {
            const ssize_t got = ::read(fd, into, count);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throwIo("Cannot read " + file.string(), errno);
        }
    }
};

std::vector<std::byte> localHeader(const CentralRecord& entry, bool zip64, bool sizesKnown)
{
    std::vector<std::byte> header;
    LittleEndianWriter write(header);
    write.u32(kLocalHeaderSignature);
    write.u16(zip64 ? 45 : 20);
    write.u16(kFlagUtf8Names);
    write.u16(kMethodDeflate);
    write.u16(entry.modified.time);
    write.u16(entry.modified.date);
    // Without known sizes, CRC and sizes are patched in once the data is written.
    write.u32(sizesKnown ? entry.crc32 : 0);
    write.u32(sizesKnown && !zip64 ? entry.compressedSize : 0);
    write.u32(sizesKnown && !zip64 ? entry.uncompressedSize : 0);
    write.u16(entry.name.size());
    write.u16(zip64 ? 20 : 0);
    write.text(entry.name);
    if (zip64) {
        write.u16(kZip64ExtraId);
        write.u16(16);
        write.u64(0);
        write.u64(0);
    }
    return header;
}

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
        work->data = {};
        const std::lock_guard lock(work->mutex);
        work->done = true;
        work->finished.notify_all();
    }).detach();
    std::unique_lock lock(work->mutex);
    do
        stop.throwIfCancelled();
    while (!work->finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return work->done; }));
    if (work->failure)
        std::rethrow_exception(work->failure);
    return std::move(work->compressed);
}

CentralRecord recordFor(const struct stat& info, std::string name)
{
    CentralRecord entry;
    std::replace(name.begin(), name.end(), '\\', '/');
    entry.name = std::move(name);
    entry.modified = DosDateTime::fromUnixTime(info.st_mtime);
    entry.method = kMethodDeflate;
    entry.externalAttributes = static_cast<std::uint32_t>(info.st_mode & 0xFFFF) << 16;
    return entry;
}

} // namespace

std::optional<PreparedFile> StreamingZipWriter::prepareFile(const fs::path& file, std::string entryName,
                                                            const Options& options, libdeflate_compressor* compressor)
{
    const OpenFile input(file);
    const auto size = static_cast<std::uint64_t>(input.info.st_size);
    if (size > options.wholeFileLimit)
        return std::nullopt;
    PreparedFile prepared{.record = recordFor(input.info, std::move(entryName)), .compressed = {}};
    std::vector<std::byte> data(static_cast<std::size_t>(size));
    std::size_t used = 0;
    while (used < data.size()) {
        askToStop(options.stop);
        const std::size_t got = input.readSome(data.data() + used, std::min(options.bufferSize, data.size() - used), file);
        if (got == 0)
            break; // the file shrank while we read it
        used += got;
    }
    data.resize(used);
    prepared.record.crc32 = libdeflate_crc32(0, data.data(), data.size());
    prepared.record.uncompressedSize = data.size();
    if (options.stop && data.size() >= kStoppableFrom) {
        prepared.compressed = deflateStoppable(std::move(data), options.level, *options.stop);
    } else {
        prepared.compressed.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
        prepared.compressed.resize(
            libdeflate_deflate_compress(compressor, data.data(), data.size(), prepared.compressed.data(), prepared.compressed.size()));
    }
    prepared.record.compressedSize = prepared.compressed.size();
    return prepared;
}

void StreamingZipWriter::addFile(const fs::path& file, std::string entryName)
{
    if (!m_compressor)
        m_compressor = std::make_unique<Compressor>(m_options.level);
    if (std::optional<PreparedFile> prepared = prepareFile(file, entryName, m_options, m_compressor->compressor))
        addPrepared(std::move(*prepared));
    else
        streamFile(file, std::move(entryName));
}

void StreamingZipWriter::addPrepared(PreparedFile prepared)
{
    const std::uint64_t start = m_output->position();
    try {
        prepared.record.offset = start;
        m_output->write(localHeader(prepared.record, false, true));
        m_output->write(prepared.compressed);
    } catch (...) {
        m_output->truncate(start);
        throw;
    }
    m_entries.push_back(std::move(prepared.record));
}

void StreamingZipWriter::streamFile(const fs::path& file, std::string name)
{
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
    const OpenFile input(file);
    CentralRecord entry = recordFor(input.info, std::move(name));
    entry.offset = m_output->position();
    const auto size = static_cast<std::uint64_t>(input.info.st_size);
    // A file near 4 GiB may compress to more than it holds: reserve Zip64 room early.
    const bool zip64 = size >= kClassicLimit - (kClassicLimit >> 6);
    m_output->write(localHeader(entry, zip64, false));
    const std::uint64_t dataStart = m_output->position();

    if (!m_stream)
        m_stream = std::make_unique<ZStream>(m_options.level);
    z_stream& z = m_stream->stream;
    deflateReset(&z);
    std::vector<std::byte> in(m_options.bufferSize);
    std::vector<std::byte> out(m_options.bufferSize);
    std::uint32_t crc = 0;
    int flushMode = Z_NO_FLUSH;
    do {
        askToStop(m_options.stop);
        const std::size_t got = input.readSome(in.data(), in.size(), file);
        if (got == 0)
            flushMode = Z_FINISH;
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, in.data(), got));
        entry.uncompressedSize += got;
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(got);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&z, flushMode) == Z_STREAM_ERROR)
                throw Error(ErrorKind::Io, "DEFLATE compression failed");
            m_output->write(std::span(out.data(), out.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (flushMode != Z_FINISH);
    entry.crc32 = crc;
    entry.compressedSize = m_output->position() - dataStart;
    if (!zip64 && (entry.compressedSize >= kClassicLimit || entry.uncompressedSize >= kClassicLimit))
        throw Error(ErrorKind::LimitExceeded, file.string() + " grew past 4 GiB while it was packed");

    std::byte fields[12];
    putLittle(fields, entry.crc32, 4);
    putLittle(fields + 4, zip64 ? kClassicLimit : entry.compressedSize, 4);
    putLittle(fields + 8, zip64 ? kClassicLimit : entry.uncompressedSize, 4);
    m_output->patch(entry.offset + 14, fields);
    if (zip64) {
        std::byte sizes[16];
        putLittle(sizes, entry.uncompressedSize, 8);
        putLittle(sizes + 8, entry.compressedSize, 8);
        m_output->patch(entry.offset + kLocalHeaderSize + entry.name.size() + 4, sizes);
    }
    m_entries.push_back(std::move(entry));
}

std::size_t StreamingZipWriter::entryCount() const
{
    return m_entries.size();
}

void StreamingZipWriter::close()
{
    m_output->write(centralDirectory(m_entries, m_output->position()));
    m_output->finish();
}

} // namespace compactra::zip
