/*
 * Writes one DEFLATE entry to an ArchiveOutput without knowing its size beforehand. A local header
 * with zero CRC and sizes goes out first, the fed data is compressed straight into the output
 * while its CRC-32 and length are counted, and the header fields are patched afterwards. The
 * z_stream is created once per EntryStreamer and reset for each entry. `record` comes back filled
 * in for the central directory.
 */
#include "zip/StreamedEntry.h"

#include "common/Error.h"
#include "zip/ArchiveOutput.h"
#include "zip/ZipFormat.h"

#include <libdeflate.h>
#include <zlib.h>

namespace compactra::zip {

namespace {

// Stores the low `count` bytes of `value`, least significant first, which is how ZIP fields are
// laid out.
void putLittle(std::byte* at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

} // namespace

struct EntryStreamer::Stream {
    z_stream stream {};
    explicit Stream(int level)
    {
        // Negative window bits give raw DEFLATE with no zlib header or trailer, which is what a
        // ZIP entry's data holds.
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(ErrorKind::Io, "Cannot start DEFLATE compression");
    }
    ~Stream() { deflateEnd(&stream); }
};

EntryStreamer::EntryStreamer(int level, std::size_t bufferSize)
    : m_stream(std::make_unique<Stream>(level))
    , m_out(bufferSize)
{
}

EntryStreamer::~EntryStreamer() = default;

void EntryStreamer::write(ArchiveOutput& output, CentralRecord& record, std::uint64_t expectedSize, const Feed& feed)
{
    record.method = kMethodDeflate;
    record.crc32 = 0;
    record.compressedSize = 0;
    record.uncompressedSize = 0;
    record.offset = output.position();
    // Data near 4 GiB may compress to more than it holds: Zip64 room is reserved early.
    const bool zip64 = expectedSize >= kClassicLimit - (kClassicLimit >> 6);
    output.write(localHeader(record, zip64));
    const std::uint64_t dataStart = output.position();

    z_stream& z = m_stream->stream;
    deflateReset(&z);
    std::uint32_t crc = 0;
    const auto pump = [&](std::span<const std::byte> piece, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        // Repeats while deflate fills the whole output buffer, since a full buffer can mean that
        // more output is still pending.
        do {
            z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            z.avail_out = static_cast<uInt>(m_out.size());
            if (deflate(&z, flush) == Z_STREAM_ERROR)
                throw Error(ErrorKind::Io, "DEFLATE compression failed");
            output.write(std::span(m_out.data(), m_out.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed([&](std::span<const std::byte> data) {
        // A z_stream counts its input in 32 bits.
        for (std::size_t done = 0; done < data.size();) {
            const std::span<const std::byte> piece = data.subspan(done, std::min<std::size_t>(data.size() - done, 1u << 30));
            crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, piece.data(), piece.size()));
            record.uncompressedSize += piece.size();
            pump(piece, Z_NO_FLUSH);
            done += piece.size();
        }
    });
    // An empty Z_FINISH flushes what deflate still holds and closes the stream.
    pump({}, Z_FINISH);
    record.crc32 = crc;
    record.compressedSize = output.position() - dataStart;
    // Without Zip64 room in the header the sizes cannot be recorded, so the entry fails.
    if (!zip64 && (record.compressedSize >= kClassicLimit || record.uncompressedSize >= kClassicLimit))
        throw Error(ErrorKind::LimitExceeded, record.name + " grew past 4 GiB while it was packed");

    std::byte fields[12];
    putLittle(fields, record.crc32, 4);
    putLittle(fields + 4, zip64 ? kClassicLimit : record.compressedSize, 4);
    putLittle(fields + 8, zip64 ? kClassicLimit : record.uncompressedSize, 4);
    // Offset 14 is where the CRC follows the signature, version, flags, method, time and date (4 +
    // 5 × 2 bytes).
    output.patch(record.offset + 14, fields);
    if (zip64) {
        std::byte sizes[16];
        putLittle(sizes, record.uncompressedSize, 8);
        putLittle(sizes + 8, record.compressedSize, 8);
        // The Zip64 sizes sit after the fixed header, the name and the extra field's 4-byte id and
        // length.
        output.patch(record.offset + kLocalHeaderSize + record.name.size() + 4, sizes);
    }
}

} // namespace compactra::zip
