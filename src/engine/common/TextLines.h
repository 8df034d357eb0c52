#pragma once

#include <cstring>

// Lines of text that end at LF, CR LF or a lone CR.
namespace compactra {

// The end of the line that starts at `begin`: its first CR or LF, or `end`.
inline const char* lineEnd(const char* begin, const char* end)
{
    // memchr is vectorised; looking for LF first bounds the search for CR to one line.
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    const char* limit = lf ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(limit - begin)));
    return cr ? cr : limit;
}

// The start of the next line, given the end of a line that is not the text's end.
inline const char* nextLineStart(const char* lineEnd, const char* end)
{
    return lineEnd + (*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n' ? 2 : 1);
}

} // namespace compactra
