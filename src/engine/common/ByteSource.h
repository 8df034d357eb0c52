#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace compactra {

// Bytes read at any offset, by any thread: a file, or a text in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The length when the source was opened.
    virtual std::uint64_t size() const = 0;
    // Fills `into` from `offset` on; fewer bytes only where the source ends.
    virtual std::size_t readAt(std::uint64_t offset, std::span<char> into) const = 0;
};

// The one way the engine opens a file and reads it: with pread, at any offset, by
// any thread. A file that another program shortens gives short reads, which a reader
// can report, where a mapping of it would raise SIGBUS.
class FileSource final : public ByteSource {
public:
    // Throws Error(Io) "Cannot open ..." or "Cannot measure ..." naming the file.
    explicit FileSource(std::filesystem::path path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::uint64_t size() const override { return m_size; }
    // The file's permission and type bits and its modification time (seconds since
    // 1970) when it was opened.
    std::uint32_t mode() const { return m_mode; }
    std::int64_t modifiedTime() const { return m_modifiedTime; }

    // Throws Error(Io) "Cannot read <path>: ..." when the system fails the read.
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;
    std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const
    {
        return readAt(offset, std::span(reinterpret_cast<char*>(into.data()), into.size()));
    }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint32_t m_mode = 0;
    std::int64_t m_modifiedTime = 0;
};

class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text)
        : m_text(text)
    {
    }
    std::uint64_t size() const override { return m_text.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;

private:
    std::string m_text;
};

} // namespace compactra
