#pragma once

#include "common/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace compactra::zip {

// An archive file being written, behind a write buffer, under a temporary name that
// finish() publishes. Bytes are addressed by their offset in the file, so a header
// can be patched once its entry's sizes are known. Destroyed unfinished, it leaves
// nothing behind.
class ArchiveOutput {
public:
    ArchiveOutput(const std::filesystem::path& target, std::size_t bufferSize);
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    std::uint64_t position() const { return m_flushed + m_buffer.size(); }
    void write(std::span<const std::byte> bytes);
    // Overwrites bytes already written at `offset`.
    void patch(std::uint64_t offset, std::span<const std::byte> bytes);
    // Forgets everything from `offset` on: the undo of a failed entry.
    void truncate(std::uint64_t offset);
    // Writes out the buffer and publishes the file under its target name.
    void finish();

private:
    void flush();

    AtomicFile m_file;
    std::size_t m_capacity;
    std::vector<std::byte> m_buffer;
    std::uint64_t m_flushed = 0;
};

} // namespace compactra::zip
