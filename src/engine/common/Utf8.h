#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compactra {

// Throws Error(Malformed) naming the byte offset of the first invalid sequence
// (overlong forms, surrogates and code points above U+10FFFF included), counted
// from `startOffset` for a text that is a piece of a larger one.
void requireValidUtf8(std::string_view text, std::uint64_t startOffset = 0);
// The same rule as a question.
bool isValidUtf8(std::string_view text);

// Where `text` may be cut so that no UTF-8 sequence is split: its length, less an
// incomplete sequence at its very end.
std::size_t completeUtf8Length(std::string_view text);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes a leading UTF-8 byte-order mark.
void dropByteOrderMark(std::string& text);

// The longest prefix of valid UTF-8 `text` that is at most `units` UTF-16 code
// units long. It never ends between the two halves of a surrogate pair: a
// character that would straddle the limit is left out whole.
std::string_view utf16Prefix(std::string_view text, std::size_t units);

} // namespace compactra
