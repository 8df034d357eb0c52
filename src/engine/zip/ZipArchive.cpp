#include "zip/ZipArchive.h"

#include "common/Error.h"
#include "common/Files.h"
#include "zip/ZipFormat.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compactra::zip {

ArchiveFile::ArchiveFile(const std::filesystem::path& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (m_fd < 0)
        throw Error(ErrorKind::Io, "Cannot open " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw Error(ErrorKind::Io, "Cannot measure " + path.string() + ": " + std::strerror(error));
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
}

ArchiveFile::~ArchiveFile()
{
    ::close(m_fd);
}

std::vector<std::byte> ArchiveFile::read(std::uint64_t offset, std::uint64_t count, const char* what) const
{
    // Claimed sizes are checked against the file before anything is allocated.
    if (offset > m_size || count > m_size - offset)
        throw Error(ErrorKind::Malformed, std::string(what) + " lies beyond the end of the archive");
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Error(ErrorKind::Io, std::string("Cannot read the archive: ") + std::strerror(errno));
        if (got == 0)
            throw Error(ErrorKind::Malformed, std::string(what) + " lies beyond the end of the archive");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

namespace {

// BZIP2 can expand by millions to one, so the buffer grows with the data that
// actually comes out, never to a claimed size up front.
std::vector<std::byte> inflateBzip2(std::span<const std::byte> stored, std::uint64_t claimed, const std::string& name)
{
    bz_stream stream {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        throw Error(ErrorKind::Io, "Cannot start BZIP2 decompression");
    struct End {
        bz_stream& stream;
        ~End() { BZ2_bzDecompressEnd(&stream); }
    } end{stream};

    std::vector<std::byte> out;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
    std::size_t inputLeft = stored.size();
    for (;;) {
        if (out.size() >= claimed + 1)
            throw Error(ErrorKind::Malformed, "The BZIP2 data of " + name + " is longer than recorded");
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(claimed + 1 - out.size(), 1 << 20));
        const std::size_t used = out.size();
        out.resize(used + room);
        const auto chunkIn = static_cast<unsigned int>(std::min<std::size_t>(inputLeft, 1u << 30));
        stream.avail_in = chunkIn;
        stream.next_out = reinterpret_cast<char*>(out.data() + used);
        stream.avail_out = static_cast<unsigned int>(room);
        const int result = BZ2_bzDecompress(&stream);
        inputLeft -= chunkIn - stream.avail_in;
        out.resize(used + room - stream.avail_out);
        if (result == BZ_STREAM_END)
            break;
        if (result != BZ_OK || (inputLeft == 0 && stream.avail_in == 0 && stream.avail_out != 0))
            throw Error(ErrorKind::Malformed, "The BZIP2 data of " + name + " is damaged");
    }
    if (out.size() > claimed)
        throw Error(ErrorKind::Malformed, "The BZIP2 data of " + name + " is longer than recorded");
    return out;
}

} // namespace

DosDateTime DosDateTime::fromUnixTime(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    localtime_r(&t, &local);
    // DOS dates start in 1980; earlier times are written as its first second.
    if (local.tm_year < 80)
        return {};
    return {static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
            static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

ZipEntry ZipEntry::made(std::string name, std::vector<std::byte> data, DosDateTime modified, std::uint32_t unixMode)
{
    ZipEntry entry;
    entry.m_name = std::move(name);
    entry.m_made = true;
    entry.m_method = kMethodDeflate;
    entry.m_uncompressedSize = data.size();
    entry.m_modified = modified;
    entry.m_externalAttributes = unixMode << 16;
    entry.m_uncompressed = std::move(data);
    return entry;
}

ZipEntry ZipEntry::madeFromFile(std::string name, const std::filesystem::path& file, DosDateTime modified,
                                std::uint32_t unixMode)
{
    ZipEntry entry = made(std::move(name), {}, modified, unixMode);
    entry.m_uncompressed.reset();
    entry.m_sourceFile = file;
    entry.m_uncompressedSize = static_cast<std::uint64_t>(fileLength(file));
    return entry;
}

ZipEntry ZipEntry::toBeRecompressed() const
{
    ZipEntry entry = *this;
    entry.m_made = true;
    return entry;
}

bool ZipEntry::isFolder() const
{
    if (!m_name.empty() && m_name.back() == '/')
        return true;
    // S_IFDIR in the Unix mode of archives made on Unix.
    return m_hostSystem == kHostUnix && ((m_externalAttributes >> 16) & 0170000) == 0040000;
}

bool ZipEntry::isEncrypted() const
{
    return (m_flags & kFlagEncrypted) != 0;
}

std::span<const std::byte> ZipEntry::storedBytes() const
{
    if (m_stored)
        return *m_stored;
    if (!m_file)
        return {};
    const auto header = m_file->read(m_localHeaderOffset, kLocalHeaderSize, "A local header");
    LittleEndianReader reader(header, "local header");
    if (reader.u32() != kLocalHeaderSignature)
        throw Error(ErrorKind::Malformed, "The local header of " + m_name + " is damaged");
    reader.skip(22);
    const std::uint16_t nameLength = reader.u16();
    const std::uint16_t extraLength = reader.u16();
    m_stored = m_file->read(m_localHeaderOffset + kLocalHeaderSize + nameLength + extraLength, m_compressedSize,
                            "An entry's data");
    return *m_stored;
}

std::span<const std::byte> ZipEntry::uncompressedBytes() const
{
    if (m_uncompressed)
        return *m_uncompressed;
    if (!m_sourceFile.empty()) {
        m_uncompressed = readWholeFile(m_sourceFile);
        return *m_uncompressed;
    }
    if (isEncrypted())
        throw Error(ErrorKind::Unsupported, m_name + " is encrypted");
    if (m_method != kMethodStored && m_uncompressedSize > kMaxUncompressedBytes)
        throw Error(ErrorKind::LimitExceeded, m_name + " claims more than 4 GiB of data");

    const auto stored = storedBytes();
    switch (m_method) {
    case kMethodStored:
        return stored; // the same bytes: no second copy
    case kMethodDeflate: {
        // DEFLATE cannot expand by more than 1032 to 1, so a larger claim is a lie
        // and is refused before the buffer is made.
        if (m_uncompressedSize > stored.size() * 1032 + 1024)
            throw Error(ErrorKind::Malformed, m_name + " claims more data than its DEFLATE stream can hold");
        std::vector<std::byte> out(static_cast<std::size_t>(m_uncompressedSize));
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::size_t produced = 0;
        const auto result = libdeflate_deflate_decompress(inflater.get(), stored.data(), stored.size(), out.data(),
                                                          out.size(), &produced);
        if (result != LIBDEFLATE_SUCCESS)
            throw Error(ErrorKind::Malformed, "The DEFLATE data of " + m_name + " is damaged or longer than recorded");
        out.resize(produced);
        m_uncompressed = std::move(out);
        break;
    }
    case kMethodBzip2:
        m_uncompressed = inflateBzip2(stored, m_uncompressedSize, m_name);
        break;
    default:
        throw Error(ErrorKind::Unsupported,
                    m_name + " uses compression method " + std::to_string(m_method) + ", which is not supported");
    }
    return *m_uncompressed;
}

void ZipEntry::readUncompressed(const std::function<void(std::span<const std::byte>)>& visit) const
{
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    if (m_uncompressed || !m_sourceFile.empty() || m_method != kMethodDeflate || isEncrypted()) {
        const std::span<const std::byte> all = uncompressedBytes();
        for (std::size_t done = 0; done < all.size(); done += kPiece)
            visit(all.subspan(done, std::min(kPiece, all.size() - done)));
        return;
    }
    const std::span<const std::byte> stored = storedBytes();
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, inflateEnd);
    std::vector<std::byte> piece(kPiece);
    std::uint64_t produced = 0;
    std::size_t offset = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // Fed in slices, since a z_stream counts its input in 32 bits.
        if (stream.avail_in == 0 && offset < stored.size()) {
            const std::size_t slice = std::min<std::size_t>(stored.size() - offset, std::size_t{1} << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data() + offset));
            stream.avail_in = static_cast<uInt>(slice);
            offset += slice;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = piece.size() - stream.avail_out;
        produced += got;
        // As the whole-entry path does: no more than the directory records.
        if ((status != Z_OK && status != Z_STREAM_END) || produced > m_uncompressedSize || (got == 0 && status == Z_OK && stream.avail_in == 0 && offset == stored.size()))
            throw Error(ErrorKind::Malformed, "The DEFLATE data of " + m_name + " is damaged or longer than recorded");
        if (got > 0)
            visit(std::span(piece.data(), got));
    }
}

void ZipEntry::releaseData() const
{
    if (m_made && m_sourceFile.empty() && !m_file)
        return; // a made entry's data exists nowhere else
    m_stored.reset();
    m_uncompressed.reset();
}

const ZipEntry* ZipArchive::find(const std::string& name) const
{
    const auto it = m_indexByName.find(name);
    return it == m_indexByName.end() ? nullptr : &m_entries[it->second];
}

void ZipArchive::add(ZipEntry entry)
{
    const auto [it, inserted] = m_indexByName.try_emplace(entry.name(), m_entries.size());
    if (inserted)
        m_entries.push_back(std::move(entry));
    else
        m_entries[it->second] = std::move(entry);
}

} // namespace compactra::zip
