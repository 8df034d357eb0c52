/*
 * Opens the file once and reads it with pread, which uses no shared file position, so reads at
 * different offsets do not disturb each other. The text source keeps its own copy of the string
 * and serves slices of it. Both return a short count at the end of the data instead of failing.
 */
#include "common/ByteSource.h"

#include "common/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compactra {

FileSource::FileSource(std::filesystem::path path)
    : m_path(std::move(path))
    , m_fd(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (m_fd < 0)
        throwFileError("Cannot open", m_path, errno);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        // errno is saved first because close() could change it before the error is reported.
        const int error = errno;
        ::close(m_fd);
        throwFileError("Cannot measure", m_path, error);
    }
    // A negative size from fstat is treated as zero.
    m_size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    m_mode = static_cast<std::uint32_t>(info.st_mode);
    m_modifiedTime = static_cast<std::int64_t>(info.st_mtime);
}

FileSource::~FileSource()
{
    ::close(m_fd);
}

std::size_t FileSource::readAt(std::uint64_t offset, std::span<char> into) const
{
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(m_fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read", m_path, errno);
        }
        // A read of zero bytes is the end of the file, and the count read so far is returned even
        // if it is short of into.size().
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t TextSource::readAt(std::uint64_t offset, std::span<char> into) const
{
    if (offset >= m_text.size())
        return 0;
    const std::size_t n = std::min(into.size(), m_text.size() - static_cast<std::size_t>(offset));
    std::memcpy(into.data(), m_text.data() + offset, n);
    return n;
}

} // namespace compactra
