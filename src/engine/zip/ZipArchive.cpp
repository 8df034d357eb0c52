/*
 * Implements the package model. ArchiveFile gives reads of the open archive that are checked
 * against its bounds. A ZipEntry finds its data through its local header and reads it only on
 * first need. It unpacks that data by method: stored, DEFLATE (whole with libdeflate, or in pieces
 * with zlib) or BZIP2 with bzlib. Results are kept in shared Held buffers charged to the memory
 * budget. Data taken from the archive is checked once against the recorded CRC-32 and length;
 * m_checked marks a pass, so later reads skip the check. Made entries hold their data in memory or
 * in a source file and are never checked. ZipArchive keeps entries in the order they were added,
 * with a map from name to index for lookup and replacement.
 */
#include "zip/ZipArchive.h"

#include "common/Error.h"
#include "common/Files.h"
#include "zip/ZipFormat.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <ctime>

namespace compactra::zip {

ArchiveFile::ArchiveFile(const std::filesystem::path& path, std::shared_ptr<MemoryBudget> memory)
    : m_file(path)
    , m_memory(std::move(memory))
{
}

// The limit is tested as `count > size() - offset` rather than `offset + count > size()`, so a
// huge claim cannot wrap around. With size 100, offset 90 and count 20, it fails as 20 > 10 before
// any allocation.
std::vector<std::byte> ArchiveFile::read(std::uint64_t offset, std::uint64_t count, const char* what) const
{
    // Claimed sizes are checked against the file before anything is allocated.
    if (offset > size() || count > size() - offset)
        throw Error(ErrorKind::Malformed, std::string(what) + " lies beyond the end of the archive");
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    readInto(offset, bytes, what);
    return bytes;
}

void ArchiveFile::readInto(std::uint64_t offset, std::span<std::byte> into, const char* what) const
{
    if (offset > size() || into.size() > size() - offset)
        throw Error(ErrorKind::Malformed, std::string(what) + " lies beyond the end of the archive");
    // A short read, from a file that shrank since it was opened, is reported the same way as a
    // claim past the end.
    if (m_file.readAt(offset, into) < into.size())
        throw Error(ErrorKind::Malformed, std::string(what) + " lies beyond the end of the archive");
}

namespace {

// The size of the pieces handed to visitors and of stored-data reads.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// BZIP2 handed on in pieces as it comes out, never more than `claimed` bytes.
void inflateBzip2(std::span<const std::byte> stored, std::uint64_t claimed, const std::string& name,
                  const std::function<void(std::span<const std::byte>)>& visit)
{
    // Zero-filled, so bzlib uses its default allocator. The End guard below runs
    // BZ2_bzDecompressEnd on every way out, including throws.
    bz_stream stream {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        throw Error(ErrorKind::Io, "Cannot start BZIP2 decompression");
    struct End {
        bz_stream& stream;
        ~End() { BZ2_bzDecompressEnd(&stream); }
    } end{stream};

    std::vector<std::byte> piece(kPiece);
    std::uint64_t produced = 0;
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(stored.data()));
    std::size_t inputLeft = stored.size();
    for (;;) {
        // avail_in is an unsigned int, so at most 1 GiB is offered at a time. Input that is not
        // consumed stays counted in inputLeft: with 3 GiB stored and 200 bytes consumed, the next
        // call offers 1 GiB again from where bzlib stopped.
        const auto chunkIn = static_cast<unsigned int>(std::min<std::size_t>(inputLeft, 1u << 30));
        stream.avail_in = chunkIn;
        stream.next_out = reinterpret_cast<char*>(piece.data());
        stream.avail_out = static_cast<unsigned int>(piece.size());
        const int result = BZ2_bzDecompress(&stream);
        inputLeft -= chunkIn - stream.avail_in;
        const std::size_t got = piece.size() - stream.avail_out;
        produced += got;
        // Checked before `visit`, so no byte beyond the claimed size is ever handed on.
        if (produced > claimed)
            throw Error(ErrorKind::Malformed, "The BZIP2 data of " + name + " is longer than recorded");
        if (got > 0)
            visit(std::span(piece.data(), got));
        if (result == BZ_STREAM_END)
            return;
        // BZ_OK with no input left and no output means the stream was cut short. Without this test
        // the loop would spin forever.
        if (result != BZ_OK || (inputLeft == 0 && stream.avail_in == 0 && got == 0))
            throw Error(ErrorKind::Malformed, "The BZIP2 data of " + name + " is damaged");
    }
}

} // namespace

// Uses localtime_r. Seconds are halved because DOS stores them in two-second steps: 14:30:27 packs
// to 14<<11 | 30<<5 | 13 = 29645. The year is kept as an offset from 1980, so tm_year 80 gives 0.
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

// The data's Held carries an empty memory hold, so made data is not charged to any budget. With no
// archive file, needsCheck() is false.
ZipEntry ZipEntry::made(std::string name, std::vector<std::byte> data, DosDateTime modified, std::uint32_t unixMode)
{
    ZipEntry entry;
    entry.m_name = std::move(name);
    entry.m_made = true;
    entry.m_method = kMethodDeflate;
    entry.m_uncompressedSize = data.size();
    entry.m_modified = modified;
    entry.m_externalAttributes = unixMode << 16;
    entry.m_uncompressed = std::make_shared<const Held>(Held{std::move(data), {}});
    return entry;
}

ZipEntry ZipEntry::madeFromFile(std::string name, const std::filesystem::path& file, DosDateTime modified,
                                std::uint32_t unixMode)
{
    // Reuses made() for the fields, then drops the empty buffer so that uncompressedBytes() reads
    // the source file. The size is taken from the file now.
    ZipEntry entry = made(std::move(name), {}, modified, unixMode);
    entry.m_uncompressed.reset();
    entry.m_sourceFile = file;
    entry.m_uncompressedSize = static_cast<std::uint64_t>(fileLength(file));
    return entry;
}

// The copy shares the Held buffers and keeps m_file, so its data is still unpacked from the
// archive and, unless already checked, checked.
ZipEntry ZipEntry::toBeRecompressed() const
{
    ZipEntry entry = *this;
    entry.m_made = true;
    return entry;
}

// A Unix mode of 040755 (external attributes 0x41ED0000) masks to 040000 and counts as a folder.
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

MemoryBudget::Hold ZipEntry::takeMemory(std::uint64_t bytes) const
{
    // Charging happens before the buffer is made, so a budget overrun throws before any
    // allocation.
    MemoryBudget::Hold hold(m_file ? m_file->memory() : nullptr);
    hold.add(bytes, m_name);
    return hold;
}

std::uint64_t ZipEntry::dataOffset() const
{
    // Reads the fixed part in order: signature, version (skipped), flags, method, time and date
    // (skipped), CRC, sizes (skipped), then the name and extra lengths. The data starts after this
    // header's own name and extra fields, whose lengths can differ from the central directory's.
    const auto header = m_file->read(m_localHeaderOffset, kLocalHeaderSize, "A local header");
    LittleEndianReader reader(header, "local header");
    if (reader.u32() != kLocalHeaderSignature)
        throw Error(ErrorKind::Malformed, "The local header of " + m_name + " is damaged");
    reader.skip(2);
    const std::uint16_t flags = reader.u16();
    reader.skip(6);
    const std::uint32_t crc = reader.u32();
    // Without a data descriptor the two headers must agree: one of them is damaged,
    // and a reader that trusts the other would take damaged data.
    if ((flags & kFlagDataDescriptor) == 0 && crc != m_crc32)
        throw Error(ErrorKind::Malformed, "entry " + m_name + " is damaged");
    reader.skip(8);
    const std::uint16_t nameLength = reader.u16();
    const std::uint16_t extraLength = reader.u16();
    return m_localHeaderOffset + kLocalHeaderSize + nameLength + extraLength;
}

// The bytes are read once and then held. A made entry with no archive file has no stored bytes and
// gets an empty span.
std::span<const std::byte> ZipEntry::storedBytes() const
{
    if (m_stored)
        return m_stored->bytes;
    if (!m_file)
        return {};
    const std::uint64_t offset = dataOffset();
    MemoryBudget::Hold memory = takeMemory(m_compressedSize);
    m_stored = std::make_shared<const Held>(Held{m_file->read(offset, m_compressedSize, "An entry's data"), std::move(memory)});
    return m_stored->bytes;
}

// Returns the held copy if there is one, then tries the source file, refuses encryption and
// oversized claims, and only then unpacks by method. Stored data skips the 4 GiB cap because its
// size is already bounded by the archive file.
std::span<const std::byte> ZipEntry::uncompressedBytes() const
{
    if (m_uncompressed)
        return m_uncompressed->bytes;
    if (!m_sourceFile.empty()) {
        m_uncompressed = std::make_shared<const Held>(Held{readWholeFile(m_sourceFile), {}});
        return m_uncompressed->bytes;
    }
    if (isEncrypted())
        throw Error(ErrorKind::Unsupported, m_name + " is encrypted");
    if (m_method != kMethodStored && m_uncompressedSize > kMaxUncompressedBytes)
        throw Error(ErrorKind::LimitExceeded, m_name + " claims more than 4 GiB of data");

    switch (m_method) {
    case kMethodStored: {
        // Stored bytes are returned as they are and never copied into m_uncompressed, so
        // releaseData() frees them through m_stored.
        const auto stored = storedBytes(); // the same bytes: no second copy
        if (needsCheck())
            requireIntact(libdeflate_crc32(0, stored.data(), stored.size()), stored.size());
        return stored;
    }
    case kMethodDeflate: {
        // DEFLATE cannot expand by more than 1032 to 1, so a larger claim is a lie
        // and is refused before the buffer is made.
        if (m_uncompressedSize > m_compressedSize * 1032 + 1024)
            throw Error(ErrorKind::Malformed, m_name + " claims more data than its DEFLATE stream can hold");
        MemoryBudget::Hold memory = takeMemory(m_uncompressedSize);
        const auto stored = storedBytes();
        std::vector<std::byte> out(static_cast<std::size_t>(m_uncompressedSize));
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::size_t produced = 0;
        // Given a pointer for the produced count, libdeflate accepts output shorter than the
        // buffer but fails on output that would not fit. A short result is then caught by the
        // length check in requireIntact().
        const auto result = libdeflate_deflate_decompress(inflater.get(), stored.data(), stored.size(), out.data(),
                                                          out.size(), &produced);
        if (result != LIBDEFLATE_SUCCESS)
            throw Error(ErrorKind::Malformed, "The DEFLATE data of " + m_name + " is damaged or longer than recorded");
        out.resize(produced);
        requireIntact(libdeflate_crc32(0, out.data(), out.size()), out.size());
        m_uncompressed = std::make_shared<const Held>(Held{std::move(out), std::move(memory)});
        break;
    }
    case kMethodBzip2: {
        refuseImplausibleBzip2();
        MemoryBudget::Hold memory = takeMemory(m_uncompressedSize);
        std::vector<std::byte> out;
        // Reserves the claimed size; inflateBzip2() never appends beyond it.
        out.reserve(static_cast<std::size_t>(m_uncompressedSize));
        inflateBzip2(storedBytes(), m_uncompressedSize, m_name,
                     [&out](std::span<const std::byte> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
        requireIntact(libdeflate_crc32(0, out.data(), out.size()), out.size());
        m_uncompressed = std::make_shared<const Held>(Held{std::move(out), std::move(memory)});
        break;
    }
    default:
        throw Error(ErrorKind::Unsupported,
                    m_name + " uses compression method " + std::to_string(m_method) + ", which is not supported");
    }
    return m_uncompressed->bytes;
}

void ZipEntry::refuseImplausibleBzip2() const
{
    // A 785-byte entry may claim at most 785 × 1032 + 64 MiB = 67,918,984 bytes, so a 1 GiB claim
    // is refused, quoting 1,367,823 times. The max() keeps the quotient defined for empty stored
    // data.
    if (m_uncompressedSize > m_compressedSize * 1032 + kBzip2Allowance)
        throw Error(ErrorKind::LimitExceeded, m_name + " is too large to process: its BZIP2 data claims to expand "
                                                  + std::to_string(m_uncompressedSize / std::max<std::uint64_t>(m_compressedSize, 1))
                                                  + " times");
}

void ZipEntry::requireIntact(std::uint32_t crc, std::uint64_t length) const
{
    if (crc != m_crc32 || length != m_uncompressedSize)
        throw Error(ErrorKind::Malformed, "entry " + m_name + " is damaged");
    // Set only after both match, so a failed check is tried again on the next read.
    m_checked = true;
}

void ZipEntry::readUncompressed(const std::function<void(std::span<const std::byte>)>& visit) const
{
    if (!needsCheck())
        return streamUncompressed(visit);
    // The running CRC is seeded with the previous value, starting at 0. Each piece reaches `visit`
    // before the final check, so a caller must be ready to throw away what it received when that
    // check fails.
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    streamUncompressed([&](std::span<const std::byte> piece) {
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, piece.data(), piece.size()));
        length += piece.size();
        visit(piece);
    });
    requireIntact(crc, length);
}

void ZipEntry::verify() const
{
    // The pieces are thrown away; only the CRC and length matter, and passing sets m_checked.
    if (needsCheck())
        readUncompressed([](std::span<const std::byte>) {});
}

void ZipEntry::streamUncompressed(const std::function<void(std::span<const std::byte>)>& visit) const
{
    const auto inPieces = [&visit](std::span<const std::byte> all) {
        for (std::size_t done = 0; done < all.size(); done += kPiece)
            visit(all.subspan(done, std::min(kPiece, all.size() - done)));
    };
    // Data not yet held is read straight from the source file, and kept nowhere.
    if (!m_uncompressed && !m_sourceFile.empty()) {
        readFileInPieces(m_sourceFile, kPiece, [&visit](std::string_view piece) {
            visit(std::as_bytes(std::span(piece.data(), piece.size())));
        });
        return;
    }
    // Held data, encrypted entries (which throw inside uncompressedBytes()) and entries without an
    // archive file all go through the whole-data path, sliced into pieces.
    if (m_uncompressed || isEncrypted() || !m_file)
        return inPieces(uncompressedBytes());
    switch (m_method) {
    case kMethodStored: {
        if (m_stored)
            return inPieces(m_stored->bytes);
        const std::uint64_t offset = dataOffset();
        // The buffer is never larger than the entry, so a small entry does not allocate 1 MiB, and
        // an empty one runs no loop.
        std::vector<std::byte> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_compressedSize)));
        for (std::uint64_t done = 0; done < m_compressedSize;) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_compressedSize - done));
            m_file->readInto(offset + done, std::span(piece.data(), size), "An entry's data");
            visit(std::span(piece.data(), size));
            done += size;
        }
        return;
    }
    case kMethodDeflate:
        break;
    case kMethodBzip2:
        if (m_uncompressedSize > kMaxUncompressedBytes)
            throw Error(ErrorKind::LimitExceeded, m_name + " claims more than 4 GiB of data");
        refuseImplausibleBzip2();
        return inflateBzip2(storedBytes(), m_uncompressedSize, m_name, visit);
    default:
        return inPieces(uncompressedBytes()); // fails with the method's name
    }
    const std::span<const std::byte> stored = storedBytes();
    // Negative window bits make zlib read raw DEFLATE, as ZIP stores it, with no zlib header or
    // trailer.
    z_stream stream{};
    // An init failure is reported as bad_alloc.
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
            // A new slice is offered only after the last one is used up: 3 GiB stored goes in as
            // three 1 GiB slices.
            const std::size_t slice = std::min<std::size_t>(stored.size() - offset, std::size_t{1} << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data() + offset));
            stream.avail_in = static_cast<uInt>(slice);
            offset += slice;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // Z_OK with no output, nothing pending and no slice left means the stream was cut short,
        // and is treated as damage rather than looping. Any status other than Z_OK or Z_STREAM_END
        // also fails.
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
    // Entries with a source file or an archive file can produce their bytes again, so theirs are
    // dropped. Copies that share a Held keep it alive.
    if (m_made && m_sourceFile.empty() && !m_file)
        return; // a made entry's data exists nowhere else
    m_stored.reset();
    m_uncompressed.reset();
}

const ZipEntry* ZipArchive::find(const std::string& name) const
{
    const auto it = m_indexByName.find(name);
    // The pointer goes into m_entries and stops being valid when add() makes the vector grow.
    return it == m_indexByName.end() ? nullptr : &m_entries[it->second];
}

void ZipArchive::add(ZipEntry entry)
{
    // try_emplace records the index only for a new name. Adding a, b, then a second a leaves [a',
    // b], with the replacement in the first place.
    const auto [it, inserted] = m_indexByName.try_emplace(entry.name(), m_entries.size());
    if (inserted)
        m_entries.push_back(std::move(entry));
    else
        m_entries[it->second] = std::move(entry);
}

} // namespace compactra::zip
