/*
 * Converts between zero-based column numbers and the letters of A1 references: labels come from
 * repeated bijective base-26 division, and letters are read back by accumulation up to the first
 * non-letter.
 */
#include "xlsx/CellReference.h"

#include "common/Error.h"

#include <algorithm>

namespace compactra::xlsx {

std::string columnLabel(std::size_t index)
{
    std::string label;
    // n counts from 0, so each step is n div 26 minus one: bijective base 26.
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        label.push_back(static_cast<char>('A' + (n - 1) % 26));
    std::reverse(label.begin(), label.end());
    return label;
}

std::optional<std::uint32_t> columnOf(std::string_view reference)
{
    std::uint32_t column = 0;
    std::size_t i = 0;
    for (; i < reference.size(); ++i) {
        char c = reference[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        column = column * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        // This is checked after each letter, so a long run of letters throws before the sum can
        // overflow. "XFD" reaches 24·676 + 6·26 + 4 = 16384 exactly, still passes, and gives
        // 16383.
        if (column > kMaxColumns)
            throw Error(ErrorKind::Malformed, "A cell of the workbook lies beyond column XFD");
    }
    if (i == 0)
        return std::nullopt;
    return column - 1;
}

} // namespace compactra::xlsx
