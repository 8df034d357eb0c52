#pragma once

#include "zip/CentralDirectory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace compactra {
class ProgressSink;
}

namespace compactra::zip {

class ArchiveOutput;
class EntryStreamer;

// The DEFLATE level spent on a file read whole: `level`, or 1 for data that does not
// compress (photos, videos, archives), told by a sample from its middle that level 1
// shrinks by less than 3 %. On such data level 9 finds next to nothing more than
// level 1 (a tenth of a percent on photos) and costs about a third more.
int levelWorthSpending(std::span<const std::byte> data, int level);

// A file read whole and compressed ahead of its turn, on any thread.
struct PreparedFile {
    CentralRecord record; // all but the offset
    std::vector<std::byte> compressed;
};

// Writes a ZIP archive file by file (folder packing): each file DEFLATE-compressed
// at the options' level (or the lower one worth spending on it) with its CRC-32,
// its last-modified time and its mode bits, names with "/" for any backslash, the
// central directory on close. The archive is written to a temporary name beside
// `output` through a 1 MiB buffer and renamed to `output` when it is closed. Files
// up to `wholeFileLimit` are read whole; larger ones are streamed, so memory stays
// bounded whatever the file sizes.
class StreamingZipWriter {
public:
    struct Options {
        int level = 9;
        std::size_t bufferSize = std::size_t{1} << 20;
        std::uint64_t wholeFileLimit = std::uint64_t{64} << 20;
        // Asked between pieces of a file as it is read and compressed; a stop throws
        // Error(Cancelled) and leaves the archive as it was before the file.
        const ProgressSink* stop = nullptr;
    };

    // Creates the output at once; throws Error(Io) when it cannot.
    explicit StreamingZipWriter(const std::filesystem::path& output, Options options);
    explicit StreamingZipWriter(const std::filesystem::path& output)
        : StreamingZipWriter(output, Options{})
    {
    }
    ~StreamingZipWriter(); // without close(): the partial archive is removed
    StreamingZipWriter(const StreamingZipWriter&) = delete;
    StreamingZipWriter& operator=(const StreamingZipWriter&) = delete;

    // Appends `file` as `entryName`. On failure the archive is left as it was
    // before the call, so the caller may go on with other files.
    void addFile(const std::filesystem::path& file, std::string entryName);

    // What addFile() does first, for a caller that compresses files on several
    // threads: `file` read whole and compressed by `compressor` (a libdeflate
    // compressor of `options.level`), or at the lower level worth spending on it;
    // nothing when the file is larger than the
    // whole-file limit, for addFile() to stream. Safe on any thread.
    static std::optional<PreparedFile> prepareFile(const std::filesystem::path& file, std::string entryName,
                                                   const Options& options, libdeflate_compressor* compressor);
    // Appends a prepared file; on failure the archive is left as it was.
    void addPrepared(PreparedFile prepared);

    // A libdeflate compressor of one level, for prepareFile().
    struct Compressor {
        explicit Compressor(int level);
        ~Compressor();
        Compressor(const Compressor&) = delete;
        Compressor& operator=(const Compressor&) = delete;
        libdeflate_compressor* compressor;
    };

    // Writes the central directory, flushes to disk and publishes the archive.
    void close();

    std::size_t entryCount() const;

private:
    void streamFile(const std::filesystem::path& file, std::string name);
    void writeStreamed(const std::filesystem::path& file, std::string name);

    Options m_options;
    std::unique_ptr<ArchiveOutput> m_output;
    std::vector<CentralRecord> m_entries;
    std::unique_ptr<EntryStreamer> m_streamer;
    std::unique_ptr<Compressor> m_compressor;
};

} // namespace compactra::zip
