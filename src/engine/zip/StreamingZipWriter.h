#pragma once

#include "zip/CentralDirectory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace compactra::zip {

class ArchiveOutput;

// Writes a ZIP archive file by file (folder packing): each file DEFLATE-compressed
// at level 9 with its CRC-32, its last-modified time and its mode bits, names with
// "/" for any backslash, the central directory on close. The archive is written
// to a temporary name beside `output` through a 1 MiB buffer and renamed to
// `output` when it is closed. Files up to `wholeFileLimit` are read whole; larger
// ones are streamed, so memory stays bounded whatever the file sizes.
class StreamingZipWriter {
public:
    struct Options {
        int level = 9;
        std::size_t bufferSize = std::size_t{1} << 20;
        std::uint64_t wholeFileLimit = std::uint64_t{64} << 20;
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

    // Writes the central directory, flushes to disk and publishes the archive.
    void close();

    std::size_t entryCount() const;

private:
    void writeEntry(const std::filesystem::path& file, std::string name);

    Options m_options;
    std::unique_ptr<ArchiveOutput> m_output;
    std::vector<CentralRecord> m_entries;
    struct ZStream;
    std::unique_ptr<ZStream> m_stream;
};

} // namespace compactra::zip
