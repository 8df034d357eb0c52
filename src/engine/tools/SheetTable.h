#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace compactra {

// A table of texts as the spreadsheet tools read it: every row holds exactly
// `columnCount()` cells, shorter rows padded with empty cells at the end.
class SheetTable {
public:
    virtual ~SheetTable() = default;
    virtual std::size_t rowCount() const = 0;
    virtual std::size_t columnCount() const = 0;
    // The cell's text; empty for padding. `row` and `column` must be in range.
    virtual std::string_view cell(std::size_t row, std::size_t column) const = 0;
    // The longest cell of each column, by UTF-8 length, for sizing the preview.
    virtual std::string_view widestCell(std::size_t column) const = 0;
};

// "A" for 0, "Z" for 25, "AA" for 26, "AAA" for 702: spreadsheet column letters.
std::string columnLabel(std::size_t index);

} // namespace compactra
