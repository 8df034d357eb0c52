#include "common/DeflatePieces.h"

#include "common/Error.h"
#include "common/ParallelFor.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace compactra {

namespace {

// Lets a raw DEFLATE stream be followed by more blocks: its last block loses the
// final mark, and an empty stored block brings the stream to a byte boundary, as
// zlib's Z_SYNC_FLUSH ends a piece. libdeflate says nothing of where its blocks
// start, so zlib's inflate walks them one by one.
void openEnd(std::vector<std::byte>& piece)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> closer(&stream, inflateEnd);
    auto* const begin = reinterpret_cast<Bytef*>(piece.data());
    stream.next_in = begin;
    stream.avail_in = static_cast<uInt>(piece.size());
    const auto bitsRead = [&] { return static_cast<std::size_t>(stream.next_in - begin) * 8 - (stream.data_type & 7); };
    std::array<Bytef, 1 << 16> sink;
    std::size_t lastBlock = 0; // the bit where the last block's header starts
    std::optional<std::size_t> end; // the bit after the last block's end code
    for (;;) {
        stream.next_out = sink.data();
        stream.avail_out = sink.size();
        const int status = inflate(&stream, Z_BLOCK);
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK)
            throw Error(ErrorKind::Io, "The compressor wrote a stream that does not read back");
        // Stopped at the end of a block; 64 marks the last one, before the padding is skipped.
        if ((stream.data_type & 128) && (stream.data_type & 64))
            end = bitsRead();
        else if (stream.data_type & 128)
            lastBlock = bitsRead();
    }
    if (!end || stream.avail_in != 0)
        throw Error(ErrorKind::Io, "The compressor wrote a stream that does not read back");

    auto* const bytes = reinterpret_cast<std::uint8_t*>(piece.data());
    bytes[lastBlock / 8] &= static_cast<std::uint8_t>(~(1u << (lastBlock % 8)));
    if (*end % 8)
        bytes[*end / 8] &= static_cast<std::uint8_t>((1u << (*end % 8)) - 1);
    // Three zero bits (not final, stored), zeros up to the byte, then LEN 0 and its complement.
    piece.resize((*end + 3 + 7) / 8, std::byte{0});
    for (const std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
        piece.push_back(std::byte{b});
}

struct Worker {
    DeflateCompressor compressor;
    std::vector<std::byte> scratch; // room for the worst case, so that a piece keeps only its own size
};

std::vector<std::byte> deflatePiece(Worker& worker, std::span<const std::uint8_t> data)
{
    worker.scratch.resize(libdeflate_deflate_compress_bound(worker.compressor.get(), data.size()));
    const std::size_t size = libdeflate_deflate_compress(worker.compressor.get(), data.data(), data.size(),
                                                         worker.scratch.data(), worker.scratch.size());
    if (size == 0)
        throw Error(ErrorKind::Io, "Cannot compress the data");
    return {worker.scratch.begin(), worker.scratch.begin() + static_cast<std::ptrdiff_t>(size)};
}

} // namespace

DeflateCompressor makeDeflateCompressor(int level)
{
    DeflateCompressor compressor(libdeflate_alloc_compressor(std::clamp(level, 0, 12)), libdeflate_free_compressor);
    if (!compressor)
        throw std::bad_alloc();
    return compressor;
}

std::vector<std::byte> zlibCompress(std::span<const std::uint8_t> data, const DeflatePieces& options)
{
    const std::size_t pieceBytes = std::max<std::size_t>(1, options.pieceBytes);
    if (data.size() <= pieceBytes) {
        const DeflateCompressor compressor = makeDeflateCompressor(options.level);
        std::vector<std::byte> out(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
        const std::size_t size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
        if (size == 0)
            throw Error(ErrorKind::Io, "Cannot compress the data");
        out.resize(size);
        return out;
    }

    const std::size_t count = (data.size() + pieceBytes - 1) / pieceBytes;
    std::vector<std::vector<std::byte>> pieces(count);
    std::vector<Worker> workers;
    for (unsigned t = 0; t < parallelThreads(count, options.threads); ++t)
        workers.push_back({makeDeflateCompressor(options.level), {}});
    parallelFor(count, {.threads = options.threads}, [&](std::size_t index, unsigned worker) {
        const std::size_t at = index * pieceBytes;
        pieces[index] = deflatePiece(workers[worker], data.subspan(at, std::min(pieceBytes, data.size() - at)));
        if (index + 1 < count)
            openEnd(pieces[index]);
    });

    // The zlib header as libdeflate writes it: DEFLATE with a 32 KiB window, and the level's class.
    const int level = std::clamp(options.level, 0, 12);
    const unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = 0x7800 | (levelClass << 6);
    header += 31 - header % 31;
    std::vector<std::byte> out{std::byte(header >> 8), std::byte(header & 0xFF)};
    for (const std::vector<std::byte>& piece : pieces)
        out.insert(out.end(), piece.begin(), piece.end());
    const std::uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
    for (const int shift : {24, 16, 8, 0})
        out.push_back(std::byte((adler >> shift) & 0xFF));
    return out;
}

} // namespace compactra
