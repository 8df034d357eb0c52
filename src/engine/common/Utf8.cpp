/*
 * Checks UTF-8 text against the strict rule (shortest form, no surrogates, nothing above
 * U+10FFFF), finds where a text can be cut without splitting a sequence, and measures prefixes in
 * UTF-16 code units. firstInvalidUtf8 is the one scanner behind both requireValidUtf8, which turns
 * its position into an error offset, and isValidUtf8.
 */
#include "common/Utf8.h"

#include "common/Error.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace compactra {

namespace {

[[noreturn]] void invalidAt(std::uint64_t offset)
{
    throw Error(ErrorKind::Malformed, "The file is not valid UTF-8 text (invalid byte sequence at offset "
                                          + std::to_string(offset) + ")");
}

// Where the first invalid sequence starts, or npos when there is none.
std::size_t firstInvalidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII dominates real files: skip it eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A word with no high bit set in any of its eight bytes is all ASCII; the memcpy
            // avoids an unaligned load.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t smallest;
        char32_t cp;
        // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only
        // values past U+10FFFF, so they fall to the final branch; lone continuation bytes
        // 0x80..0xBF do too.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, smallest = 0x80, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, smallest = 0x800, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, smallest = 0x10000, cp = lead & 0x07;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, under the 0x800 a
        // three-byte form needs; ED A0 80 decodes to U+D800, a surrogate; F4 90 80 80 exceeds
        // U+10FFFF.
        if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace

void requireValidUtf8(std::string_view text, std::uint64_t startOffset)
{
    const std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string_view::npos)
        invalidAt(startOffset + invalid);
}

bool isValidUtf8(std::string_view text)
{
    return firstInvalidUtf8(text) == std::string_view::npos;
}

std::size_t completeUtf8Length(std::string_view text)
{
    // Step back over at most three continuation bytes to the sequence's lead byte.
    std::size_t start = text.size();
    for (int back = 0; back < 4 && start > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[--start]);
        if ((byte & 0xC0) != 0x80) {
            // E.g. text ending E2 82: 0x82 is stepped over, 0xE2 needs 3 bytes but only 2 are
            // present, so the cut is placed before 0xE2.
            const std::size_t needed = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return text.size() - start < needed ? start : text.size();
        }
    }
    return text.size(); // no lead byte near the end: invalid, and found so by the check
}

void dropByteOrderMark(std::string& text)
{
    if (text.starts_with(kByteOrderMark))
        text.erase(0, kByteOrderMark.size());
}

std::string_view utf16Prefix(std::string_view text, std::size_t units)
{
    std::size_t i = 0;
    std::size_t used = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Relies on valid input, where the lead byte alone gives the length. E.g. "a" then U+1F600
        // with units 2: "a" costs 1, the emoji 2 more, 3 > 2, so only "a" is returned.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t cost = length == 4 ? 2 : 1; // four-byte characters are surrogate pairs
        if (used + cost > units)
            break;
        used += cost;
        i += length;
    }
    return text.substr(0, i);
}

} // namespace compactra
