#include "zip/StreamingZipWriter.h"

#include "common/Error.h"
#include "zip/ZipArchive.h"
#include "zip/ArchiveOutput.h"
#include "zip/CentralDirectory.h"
#include "zip/StreamedEntry.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace compactra::zip {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwIo(const std::string& what, int error)
{
    throw Error(ErrorKind::Io, what + ": " + std::strerror(error));
}

} // namespace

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
        const std::size_t got = input.readSome(data.data() + used, data.size() - used, file);
        if (got == 0)
            break; // the file shrank while we read it
        used += got;
    }
    data.resize(used);
    prepared.compressed.resize(libdeflate_deflate_compress_bound(compressor, data.size()));
    prepared.compressed.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), prepared.compressed.data(), prepared.compressed.size()));
    prepared.record.crc32 = libdeflate_crc32(0, data.data(), data.size());
    prepared.record.uncompressedSize = data.size();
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
        m_output->write(localHeader(prepared.record, false));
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
    if (!m_streamer)
        m_streamer = std::make_unique<EntryStreamer>(m_options.level, m_options.bufferSize);
    m_streamer->write(*m_output, entry, static_cast<std::uint64_t>(input.info.st_size), [&](const EntryStreamer::Sink& sink) {
        std::vector<std::byte> in(m_options.bufferSize);
        while (const std::size_t got = input.readSome(in.data(), in.size(), file))
            sink(std::span(in.data(), got));
    });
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
