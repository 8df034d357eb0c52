#pragma once

// Archives and folder trees that tests spoil or build to show a fault.

#include "common/Files.h"
#include "zip/ZipReader.h"

#include <bzlib.h>
#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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

// The CRC-32 of entry `name` changed in both its headers, so that they agree with
// each other but not with the data.
inline void spoilEntryCrc(const std::filesystem::path& archive, std::string_view name)
{
    std::vector<std::byte> bytes = readWholeFile(archive);
    bytes[headerOf(bytes, std::string_view("PK\3\4", 4), name) + 14] ^= std::byte{0x55};
    bytes[headerOf(bytes, std::string_view("PK\1\2", 4), name) + 16] ^= std::byte{0x55};
    writeFileAtomically(archive, bytes);
}

// An archive of one DEFLATE entry of `size` zero bytes (a whole number of MiB below
// 4 GiB), made without compressing them all: 1 MiB of zeros deflated behind a full
// flush gives the same bytes wherever it stands, so the stream is that piece
// repeated and a final empty block. 3 GiB take about 3 MB.
inline void writeZeroBomb(const std::filesystem::path& path, std::string_view name, std::uint64_t size)
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (size % kMiB != 0 || size >= (std::uint64_t{1} << 32))
        throw std::invalid_argument("a whole number of MiB below 4 GiB");
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(kMiB, 0);
    std::vector<unsigned char> piece(4096);
    std::vector<unsigned char> last(64);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    deflate(&z, Z_FULL_FLUSH);
    piece.resize(piece.size() - z.avail_out);
    z.next_out = last.data();
    z.avail_out = static_cast<uInt>(last.size());
    deflate(&z, Z_FINISH);
    last.resize(last.size() - z.avail_out);
    deflateEnd(&z);

    const std::uint64_t pieces = size / kMiB;
    const uLong pieceCrc = ::crc32(0, zeros.data(), static_cast<uInt>(zeros.size()));
    uLong crc = 0;
    for (std::uint64_t i = 0; i < pieces; ++i)
        crc = ::crc32_combine(crc, pieceCrc, static_cast<z_off_t>(kMiB));
    const std::uint64_t compressed = pieces * piece.size() + last.size();

    std::vector<std::byte> out;
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    };
    const auto header = [&](bool central) {
        put(central ? 0x02014b50 : 0x04034b50, 4);
        if (central)
            put(20, 2);
        put(20, 2);
        put(0, 2);
        put(8, 2);
        put(0, 4);
        put(crc, 4);
        put(compressed, 4);
        put(size, 4);
        put(name.size(), 2);
        put(0, 2);
        if (central) {
            put(0, 4);
            put(0, 2);
            put(0, 4);
            put(0, 4); // local header at 0
        }
        for (const char c : name)
            out.push_back(static_cast<std::byte>(c));
    };
    header(false);
    for (std::uint64_t i = 0; i < pieces; ++i)
        out.insert(out.end(), reinterpret_cast<const std::byte*>(piece.data()), reinterpret_cast<const std::byte*>(piece.data()) + piece.size());
    out.insert(out.end(), reinterpret_cast<const std::byte*>(last.data()), reinterpret_cast<const std::byte*>(last.data()) + last.size());
    const std::size_t directory = out.size();
    header(true);
    const std::size_t directorySize = out.size() - directory;
    put(0x06054b50, 4);
    put(0, 4);
    put(1, 2);
    put(1, 2);
    put(directorySize, 4);
    put(directory, 4);
    put(0, 2);
    writeFileAtomically(path, out);
}

// An archive of one entry holding `data`, stored (method 0) or BZIP2-compressed at
// level 9 (method 12), whose headers claim `claimed` uncompressed bytes, or the
// true length when 0.
inline std::vector<std::byte> oneEntryArchive(std::string_view name, std::string_view data, std::uint16_t method,
                                              std::uint32_t claimed = 0)
{
    std::vector<char> packed(data.begin(), data.end());
    auto packedLength = static_cast<unsigned int>(packed.size());
    if (method == 12) {
        packed.resize(data.size() + data.size() / 100 + 600);
        packedLength = static_cast<unsigned int>(packed.size());
        if (BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, const_cast<char*>(data.data()),
                                     static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
            throw std::runtime_error("bzip2 failed");
    }
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const std::uint32_t size = claimed ? claimed : static_cast<std::uint32_t>(data.size());
    std::vector<std::byte> out;
    const auto put = [&out](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::byte>(i < 8 ? (value >> (8 * i)) & 0xFF : 0)); // a run of zero fields may be longer
    };
    const auto putText = [&out](std::string_view text) {
        for (const char c : text)
            out.push_back(static_cast<std::byte>(c));
    };
    const auto header = [&](bool central) {
        put(central ? 0x02014b50 : 0x04034b50, 4);
        if (central)
            put(46, 2); // made by
        put(46, 2);     // version needed: BZIP2
        put(0, 2);      // flags
        put(method, 2);
        put(0, 4);      // time and date
        put(crc, 4);
        put(packedLength, 4);
        put(size, 4);
        put(name.size(), 2);
        put(0, 2); // extra length
        if (central)
            put(0, 14); // comment length, disk, internal and external attributes, local header at 0
    };
    header(false);
    putText(name);
    out.insert(out.end(), reinterpret_cast<const std::byte*>(packed.data()),
               reinterpret_cast<const std::byte*>(packed.data()) + packedLength);
    const std::size_t directory = out.size();
    header(true);
    putText(name);
    const std::size_t directorySize = out.size() - directory;
    put(0x06054b50, 4);
    put(0, 4); // disk numbers
    put(1, 2);
    put(1, 2);
    put(directorySize, 4);
    put(directory, 4);
    put(0, 2);
    return out;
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
