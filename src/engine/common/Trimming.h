#pragma once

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
    // Most cells and lines begin and end with a visible ASCII character.
    const auto visible = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
    if (text.empty() || (visible(text.front()) && visible(text.back())))
        return text;
    return trimWhitespaceSlow(text);
}

} // namespace compactra
