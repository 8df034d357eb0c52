/*
 * Measures and strips whitespace at either end of UTF-8 text, one character at a time. A
 * multi-byte character is decoded only to test it against a fixed set of whitespace code points.
 * Malformed, truncated or overlong sequences count as non-whitespace, so trimming stops at them.
 * The trim loops strip the front first and then the back.
 */
#include "common/Trimming.h"

#include <cstdint>

namespace compactra {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the multi-byte sequence text[0..length) when it is well-formed; U+FFFF
// (never whitespace) otherwise.
char32_t decodeSequence(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    // A stray continuation byte or an ASCII byte gives 1, which is not a multi-byte sequence.
    std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (expected == 1 || text.size() != expected)
        return 0xFFFF;
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For C2 A0, 2 << 6 | 0x20 gives U+00A0, the no-break space.
    char32_t cp = lead & (0x7F >> expected);
    for (std::size_t i = 1; i < expected; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!isContinuation(byte))
            return 0xFFFF;
        cp = (cp << 6) | (byte & 0x3F);
    }
    // Overlong forms are not characters, so they are never whitespace either.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 A0 decodes to 0x20, which is below 0x800, so an overlong space is not trimmed.
    return cp < kSmallest[expected] ? 0xFFFF : cp;
}

std::size_t sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

bool isTrimmedWhitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000 || c == 0xFEFF;
}

std::size_t leadingWhitespaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The ASCII test needs no decoding. U+0085 and U+00A0 are reached only through decoding, since
    // their bytes are two-byte sequences.
    if (lead < 0x80)
        return lead == 0x20 || (lead >= 0x09 && lead <= 0x0D) ? 1 : 0;
    const std::size_t length = sequenceLength(lead);
    // A sequence cut off by the end of the text is not whitespace.
    if (length > text.size())
        return 0;
    return isTrimmedWhitespace(decodeSequence(text.substr(0, length))) ? length : 0;
}

std::size_t trailingWhitespaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80)
        return last == 0x20 || (last >= 0x09 && last <= 0x0D) ? 1 : 0;
    // Walk back over at most three continuation bytes to the lead byte.
    std::size_t start = text.size() - 1;
    // For text ending in E3 80 80 (U+3000), the walk stops at E3 and returns 3. A longer run of
    // continuation bytes stops after three steps and is rejected by the length check in
    // decodeSequence.
    while (start > 0 && text.size() - start < 4 && isContinuation(static_cast<unsigned char>(text[start])))
        --start;
    const std::string_view sequence = text.substr(start);
    return isTrimmedWhitespace(decodeSequence(sequence)) ? sequence.size() : 0;
}

std::string_view trimWhitespaceSlow(std::string_view text)
{
    // Each pass removes one character; the loops end at the first non-whitespace character or when
    // the view is empty, where the length is 0.
    while (const std::size_t n = leadingWhitespaceLength(text))
        text.remove_prefix(n);
    while (const std::size_t n = trailingWhitespaceLength(text))
        text.remove_suffix(n);
    return text;
}

} // namespace compactra
