#pragma once

// A1 cell references (ECMA-376 Part 1, 18.3.1.4): columns as letters in bijective
// base 26, rows as numbers from 1.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace compactra::xlsx {

// A worksheet's size: columns A to XFD, rows 1 to 1048576.
inline constexpr std::size_t kMaxColumns = 16384;
inline constexpr std::size_t kMaxRows = 1048576;

// "A" for 0, "Z" for 25, "AA" for 26, "AAA" for 702; no limit, since a CSV table
// may be wider than a worksheet.
std::string columnLabel(std::size_t index);

// The zero-based column of a cell reference ("C7" gives 2, letters in either case),
// read up to the first byte that is not a letter; nothing when it starts with none.
// Throws Error(Malformed) for a column beyond XFD.
std::optional<std::uint32_t> columnOf(std::string_view reference);

} // namespace compactra::xlsx
