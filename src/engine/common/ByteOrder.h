/*
 * The reader keeps a single position that only moves forward, and every field goes through take(),
 * which checks the length before it moves. The writer holds the caller's vector by reference and
 * appends to it, so that vector must outlive the writer. Both put the least significant byte
 * first.
 */
#pragma once

// Bounds-checked little-endian reading and writing of on-disk records, for the
// picture decoders and the ZIP code alike.

#include "common/Error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {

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
        // The view points into the source span, so it stays valid only as long as those bytes do.
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    void skip(std::size_t count) { take(count); }
    std::size_t remaining() const { return m_bytes.size() - m_position; }
    std::size_t position() const { return m_position; }

private:
    std::span<const std::byte> take(std::size_t count)
    {
        // Comparing against remaining() instead of adding count to the position means a huge count
        // cannot wrap around, and a throw leaves the position where it was.
        if (count > remaining())
            throw Error(ErrorKind::Malformed, std::string("Truncated ") + m_what);
        const auto out = m_bytes.subspan(m_position, count);
        m_position += count;
        return out;
    }
    static std::uint64_t little(std::span<const std::byte> b)
    {
        std::uint64_t value = 0;
        // Goes from the last byte to the first and shifts each earlier byte in below it, so the
        // bytes 34 12 give 0x1234.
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
        // Writes the low `count` bytes, lowest first: u16(0x12345) writes 45 23 and drops the
        // 0x01.
        for (int i = 0; i < count; ++i)
            m_out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
    }
    std::vector<std::byte>& m_out;
};

} // namespace compactra
