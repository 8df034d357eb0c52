#pragma once

// Record layouts of the ZIP format (PKWARE APPNOTE.TXT 6.3), and bounds-checked
// little-endian reading and writing of their fields.

#include "common/Error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compactra::zip {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndOfCentralDirectorySize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodBzip2 = 12;

// Values at or above this need Zip64 fields.
inline constexpr std::uint64_t kClassicLimit = 0xFFFFFFFF;

inline constexpr std::uint16_t kVersion20 = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;

inline constexpr std::uint16_t kFlagUtf8Names = 0x0800;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint8_t kHostUnix = 3;

// Reads little-endian fields from a span; running past its end throws Malformed
// with `what` naming the record.
class LittleEndianReader {
public:
    LittleEndianReader(std::span<const std::byte> bytes, const char* what)
        : m_bytes(bytes)
        , m_what(what)
    {
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(take(2))); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(take(4))); }
    std::uint64_t u64() { return little(take(8)); }
    std::span<const std::byte> bytes(std::size_t count) { return take(count); }
    std::string_view text(std::size_t count)
    {
        const auto b = take(count);
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    void skip(std::size_t count) { take(count); }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    std::size_t position() const { return m_position; }

private:
    std::span<const std::byte> take(std::size_t count)
    {
        if (count > remaining())
            throw Error(ErrorKind::Malformed, std::string("Truncated ") + m_what);
        const auto out = m_bytes.subspan(m_position, count);
        m_position += count;
        return out;
    }
    static std::uint64_t little(std::span<const std::byte> b)
    {
        std::uint64_t value = 0;
        for (std::size_t i = b.size(); i-- > 0;)
            value = (value << 8) | static_cast<std::uint8_t>(b[i]);
        return value;
    }

    std::span<const std::byte> m_bytes;
    const char* m_what;
    std::size_t m_position = 0;
};

// Appends little-endian fields to a byte vector.
class LittleEndianWriter {
public:
    explicit LittleEndianWriter(std::vector<std::byte>& out)
        : m_out(out)
    {
    }
    void u16(std::uint64_t value) { put(value, 2); }
    void u32(std::uint64_t value) { put(value, 4); }
    void u64(std::uint64_t value) { put(value, 8); }
    void bytes(std::span<const std::byte> data) { m_out.insert(m_out.end(), data.begin(), data.end()); }
    void text(std::string_view data) { bytes(std::as_bytes(std::span(data.data(), data.size()))); }

private:
    void put(std::uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            m_out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    }
    std::vector<std::byte>& m_out;
};

} // namespace compactra::zip
