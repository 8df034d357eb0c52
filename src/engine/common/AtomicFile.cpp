#include "common/AtomicFile.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/ProcessFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".compactra";

// ".compactra-<pid>-<64 random bits>.tmp": unique among the threads and processes
// that write beside one target, short whatever the target's name, and carrying its
// writer's process so that sweepLeftovers() knows when it is safe to remove.
fs::path temporarySibling(const fs::path& target)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "%s-%ld-%016llx.tmp", kTemporaryPrefix.data(), static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return target.parent_path() / name;
}

// An unnamed file is published by linking its /proc/self/fd entry, so both the
// file system (O_TMPFILE) and /proc must allow it.
bool procLinksWork()
{
    static const bool works = ::access("/proc/self/fd", X_OK) == 0;
    return works;
}

// The rename is only durable once the folder's entry is on disk too. A folder that
// cannot be opened or flushed (some file systems refuse) leaves the file published.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Puts the file named `from` under `target`; unless `replace`, never over a file
// that is already there, not even one that appears meanwhile: false then.
bool publishNamed(const fs::path& from, const fs::path& target, bool replace)
{
    if (replace) {
        if (::rename(from.c_str(), target.c_str()) != 0)
            throwFileError("Cannot replace", target, errno);
        return true;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the flag: a hard link never replaces either.
        if (::link(from.c_str(), target.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throwFileError("Cannot create", target, error);
}

} // namespace

AtomicFile::AtomicFile(fs::path target, unsigned mode)
    : m_target(std::move(target))
{
    const fs::path folder = m_target.parent_path();
    // Readable too: a scratch file that is never committed is read back by its writer.
    if (procLinksWork())
        m_fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    // Elsewhere a temporary name; O_EXCL: a name that somehow exists already is
    // never taken over.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = temporarySibling(m_target);
        m_fd = ::open(m_temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (m_fd < 0 && (errno != EEXIST || attempt == 8)) {
            const int error = errno;
            m_temporary.clear();
            throwFileError("Cannot create", m_target, error);
        }
    }
}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        discard();
}

void AtomicFile::write(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot write", m_target, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        m_appended += static_cast<std::uint64_t>(written);
    }
    // Starts the disk writing what is finished while the writer goes on making the
    // rest, so that the flush at commit waits only for the last bytes. Only a start:
    // a failure shows at that flush.
    if (m_appended - m_writeBackStart >= kWriteBackStep) {
        ::sync_file_range(m_fd, static_cast<off_t>(m_writeBackStart), static_cast<off_t>(m_appended - m_writeBackStart),
                          SYNC_FILE_RANGE_WRITE);
        m_writeBackStart = m_appended;
    }
}

void AtomicFile::commit()
{
    publish(m_target, true);
}

bool AtomicFile::commitAsNew(const fs::path& target)
{
    return publish(target, false);
}

bool AtomicFile::publish(const fs::path& target, bool replace)
{
    try {
        if (!m_flushed) {
            if (::fsync(m_fd) != 0)
                throwFileError("Cannot flush", target, errno);
            m_flushed = true;
        }
        if (m_temporary.empty()) {
            if (!linkUnnamed(target, replace))
                return false;
            ::close(std::exchange(m_fd, -1)); // flushed and published: nothing is left to fail
        } else {
            if (m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0)
                throwFileError("Cannot close", target, errno);
            if (!publishNamed(m_temporary, target, replace))
                return false;
        }
    } catch (...) {
        discard();
        throw;
    }
    m_committed = true;
    syncFolder(target.parent_path());
    return true;
}

bool AtomicFile::linkUnnamed(const fs::path& target, bool replace)
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    const auto linkTo = [&self](const fs::path& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (linkTo(target))
        return true;
    if (errno != EEXIST)
        throwFileError("Cannot create", target, errno);
    if (!replace)
        return false;
    // A link never replaces a file: replacing takes a name of its own first.
    for (int attempt = 0; m_temporary.empty(); ++attempt) {
        const fs::path name = temporarySibling(target);
        if (linkTo(name))
            m_temporary = name;
        else if (errno != EEXIST || attempt == 8)
            throwFileError("Cannot create", target, errno);
    }
    return publishNamed(m_temporary, target, true);
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

void publishWrittenFile(const fs::path& written, const fs::path& target)
{
    publishNamed(written, target, true);
    syncFolder(target.parent_path());
}

void sweepLeftovers(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
        const fs::path& path = item->path();
        if (path.filename().string().ends_with(".tmp") && leftByEndedProcess(path, kTemporaryPrefix, S_IFREG)) {
            std::error_code ignored; // a file that cannot go stays for the next sweep
            fs::remove(path, ignored);
        }
    }
}

} // namespace compactra
