#include "common/DeflatePieces.h"

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>

namespace compactra {
namespace {

enum class Fill { Zeros, Noise, Quiet, Words };

// Data that drives libdeflate into each kind of block: long matches, stored
// blocks, short matches everywhere (a quiet picture's Paeth residues) and text.
std::vector<std::uint8_t> dataOf(Fill fill, std::size_t size)
{
    std::mt19937 random(size);
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch (fill) {
        case Fill::Zeros: data[i] = 0; break;
        case Fill::Noise: data[i] = static_cast<std::uint8_t>(random()); break;
        case Fill::Quiet: data[i] = static_cast<std::uint8_t>(random() % 5 - 2); break;
        case Fill::Words: data[i] = static_cast<std::uint8_t>("the quick brown fox jumps "[random() % 26]); break;
        }
    }
    return data;
}

std::vector<std::uint8_t> inflateWithZlib(const std::vector<std::byte>& stream, std::size_t size)
{
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    out.resize(length);
    return out;
}

struct Case {
    Fill fill;
    std::size_t size;
    std::size_t pieceBytes;
    int level;
};

// Joined pieces read back through zlib and libdeflate, for every block kind at a
// piece's edges, and give the same bytes on any number of threads.
TEST(DeflatePieces, JoinedPiecesReadBackTheSameOnAnyThreadCount)
{
    const std::vector<Case> cases = {
        {Fill::Quiet, 5 * 4096 + 17, 4096, 9},
        {Fill::Quiet, 3 * 4096, 4096, 9},
        {Fill::Quiet, 4097, 4096, 12},
        {Fill::Words, 7 * 3000 + 1, 3000, 9},
        {Fill::Words, 40000, 3000, 1},
        {Fill::Zeros, 100000, 8192, 9},
        {Fill::Noise, 50000, 4096, 9},
        {Fill::Noise, 3 * 200000, 200000, 9}, // stored blocks of 64 KiB within each piece
        {Fill::Words, 30000, 4096, 0},
        {Fill::Quiet, 2 * 512 * 1024 + 5, 512 * 1024, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << static_cast<int>(c.fill) << ", " << c.size << " bytes in pieces of "
                                        << c.pieceBytes << ", level " << c.level);
        const std::vector<std::uint8_t> data = dataOf(c.fill, c.size);
        const std::vector<std::byte> stream = zlibCompress(data, {.level = c.level, .pieceBytes = c.pieceBytes, .threads = 1});
        EXPECT_EQ(inflateWithZlib(stream, data.size()), data);

        const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        std::vector<std::uint8_t> again(data.size());
        ASSERT_EQ(libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), again.data(), again.size(), nullptr),
                  LIBDEFLATE_SUCCESS);
        EXPECT_EQ(again, data);

        for (const unsigned threads : {2u, 3u})
            EXPECT_EQ(zlibCompress(data, {.level = c.level, .pieceBytes = c.pieceBytes, .threads = threads}), stream)
                << threads << " threads";
    }
}

// Data of one piece, and none, is libdeflate's own zlib stream, byte for byte.
TEST(DeflatePieces, OnePieceIsLibdeflatesOwnStream)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
        const std::vector<std::uint8_t> data = dataOf(Fill::Words, size);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
        std::vector<std::byte> expected(libdeflate_zlib_compress_bound(compressor, size));
        expected.resize(libdeflate_zlib_compress(compressor, data.data(), size, expected.data(), expected.size()));
        libdeflate_free_compressor(compressor);
        EXPECT_EQ(zlibCompress(data, {.level = 9, .pieceBytes = 4096}), expected) << size << " bytes";
    }
}

} // namespace
} // namespace compactra
