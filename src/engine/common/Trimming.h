#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// The whitespace that the text, CSV and spreadsheet tools trim: U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+FEFF.
namespace compactra {

bool isTrimmedWhitespace(char32_t codePoint);

// Length in bytes of the trimmed-whitespace character that starts at `text[0]`, or 0.
std::size_t leadingWhitespaceLength(std::string_view text);

// Length in bytes of the trimmed-whitespace character that ends at `text.back()`, or 0.
std::size_t trailingWhitespaceLength(std::string_view text);

// The general case of `trimWhitespace`.
std::string_view trimWhitespaceSlow(std::string_view text);

// `text` (UTF-8) without leading and trailing trimmed whitespace; a view into `text`.
inline std::string_view trimWhitespace(std::string_view text)
{
    // ASCII whitespace, the common case (padded cells, indented lines), is skipped
    // here, eight spaces at a time over long runs; the Unicode rule is needed only
    // where a byte outside ASCII is reached.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    const auto asciiSpace = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x20 || static_cast<unsigned char>(byte - 0x09) <= 0x0D - 0x09;
    };
    const auto eightSpaces = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word == kEightSpaces;
    };
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (end - begin >= 8 && eightSpaces(begin))
        begin += 8;
    while (begin < end && asciiSpace(*begin))
        ++begin;
    while (end - begin >= 8 && eightSpaces(end - 8))
        end -= 8;
    while (end > begin && asciiSpace(end[-1]))
        --end;
    const std::string_view trimmed(begin, static_cast<std::size_t>(end - begin));
    if (!trimmed.empty() && (static_cast<unsigned char>(*begin) >= 0x80 || static_cast<unsigned char>(end[-1]) >= 0x80))
        return trimWhitespaceSlow(trimmed);
    return trimmed;
}

} // namespace compactra
