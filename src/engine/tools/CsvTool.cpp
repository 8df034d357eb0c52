#include "tools/CsvTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/Trimming.h"
#include "common/Utf8.h"

#include <algorithm>
#include <limits>
#include <span>

namespace compactra::csv {

namespace fs = std::filesystem;

namespace {

// The line's cells, each trimmed, handed to `visit(index, cell)` in order.
template<typename Visit>
void forEachCell(std::string_view line, Visit&& visit)
{
    std::size_t index = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        visit(index++, trimWhitespace(line.substr(start, end - start)));
        if (comma == std::string_view::npos)
            return;
        start = comma + 1;
    }
}

} // namespace

std::shared_ptr<const CsvTable> CsvTable::fromText(std::string text)
{
    requireValidUtf8(text);
    dropByteOrderMark(text);

    std::shared_ptr<CsvTable> table(new CsvTable);
    table->m_text = std::move(text);
    const std::string_view all = table->m_text;

    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        if (!trimWhitespace(line).empty()) {
            if (line.size() > std::numeric_limits<std::uint32_t>::max())
                throw Error(ErrorKind::LimitExceeded, "A line of the file is longer than 4 GiB");
            const auto cells = static_cast<std::uint32_t>(std::count(line.begin(), line.end(), ',') + 1);
            table->m_lines.push_back({pos, static_cast<std::uint32_t>(line.size()), cells});
            table->m_columnCount = std::max<std::size_t>(table->m_columnCount, cells);
        }
        if (end == all.size())
            break;
        pos = end + (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1);
    }

    table->m_widest.assign(table->m_columnCount, {});
    for (std::size_t row = 0; row < table->rowCount(); ++row) {
        forEachCell(table->line(row), [&](std::size_t column, std::string_view cell) {
            if (cell.size() > table->m_widest[column].size())
                table->m_widest[column] = cell;
        });
    }
    return table;
}

std::shared_ptr<const CsvTable> CsvTable::read(const fs::path& path)
{
    return fromText(readWholeFileAsString(path));
}

std::string_view CsvTable::cell(std::size_t row, std::size_t column) const
{
    const std::string_view text = line(row);
    std::size_t start = 0;
    for (std::size_t i = 0; i < column; ++i) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            return {}; // padding
        start = comma + 1;
    }
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    return trimWhitespace(text.substr(start, end - start));
}

std::string_view CsvTable::widestCell(std::size_t column) const
{
    return m_widest[column];
}

void CsvTable::splitRow(std::size_t row, std::vector<std::string_view>& cells) const
{
    cells.clear();
    forEachCell(line(row), [&](std::size_t, std::string_view cell) { cells.push_back(cell); });
}

std::string compact(const CsvTable& table)
{
    // Two passes over the rows: the last column in use must be known before the
    // first row can be written.
    std::vector<std::string_view> cells;
    std::size_t lastColumn = 0;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        table.splitRow(row, cells);
        for (std::size_t c = cells.size(); c-- > 0;) {
            if (!cells[c].empty()) {
                lastColumn = std::max(lastColumn, c);
                break;
            }
        }
    }

    std::string out;
    bool first = true;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        table.splitRow(row, cells);
        if (std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return c.empty(); }))
            continue;
        if (!first)
            out.push_back('\n');
        first = false;
        for (std::size_t c = 0; c <= lastColumn; ++c) {
            if (c > 0)
                out.push_back(',');
            if (c < cells.size())
                out.append(cells[c]);
        }
    }
    return out;
}

std::string saveFileName(std::int64_t nowMilliseconds)
{
    return "Compressed_" + std::to_string(nowMilliseconds) + ".csv";
}

fs::path save(std::string_view data, const fs::path& folder, std::int64_t nowMilliseconds)
{
    const fs::path target = folder / saveFileName(nowMilliseconds);
    writeFileAtomically(target, std::as_bytes(std::span(data.data(), data.size())));
    return target;
}

} // namespace compactra::csv
