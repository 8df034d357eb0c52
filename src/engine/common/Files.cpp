#include "common/Files.h"

#include "common/AtomicFile.h"
#include "common/Error.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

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


// Reads the whole file at `fd` through `grow(minimum)`, which returns a buffer of at
// least that many bytes keeping what it held, sized from the file's length up front
// so that a large file is not copied while the buffer grows. Returns the length read.
template<typename Grow>
std::size_t readAll(int fd, const fs::path& path, Grow&& grow)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwFileError("Cannot measure", path, errno);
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
            throwFileError("Cannot read", path, errno);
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
        throwFileError("Cannot open", path, errno);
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

std::uint64_t readFileInPieces(const fs::path& path, std::size_t pieceSize, const std::function<void(std::string_view)>& visit)
{
    const FileDescriptor fd = openForReading(path);
    const std::unique_ptr<char[]> buffer(new char[pieceSize]);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.get(), pieceSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read", path, errno);
        }
        if (got == 0)
            return total;
        total += static_cast<std::uint64_t>(got);
        visit(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
    }
}

std::int64_t fileLength(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throwFileError("Cannot measure", path, errno);
    // A pipe, a device or a folder has no length to compress from.
    if (!S_ISREG(info.st_mode))
        throw Error(ErrorKind::Unsupported, path.string() + " is not a regular file");
    return static_cast<std::int64_t>(info.st_size);
}

std::vector<std::int64_t> presentLengths(const std::vector<fs::path>& files)
{
    std::vector<std::int64_t> lengths;
    lengths.reserve(files.size());
    for (const fs::path& file : files) {
        std::error_code code;
        const std::uintmax_t size = fs::file_size(file, code);
        lengths.push_back(code ? 0 : static_cast<std::int64_t>(size));
    }
    return lengths;
}

void writeFileAtomically(const fs::path& target, std::span<const std::byte> bytes, unsigned mode)
{
    AtomicFile file(target, mode);
    file.write(bytes);
    file.commit();
}

void copyFileAtomically(const fs::path& source, const fs::path& target, unsigned mode)
{
    AtomicFile file(target, mode);
    appendFile(file, source);
    file.commit();
}

void appendFile(AtomicFile& file, const fs::path& source)
{
    const FileDescriptor in = openForReading(source);
    std::byte chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read", source, errno);
        }
        if (got == 0)
            return;
        file.write(std::span(chunk, static_cast<std::size_t>(got)));
    }
}

void throwFileError(const std::string& what, const fs::path& path, int error)
{
    throw Error(ErrorKind::Io, what + " " + path.string() + ": " + std::strerror(error));
}

void requireFittingName(const std::string& name, std::string_view what)
{
    constexpr std::size_t kNameMax = 255; // bytes, on the file systems we write to
    if (name.size() > kNameMax)
        throw Error(ErrorKind::LimitExceeded, std::string(what) + " " + name + " would be longer than a file name may be ("
                                                  + std::to_string(name.size()) + " bytes, at most 255)");
}

unsigned outputModeFor(const fs::path& input)
{
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return 0600;
    return static_cast<unsigned>(info.st_mode) & 0666;
}

} // namespace compactra
