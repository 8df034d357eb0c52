#pragma once

#include "common/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace compactra {

// The whole file; throws Error(Io) when it cannot be read.
std::vector<std::byte> readWholeFile(const std::filesystem::path& path);

// The whole file as a string of bytes, for text kernels.
std::string readWholeFileAsString(const std::filesystem::path& path);

// Bytes in a buffer that is not zero-filled when made: for reading large files,
// where filling first would touch every page twice.
class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t capacity)
        : m_data(new char[capacity])
        , m_capacity(capacity)
        , m_size(capacity)
    {
    }
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    // Forgets the bytes after `size`; the room stays.
    void truncate(std::size_t size) { m_size = std::min(size, m_size); }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity;
    std::size_t m_size;
};

// The whole file, with room for at least `spare` more bytes after it.
ByteBuffer readWholeFileWithSpare(const std::filesystem::path& path, std::size_t spare);

// The file's length in bytes; throws Error(Io) when it has none.
std::int64_t fileLength(const std::filesystem::path& path);

// Reads the file from the start in pieces of at most `pieceSize` bytes, handing each
// to `visit` (whose view lasts for the call), so that a file of any size costs one
// piece of memory. Returns the number of bytes read.
std::uint64_t readFileInPieces(const std::filesystem::path& path, std::size_t pieceSize,
                               const std::function<void(std::string_view piece)>& visit);
// Each file's length as it is now; 0 for one that cannot be measured (the lists of
// the ZIP and Folder tools show "0 B" for it).
std::vector<std::int64_t> presentLengths(const std::vector<std::filesystem::path>& files);

// Writes `bytes` beside `target`, flushes them to disk and publishes them over
// `target` through AtomicFile: a failure never leaves a half-written file under the
// real name and never destroys the file that was there. `mode` as AtomicFile takes it.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes, unsigned mode = 0600);

// Copies `source` over `target` by the same steps.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target, unsigned mode = 0600);

// Appends the whole of `source` to `file`.
void appendFile(AtomicFile& file, const std::filesystem::path& source);

// Throws Error(Io) "<what> <path>: <the system's reason for `error`>".
[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& path, int error);

// Throws Error(LimitExceeded) when `name` is longer than a file name may be, so
// that a job refuses before its work rather than failing at its last write. `what`
// says which name it is.
void requireFittingName(const std::string& name, std::string_view what = "The result's name");

// The permission bits an output of `input` gets: the input's read and write bits,
// so that a private file never becomes a readable copy; 0600 when it has none.
unsigned outputModeFor(const std::filesystem::path& input);

} // namespace compactra
