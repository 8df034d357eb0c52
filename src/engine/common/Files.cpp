/*
 * Every read goes through FileSource. Whole-file reads share readAll(), which sizes one buffer
 * from the opened length and ends at the first short read. Writes build an AtomicFile, feed it and
 * commit it, so a throw before the commit leaves the target untouched. The other functions here
 * measure files, report errors and pick output permissions.
 */
#include "common/Files.h"

#include "common/AtomicFile.h"
#include "common/ByteSource.h"
#include "common/Error.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <sys/stat.h>
#include <string>
#include <utility>

namespace compactra {

namespace fs = std::filesystem;

namespace {

// Reads the whole of `file` through `grow(minimum)`, which returns a buffer of at
// least that many bytes keeping what it held, sized from the file's length up front
// so that a large file is not copied while the buffer grows. Returns the length read.
template<typename Grow>
std::size_t readAll(const FileSource& file, Grow&& grow)
{
    // The buffer is one byte larger than the measured length. A 100-byte file asks for 101 bytes,
    // gets 100, and that short read ends the loop, so an unchanged file is read in a single call.
    std::size_t capacity = static_cast<std::size_t>(file.size()) + 1;
    char* buffer = grow(capacity);
    std::size_t used = 0;
    for (;;) {
        // A full buffer means more bytes may follow. A file that has become 150 bytes fills 101,
        // the buffer doubles to 202, and the next read brings the remaining 49.
        if (used == capacity)
            buffer = grow(capacity *= 2); // the file grew while we read it
        const std::size_t wanted = capacity - used;
        const std::size_t got = file.readAt(used, std::span(buffer + used, wanted));
        used += got;
        if (got < wanted)
            return used;
    }
}

template<typename Buffer>
Buffer readInto(const fs::path& path)
{
    const FileSource file(path);
    Buffer buffer;
    const std::size_t used = readAll(file, [&](std::size_t size) {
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
    const FileSource file(path);
    std::unique_ptr<ByteBuffer> buffer;
    const std::size_t used = readAll(file, [&](std::size_t size) {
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
    const FileSource file(path);
    const std::unique_ptr<char[]> buffer(new char[pieceSize]);
    std::uint64_t total = 0;
    for (;;) {
        // Each round reads at the running total, so every piece passed to visit is at most
        // pieceSize bytes and only the last can be shorter. An empty file never calls visit and
        // returns 0.
        const std::size_t got = file.readAt(total, std::span(buffer.get(), pieceSize));
        if (got == 0)
            return total;
        total += got;
        visit(std::string_view(buffer.get(), got));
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
        // A file that is missing or cannot be measured counts as 0, which keeps the result aligned
        // index by index with `files`.
        lengths.push_back(code ? 0 : static_cast<std::int64_t>(size));
    }
    return lengths;
}

void writeFileAtomically(const fs::path& target, std::span<const std::byte> bytes, unsigned mode)
{
    // A throw from write or commit leaves `file` uncommitted, so the target keeps its old
    // contents.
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

// Copies in 64 KiB chunks, so the source is never held in memory all at once.
void appendFile(AtomicFile& file, const fs::path& source)
{
    const FileSource in(source);
    std::byte chunk[1 << 16];
    for (std::uint64_t offset = 0;;) {
        const std::size_t got = in.readAt(offset, std::span(chunk));
        if (got == 0)
            return;
        offset += got;
        file.write(std::span(chunk, got));
    }
}

void throwFileError(const std::string& what, const fs::path& path, int error)
{
    throw Error(ErrorKind::Io, what + " " + path.string() + ": " + std::strerror(error));
}

void requireFittingName(const std::string& name, std::string_view what)
{
    constexpr std::size_t kNameMax = 255; // bytes, on the file systems we write to
    // The limit counts bytes, not characters, so a UTF-8 name of 100 three-byte characters (300
    // bytes) is refused.
    if (name.size() > kNameMax)
        throw Error(ErrorKind::LimitExceeded, std::string(what) + " " + name + " would be longer than a file name may be ("
                                                  + std::to_string(name.size()) + " bytes, at most 255)");
}

unsigned outputModeFor(const fs::path& input)
{
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return 0600;
    // Keeps only the read and write bits, so an input file or folder at 0755 gives 0644. A missing
    // input, or one that is neither a file nor a folder, gives 0600.
    return static_cast<unsigned>(info.st_mode) & 0666;
}

} // namespace compactra
