/*
 * Constants for reading and writing ZIP records: each record's signature, the fixed size of each
 * record, compression method ids, version numbers, general-purpose flag bits and the host id.
 */
#pragma once

// Record layouts of the ZIP format (PKWARE APPNOTE.TXT 6.3).

#include "common/ByteOrder.h"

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
// Header ID of the extra-field block that holds 64-bit sizes and offsets.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Fixed parts only: a header's name, extra field and comment follow it and are counted separately.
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

// Bits of the general-purpose flag field; the UTF-8 names flag is bit 11.
inline constexpr std::uint16_t kFlagUtf8Names = 0x0800;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint8_t kHostUnix = 3;

} // namespace compactra::zip
