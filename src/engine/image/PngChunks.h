#pragma once

// PNG's chunk framing (length, type, data, CRC) and its big-endian fields, for the
// encoder and for the decoder's animation reader.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace compactra::image::png {

inline constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);

void putBig16(std::vector<std::byte>& out, std::uint16_t value);
void putBig32(std::vector<std::byte>& out, std::uint32_t value);

// The field at `at`; throws Malformed when the bytes end before it.
std::uint32_t readBig32(std::span<const std::byte> bytes, std::size_t at);

// Appends one whole chunk with its CRC.
void appendChunk(std::vector<std::byte>& out, std::string_view type, std::span<const std::byte> data);

} // namespace compactra::image::png
