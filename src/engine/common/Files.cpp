#include "common/Files.h"

#include "common/Error.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwIo(const std::string& what, const fs::path& path, int error)
{
    throw Error(ErrorKind::Io, what + " " + path.string() + ": " + std::strerror(error));
}

// Closes the descriptor it holds; the owner of a file that is being written.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_fd(other.release())
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

void writeAll(int fd, std::span<const std::byte> bytes, const fs::path& path)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwIo("Cannot write", path, errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

fs::path temporarySibling(const fs::path& target)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(random()));
}

// Runs `fill` on a fresh temporary file beside `target`, then publishes it under `target`.
template<typename Fill>
void publishAtomically(const fs::path& target, Fill&& fill)
{
    const fs::path temporary = temporarySibling(target);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throwIo("Cannot create", temporary, errno);
    try {
        fill(fd.get(), temporary);
        if (::fsync(fd.get()) != 0)
            throwIo("Cannot flush", temporary, errno);
        if (::close(fd.release()) != 0)
            throwIo("Cannot close", temporary, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throwIo("Cannot replace", target, errno);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

} // namespace

namespace {

// Reads the whole file at `fd` through `grow(minimum)`, which returns a buffer of at
// least that many bytes keeping what it held, sized from the file's length up front
// so that a large file is not copied while the buffer grows. Returns the length read.
template<typename Grow>
std::size_t readAll(int fd, const fs::path& path, Grow&& grow)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwIo("Cannot measure", path, errno);
    std::size_t capacity = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    char* buffer = grow(capacity);
    std::size_t used = 0;
    for (;;) {
        if (used == capacity)
            buffer = grow(capacity *= 2); // the file grew while we read it
        const ssize_t got = ::read(fd, buffer + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwIo("Cannot read", path, errno);
        }
        if (got == 0)
            return used;
        used += static_cast<std::size_t>(got);
    }
}

FileDescriptor openForReading(const fs::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwIo("Cannot open", path, errno);
    return fd;
}

template<typename Buffer>
Buffer readInto(const fs::path& path)
{
    const FileDescriptor fd = openForReading(path);
    Buffer buffer;
    const std::size_t used = readAll(fd.get(), path, [&](std::size_t size) {
        buffer.resize(size);
        return reinterpret_cast<char*>(buffer.data());
    });
    buffer.resize(used);
    return buffer;
}

} // namespace

std::vector<std::byte> readWholeFile(const fs::path& path)
{
    return readInto<std::vector<std::byte>>(path);
}

std::string readWholeFileAsString(const fs::path& path)
{
    return readInto<std::string>(path);
}

ByteBuffer readWholeFileWithSpare(const fs::path& path, std::size_t spare)
{
    const FileDescriptor fd = openForReading(path);
    std::unique_ptr<ByteBuffer> buffer;
    const std::size_t used = readAll(fd.get(), path, [&](std::size_t size) {
        auto larger = std::make_unique<ByteBuffer>(size + spare);
        if (buffer)
            std::memcpy(larger->data(), buffer->data(), buffer->capacity() - spare);
        buffer = std::move(larger);
        return buffer->data();
    });
    buffer->truncate(used);
    return std::move(*buffer);
}

std::int64_t fileLength(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        throwIo("Cannot measure", path, error.value());
    return static_cast<std::int64_t>(size);
}

void writeFileAtomically(const fs::path& target, std::span<const std::byte> bytes)
{
    publishAtomically(target, [&](int fd, const fs::path& temporary) { writeAll(fd, bytes, temporary); });
}

void copyFileAtomically(const fs::path& source, const fs::path& target)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throwIo("Cannot open", source, errno);
    publishAtomically(target, [&](int out, const fs::path& temporary) {
        std::byte chunk[1 << 16];
        for (;;) {
            const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                throwIo("Cannot read", source, errno);
            }
            if (got == 0)
                break;
            writeAll(out, std::span(chunk, static_cast<std::size_t>(got)), temporary);
        }
    });
}

} // namespace compactra
