#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace compactra {

// A file written beside its target and published by commit(): flushed to disk, then
// put under the target's name. Until then the target is untouched. Where the file
// system allows, the file has no name at all until it is published, so a crash or
// a kill leaves nothing behind; elsewhere it has a temporary name that
// sweepLeftovers() removes once its writer has ended. A file that is never
// committed is dropped, so a failure, a cancelled job or two writers of one target
// never leave a half-written file under the real name or delete each other's work.
class AtomicFile {
public:
    // Creates the file with `mode` (0600 for intermediate files, the input's bits
    // for outputs); throws Error(Io) when it cannot.
    explicit AtomicFile(std::filesystem::path target, unsigned mode = 0600);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The open descriptor (readable and writable), for positioned writes, reading
    // back and truncation.
    int descriptor() const { return m_fd; }

    // Appends `bytes` at the file's current position.
    void write(std::span<const std::byte> bytes);

    // Flushes and publishes under the target's name, replacing a file there, then
    // flushes the folder so that the new name survives a crash; throws Error(Io)
    // when any step fails, and the file is then dropped.
    void commit();

    // Publishes as commit() does, under `target`, a name in the same folder as the
    // one given at construction, but never over a file, not even one that appears
    // meanwhile: false when the name is taken, and the file then waits unpublished
    // for another name.
    bool commitAsNew(const std::filesystem::path& target);

private:
    bool publish(const std::filesystem::path& target, bool replace);
    bool linkUnnamed(const std::filesystem::path& target, bool replace);
    void discard() noexcept;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty while the file has no name
    int m_fd = -1;
    static constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
    std::uint64_t m_appended = 0;       // bytes appended by write()
    std::uint64_t m_writeBackStart = 0; // of those, the first not yet sent to the disk
    bool m_flushed = false;
    bool m_committed = false;
};

// Publishes `written`, a file this process wrote and flushed in the target's own
// folder, under `target` as commit() does; throws as commit() does and then leaves
// `written` where it is.
void publishWrittenFile(const std::filesystem::path& written, const std::filesystem::path& target);

// Removes from `folder` the temporary files of writers that ended before their
// commit (killed, say); those of running processes stay.
void sweepLeftovers(const std::filesystem::path& folder);

} // namespace compactra
