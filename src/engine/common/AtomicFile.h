#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace compactra {

// What publishing does to a file already under the target name.
enum class Existing { Replace, Keep };

// A file written under a unique temporary name beside its target and published by
// commit(): flushed to disk, then renamed over the target. Until then the target is
// untouched, and a file that is never committed removes its temporary name, so a
// failure, a cancelled job or two writers of one target never leave a half-written
// file under the real name or delete each other's work.
class AtomicFile {
public:
    // Creates the temporary file with `mode` (0600 for intermediate files, the
    // input's bits for outputs); throws Error(Io) when it cannot.
    explicit AtomicFile(std::filesystem::path target, unsigned mode = 0600);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The open descriptor, for positioned writes and truncation.
    int descriptor() const { return m_fd; }

    // Appends `bytes` at the file's current position.
    void write(std::span<const std::byte> bytes);

    // Flushes, closes and renames to the target, then flushes the folder so that the
    // new name survives a crash; throws Error(Io) when any step fails, or
    // Error(Exists) when the target is there and `existing` is Keep, and the
    // temporary file is then removed.
    void commit(Existing existing = Existing::Replace);

private:
    void discard() noexcept;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace compactra
