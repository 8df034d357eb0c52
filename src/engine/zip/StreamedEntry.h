#pragma once

#include "zip/CentralDirectory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace compactra::zip {

class ArchiveOutput;

// Entries too large to hold, DEFLATE-compressed straight into the archive as their
// data is read: the local header goes first with room for the CRC and sizes, and is
// patched once they are known. One zlib stream serves every entry, reset between
// them: opening a stream per entry costs more than compressing a small one.
class EntryStreamer {
public:
    using Sink = std::function<void(std::span<const std::byte>)>;
    // Hands the entry's data to the sink, piece by piece.
    using Feed = std::function<void(const Sink&)>;

    EntryStreamer(int level, std::size_t bufferSize);
    ~EntryStreamer();
    EntryStreamer(const EntryStreamer&) = delete;
    EntryStreamer& operator=(const EntryStreamer&) = delete;

    // Writes `record` (name, time, mode) at the output's end with the data `feed`
    // gives, and fills in its offset, CRC-32 and sizes. `expectedSize` chooses Zip64
    // fields ahead, with a margin for data that grows in compression. Throws
    // Error(LimitExceeded) when the data outgrows classic fields chosen too early.
    void write(ArchiveOutput& output, CentralRecord& record, std::uint64_t expectedSize, const Feed& feed);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    std::vector<std::byte> m_out;
};

} // namespace compactra::zip
