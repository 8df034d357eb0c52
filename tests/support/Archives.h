#pragma once

// Archives and folder trees that tests spoil or build to show a fault.

#include "common/Files.h"
#include "zip/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace compactra::testing {

// The entry names of an archive, in its order.
inline std::vector<std::string> entryNames(const std::filesystem::path& path)
{
    const zip::ZipArchive archive = zip::ZipReader::open(path);
    std::vector<std::string> names;
    for (const zip::ZipEntry& entry : archive.entries())
        names.push_back(entry.name());
    return names;
}

// Where the header with `signature` ("PK\3\4" local, "PK\1\2" central) of entry
// `name` starts.
inline std::size_t headerOf(const std::vector<std::byte>& bytes, std::string_view signature, std::string_view name)
{
    const std::size_t nameAt = signature[2] == 3 ? 30 : 46;
    for (std::size_t at = 0; at + nameAt + name.size() <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, signature.data(), 4) == 0
            && std::memcmp(bytes.data() + at + nameAt, name.data(), name.size()) == 0)
            return at;
    throw std::runtime_error("no header for " + std::string(name));
}

// The DEFLATE data of entry `name` made to start with a block of the reserved
// type 3, so that inflating it fails.
inline void spoilEntryData(const std::filesystem::path& archive, std::string_view name)
{
    std::vector<std::byte> bytes = readWholeFile(archive);
    bytes[headerOf(bytes, std::string_view("PK\3\4", 4), name) + 30 + name.size()] = std::byte{0xFF};
    writeFileAtomically(archive, bytes);
}

// Entry `name` marked as encrypted with ZIP's own encryption.
inline void markEncrypted(const std::filesystem::path& archive, std::string_view name)
{
    std::vector<std::byte> bytes = readWholeFile(archive);
    bytes[headerOf(bytes, std::string_view("PK\3\4", 4), name) + 6] |= std::byte{1};
    bytes[headerOf(bytes, std::string_view("PK\1\2", 4), name) + 8] |= std::byte{1};
    writeFileAtomically(archive, bytes);
}

// A chain of `levels` folders with 200-character names below `top`, ending in a
// file: its full path grows past what the system opens, so a walk meets a folder it
// cannot list whoever runs the test (root reads any folder). Remove it with rm -rf.
inline void deepFolderChain(const std::filesystem::path& top, int levels)
{
    const std::string name(200, 'd');
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ::close(::openat(fd, "lost.txt", O_WRONLY | O_CREAT, 0644));
    ::close(fd);
}

} // namespace compactra::testing
