#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace compactra {

// Throws Error(Malformed) naming the byte offset of the first invalid sequence
// (overlong forms, surrogates and code points above U+10FFFF included).
void requireValidUtf8(std::string_view text);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes a leading UTF-8 byte-order mark.
void dropByteOrderMark(std::string& text);

// The longest prefix of valid UTF-8 `text` that is at most `units` UTF-16 code
// units long. It never ends between the two halves of a surrogate pair: a
// character that would straddle the limit is left out whole.
std::string_view utf16Prefix(std::string_view text, std::size_t units);

} // namespace compactra
