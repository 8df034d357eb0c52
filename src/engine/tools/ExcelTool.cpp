#include "tools/ExcelTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "common/SizeText.h"
#include "common/Trimming.h"
#include "xlsx/TextWorkbookWriter.h"
#include "xlsx/Workbook.h"
#include "zip/ZipWriter.h"

#include <algorithm>

namespace compactra::excel {

namespace fs = std::filesystem;

// Turns the reader's rows into the table: rows without text dropped, each cell split
// at line feeds into as many rows as its most-lined cell has lines, pieces trimmed.
class TableBuilder {
public:
    explicit TableBuilder(WorkbookTable& table)
        : m_table(table)
    {
    }

    void add(std::uint32_t rowNumber, std::span<const xlsx::CellEntry> cells)
    {
        if (cells.empty())
            return;
        m_slots = std::max<std::size_t>(m_slots, cells.back().column + std::size_t{1});
        const bool hasText = std::any_of(cells.begin(), cells.end(), [](const xlsx::CellEntry& cell) {
            return cell.hasValue && !trimWhitespace(cell.text).empty();
        });
        if (!hasText)
            return;

        std::size_t lines = 1;
        for (const xlsx::CellEntry& cell : cells)
            lines = std::max<std::size_t>(lines, static_cast<std::size_t>(std::count(cell.text.begin(), cell.text.end(), '\n')) + 1);
        if (rowNumber < m_lastRowNumber)
            m_ordered = false;
        m_lastRowNumber = rowNumber;
        m_groups.push_back({rowNumber, m_table.m_rows.size(), lines});

        m_rest.assign(cells.size(), {});
        for (std::size_t i = 0; i < cells.size(); ++i)
            m_rest[i] = cells[i].text;
        for (std::size_t line = 0; line < lines; ++line) {
            WorkbookTable::Row row{m_table.m_pieces.size(), 0};
            for (std::size_t i = 0; i < cells.size(); ++i) {
                std::string_view& rest = m_rest[i];
                if (rest.data() == nullptr)
                    continue; // this cell has fewer lines
                const std::size_t feed = rest.find('\n');
                const std::string_view piece = trimWhitespace(rest.substr(0, feed));
                rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
                if (!piece.empty())
                    addPiece(cells[i].column, piece);
            }
            row.end = m_table.m_pieces.size();
            m_table.m_rows.push_back(row);
        }
    }

    void finish()
    {
        m_table.m_columnCount = m_table.m_rows.empty() ? 0 : m_slots;
        m_table.m_widest.resize(m_table.m_columnCount, WorkbookTable::Piece{0, 0, 0});
        if (m_ordered)
            return;
        // Rows written out of order: put them in row order, keeping each group's lines together.
        std::stable_sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.rowNumber < b.rowNumber; });
        std::vector<WorkbookTable::Row> rows;
        rows.reserve(m_table.m_rows.size());
        for (const Group& group : m_groups)
            rows.insert(rows.end(), m_table.m_rows.begin() + static_cast<std::ptrdiff_t>(group.firstRow),
                        m_table.m_rows.begin() + static_cast<std::ptrdiff_t>(group.firstRow + group.rows));
        m_table.m_rows = std::move(rows);
    }

private:
    struct Group {
        std::uint32_t rowNumber;
        std::size_t firstRow;
        std::size_t rows;
    };

    void addPiece(std::uint32_t column, std::string_view text)
    {
        const WorkbookTable::Piece piece{m_table.m_text.size(), static_cast<std::uint32_t>(text.size()), column};
        m_table.m_text.append(text);
        m_table.m_pieces.push_back(piece);
        if (column >= m_table.m_widest.size())
            m_table.m_widest.resize(column + std::size_t{1}, WorkbookTable::Piece{0, 0, 0});
        if (piece.length > m_table.m_widest[column].length)
            m_table.m_widest[column] = piece;
    }

    WorkbookTable& m_table;
    std::size_t m_slots = 0;
    std::uint32_t m_lastRowNumber = 0;
    bool m_ordered = true;
    std::vector<Group> m_groups;
    std::vector<std::string_view> m_rest;
};

std::shared_ptr<const WorkbookTable> WorkbookTable::read(const fs::path& path, ProgressSink& progress)
{
    const xlsx::Workbook workbook = xlsx::Workbook::open(path);
    if (workbook.sheets().empty())
        throw Error(ErrorKind::Malformed, "The workbook has no sheets");
    auto table = std::make_shared<WorkbookTable>();
    TableBuilder builder(*table);
    workbook.readSheet(0, [&](std::uint32_t rowNumber, std::span<const xlsx::CellEntry> cells) { builder.add(rowNumber, cells); },
                       progress);
    builder.finish();
    return table;
}

std::string_view WorkbookTable::cell(std::size_t row, std::size_t column) const
{
    const Row& span = m_rows[row];
    const auto begin = m_pieces.begin() + static_cast<std::ptrdiff_t>(span.begin);
    const auto end = m_pieces.begin() + static_cast<std::ptrdiff_t>(span.end);
    const auto found = std::lower_bound(begin, end, column, [](const Piece& piece, std::size_t c) { return piece.column < c; });
    return found != end && found->column == column ? text(*found) : std::string_view();
}

std::string_view WorkbookTable::widestCell(std::size_t column) const
{
    return text(m_widest[column]);
}

tools::ToolOutcome compressTable(const WorkbookTable& table, std::int64_t originalSize, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = originalSize;
    if (table.rowCount() == 0)
        return outcome;
    xlsx::TextWorkbookWriter writer;
    std::vector<std::string_view> texts(table.columnCount());
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (row % 4096 == 0) {
            context.progress->throwIfCancelled();
            context.progress->report(static_cast<std::int64_t>(row), static_cast<std::int64_t>(table.rowCount()));
        }
        for (std::size_t column = 0; column < texts.size(); ++column)
            texts[column] = table.cell(row, column);
        writer.appendRow(texts);
    }
    const std::vector<std::byte> bytes = writer.encode({.level = 1, .stop = context.progress});
    context.progress->report(static_cast<std::int64_t>(table.rowCount()), static_cast<std::int64_t>(table.rowCount()));
    outcome.resultData = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    outcome.resultSize = static_cast<std::int64_t>(bytes.size());
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    context.log("Compress Size" + formatKilobytes(outcome.resultSize));
    return outcome;
}

tools::ToolOutcome compressWorkbook(const fs::path& picked, const tools::JobContext& context)
{
    const std::int64_t originalSize = fileLength(picked);
    std::shared_ptr<const WorkbookTable> table;
    try {
        table = WorkbookTable::read(picked, *context.progress);
    } catch (const Error& error) {
        if (error.kind() == ErrorKind::Cancelled)
            throw;
        throw tools::StepError(kProcessingFailed, error);
    }
    return compressTable(*table, originalSize, context);
}

std::string downloadFileName(std::int64_t nowMilliseconds)
{
    return "Compressed_" + std::to_string(nowMilliseconds) + ".xlsx";
}

} // namespace compactra::excel
