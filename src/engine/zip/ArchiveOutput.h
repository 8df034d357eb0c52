#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace compactra::zip {

// An archive file being written, behind a write buffer. Bytes are addressed by their
// offset in the file, so a header can be patched once its entry's sizes are known.
class ArchiveOutput {
public:
    // Creates `path`, which must not exist yet.
    ArchiveOutput(const std::filesystem::path& path, std::size_t bufferSize);
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    std::uint64_t position() const { return m_flushed + m_buffer.size(); }
    void write(std::span<const std::byte> bytes);
    // Overwrites bytes already written at `offset`.
    void patch(std::uint64_t offset, std::span<const std::byte> bytes);
    // Forgets everything from `offset` on: the undo of a failed entry.
    void truncate(std::uint64_t offset);
    // Writes out the buffer, flushes the file to disk and closes it.
    void finish();

private:
    void flush();

    int m_fd;
    std::size_t m_capacity;
    std::vector<std::byte> m_buffer;
    std::uint64_t m_flushed = 0;
};

} // namespace compactra::zip
