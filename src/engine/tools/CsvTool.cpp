#include "tools/CsvTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "common/TextLines.h"
#include "common/Trimming.h"
#include "common/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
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

std::shared_ptr<const CsvTable> CsvTable::fromText(std::string_view text)
{
    ByteBuffer buffer(text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    return fromBuffer(std::move(buffer));
}

std::shared_ptr<const CsvTable> CsvTable::fromBuffer(ByteBuffer text)
{
    std::shared_ptr<CsvTable> table(new CsvTable(std::move(text)));
    std::string_view all(table->m_text.data(), table->m_text.size());
    requireValidUtf8(all);
    if (all.starts_with(kByteOrderMark))
        table->m_start = kByteOrderMark.size();
    table->m_lines.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);

    // One pass over each line: its cells, the widest cells of each column and the
    // last column that holds anything.
    const char* begin = all.data();
    const char* end = begin + all.size();
    const char* p = begin + table->m_start;
    while (p < end) {
        const char* eol = lineEnd(p, end);
        const std::string_view line(p, static_cast<std::size_t>(eol - p));
        if (!trimWhitespace(line).empty()) {
            if (line.size() > std::numeric_limits<std::uint32_t>::max() / 2)
                throw Error(ErrorKind::LimitExceeded, "A line of the file is longer than 2 GiB");
            std::size_t cells = 0;
            std::optional<std::size_t> lastUsed;
            forEachCell(line, [&](std::size_t column, std::string_view cell) {
                cells = column + 1;
                if (column >= table->m_widest.size())
                    table->m_widest.resize(column + 1);
                table->m_widest[column].offer(cell, cell);
                if (!cell.empty())
                    lastUsed = column;
            });
            table->m_lines.push_back({static_cast<std::uint64_t>(p - begin), static_cast<std::uint32_t>(line.size()),
                                      static_cast<std::uint32_t>(cells), !lastUsed});
            table->m_columnCount = std::max(table->m_columnCount, cells);
            table->m_lastColumnInUse = std::max(table->m_lastColumnInUse, lastUsed.value_or(0));
        }
        if (eol == end)
            break;
        p = nextLineStart(eol, end);
    }
    return table;
}

std::shared_ptr<const CsvTable> CsvTable::read(const fs::path& path)
{
    return fromBuffer(readWholeFileWithSpare(path, 0));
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

std::vector<std::string_view> CsvTable::widthCandidates(std::size_t column) const
{
    return m_widest[column].texts([](std::string_view text) { return text; });
}

void CsvTable::splitRow(std::size_t row, std::vector<std::string_view>& cells) const
{
    cells.clear();
    forEachCell(line(row), [&](std::size_t, std::string_view cell) { cells.push_back(cell); });
}

std::string compact(const CsvTable& table)
{
    const std::size_t lastColumn = table.lastColumnInUse();
    std::vector<std::string_view> cells;
    std::string out;
    out.reserve(table.textSize());
    bool first = true;
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (table.rowIsEmpty(row))
            continue;
        table.splitRow(row, cells);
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

tools::ToolOutcome compressTable(const CsvTable& table, std::int64_t originalSize)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = originalSize;
    if (table.rowCount() == 0)
        return outcome;
    outcome.resultData = std::make_shared<const std::string>(compact(table));
    outcome.resultSize = static_cast<std::int64_t>(outcome.resultData->size());
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

tools::ToolOutcome compressCsv(const fs::path& picked, const tools::JobContext&)
{
    const std::int64_t originalSize = fileLength(picked);
    std::shared_ptr<const CsvTable> table;
    try {
        table = CsvTable::read(picked);
    } catch (const Error& error) {
        throw tools::StepError(kProcessingFailed, error);
    }
    return compressTable(*table, originalSize);
}

std::string saveFileName(std::int64_t nowMilliseconds)
{
    return "Compressed_" + std::to_string(nowMilliseconds) + ".csv";
}

} // namespace compactra::csv
