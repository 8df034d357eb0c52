#include "common/AtomicFile.h"

#include "common/Error.h"
#include "common/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

// Unique among the threads and processes that write beside one target, and short
// and of one length whatever the target's name, so that any name a target may have
// leaves room for it: 64 random bits and a per-process counter.
fs::path temporarySibling(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[48];
    std::snprintf(name, sizeof name, ".compactra-%016llx-%08x.tmp", static_cast<unsigned long long>(random()), counter++);
    return target.parent_path() / name;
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

} // namespace

AtomicFile::AtomicFile(fs::path target, unsigned mode)
    : m_target(std::move(target))
{
    // O_EXCL: a name that somehow exists already is never taken over.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = temporarySibling(m_target);
        m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (m_fd < 0 && (errno != EEXIST || attempt == 8))
            throwFileError("Cannot create", m_target, errno);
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
    }
}

void AtomicFile::commit(Existing existing)
{
    try {
        if (::fsync(m_fd) != 0)
            throwFileError("Cannot flush", m_target, errno);
        if (::close(std::exchange(m_fd, -1)) != 0)
            throwFileError("Cannot close", m_target, errno);
        if (existing == Existing::Keep) {
            if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST)
                    throw Error(ErrorKind::Exists, m_target.string() + " already exists");
                throwFileError("Cannot create", m_target, errno);
            }
        } else if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
            throwFileError("Cannot replace", m_target, errno);
        }
    } catch (...) {
        discard();
        throw;
    }
    m_committed = true;
    syncFolder(m_target.parent_path());
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    ::unlink(m_temporary.c_str());
}

} // namespace compactra
