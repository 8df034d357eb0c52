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

// A file read with pread: a file that another program shortens gives short reads,
// which a reader can report, where a mapping of it would raise SIGBUS.
class FileSource final : public ByteSource {
public:
    // Throws Error(Io) when the file cannot be opened or measured.
    explicit FileSource(std::filesystem::path path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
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
