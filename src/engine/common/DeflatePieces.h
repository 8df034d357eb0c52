#pragma once

// DEFLATE of large buffers on every core. The data is cut into pieces of a fixed
// size, each deflated on its own and joined as a full flush joins them, so the
// bytes depend on the data, the level and the piece size, never on the threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace compactra {

using DeflateCompressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

// A libdeflate compressor at `level` (clamped to 0..12); std::bad_alloc when none can be made.
DeflateCompressor makeDeflateCompressor(int level);

struct DeflatePieces {
    int level = 9;
    // Each piece starts with an empty window: 512 KiB costs about 0.1 % of size
    // on pictures and still gives every core work from a 2 MP picture.
    std::size_t pieceBytes = std::size_t{512} << 10;
    unsigned threads = 0; // 0: one per core
};

// A zlib stream (RFC 1950) of `data`. Data that fits in one piece gives exactly
// libdeflate's own zlib stream.
std::vector<std::byte> zlibCompress(std::span<const std::uint8_t> data, const DeflatePieces& options = {});

} // namespace compactra
