/*
 * Writes and reads PNG's big-endian integers and frames whole chunks: the length, the four-letter
 * type, the data and a CRC-32 over the type and data.
 */
#include "image/PngChunks.h"

#include "common/Error.h"

#include <libdeflate.h>

namespace compactra::image::png {

void putBig16(std::vector<std::byte>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::byte>(value >> 8));
    out.push_back(static_cast<std::byte>(value));
}

void putBig32(std::vector<std::byte>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::byte>(value >> shift));
}

std::uint32_t readBig32(std::span<const std::byte> bytes, std::size_t at)
{
    // The size test comes first, so that size − 4 cannot wrap for spans shorter than four bytes.
    if (bytes.size() < 4 || at > bytes.size() - 4)
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: a chunk is cut off");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

void appendChunk(std::vector<std::byte>& out, std::string_view type, std::span<const std::byte> data)
{
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC starts at the type, not at the length, as PNG defines it.
    const std::size_t typeAt = out.size();
    for (char c : type)
        out.push_back(static_cast<std::byte>(c));
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, static_cast<std::uint32_t>(libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt)));
}

} // namespace compactra::image::png
