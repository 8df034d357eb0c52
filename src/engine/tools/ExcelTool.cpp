/*
 * Reads the first sheet of a workbook into a WorkbookTable and writes that table back out as a
 * new, compacted workbook. `WorkbookTable::read` opens the workbook against a memory budget and
 * streams sheet 0's rows through `TableBuilder::add`. `finish` then fixes the column count and
 * puts the rows back in row order, and only after that are the column widths measured.
 * `compressTable` walks the finished rows and hands each stored text to a `TextWorkbookWriter`
 * once, then encodes the workbook. `compressWorkbook` joins the two steps and wraps every failure
 * except cancellation in a StepError.
 */
#include "tools/ExcelTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "common/SizeText.h"
#include "common/Trimming.h"
#include "xlsx/CellReference.h"
#include "xlsx/TextWorkbookWriter.h"
#include "xlsx/Workbook.h"
#include "zip/ZipWriter.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

namespace compactra::excel {

namespace fs = std::filesystem;

// Turns the reader's rows into the table: rows without text dropped, each cell split
// at line feeds into as many rows as its most-lined cell has lines, pieces trimmed.
// A shared text is split and stored once, however many cells show it.
class TableBuilder {
public:
    // The builder's hold draws on the table's budget, so its scratch buffers count against the
    // input's limit until the builder is destroyed.
    explicit TableBuilder(WorkbookTable& table)
        : m_table(table)
        , m_memory(table.m_budget.get())
    {
    }

    void add(std::uint32_t rowNumber, std::span<const xlsx::CellEntry> cells)
    {
        // A row with no cells is dropped before it can widen the column count.
        if (cells.empty())
            return;
        // The last cell is taken as the row's highest column, so a last column of 4 makes at least
        // 5 slots.
        m_slots = std::max<std::size_t>(m_slots, cells.back().column + std::size_t{1});

        // Each cell's trimmed pieces: shared ones from the table, others from the row.
        m_cellPieces.clear();
        // Row pieces live only for this row, while shared pieces persist across the whole sheet.
        m_rowPieces.clear();
        grow(m_cellPieces, cells.size());
        bool hasText = false;
        for (const xlsx::CellEntry& cell : cells) {
            Span span;
            if (cell.sharedIndex) {
                span = sharedPieces(*cell.sharedIndex, cell.text);
                hasText = hasText || span.hasText;
            } else {
                // The span starts where this cell's pieces will be appended; `count` is filled in
                // once the split is done.
                span = {m_rowPieces.size(), 0, false, false};
                splitInto(cell.text, m_rowPieces);
                // For example, "a\n b " splits into the pieces "a" and "b", which gives a count of
                // 2.
                span.count = m_rowPieces.size() - span.first;
                for (std::size_t i = span.first; i < m_rowPieces.size(); ++i)
                    hasText = hasText || m_rowPieces[i].length > 0;
            }
            m_cellPieces.push_back(span);
        }
        // A row whose pieces all trim to nothing is not kept; any shared texts it used stay
        // stored.
        if (!hasText)
            return;

        // The row's own texts go into the table only now that the row is kept.
        for (Cut& piece : m_rowPieces)
            if (piece.length > 0)
                piece.text = store(piece.source);
        // The row becomes as many table rows as its cell with the most lines has; for cells with 1
        // and 3 lines it becomes 3.
        std::size_t lines = 1;
        for (const Span& span : m_cellPieces)
            lines = std::max(lines, span.count);
        // A single backwards step is enough for `finish` to re-sort every group.
        if (rowNumber < m_lastRowNumber)
            m_ordered = false;
        m_lastRowNumber = rowNumber;
        grow(m_groups, 1);
        // The group records where this sheet row's lines begin in the table, so a re-sort can move
        // them together.
        m_groups.push_back({rowNumber, m_table.m_rows.size(), lines});
        growTable(m_table.m_rows, lines);
        for (std::size_t line = 0; line < lines; ++line) {
            WorkbookTable::Row row{m_table.m_pieces.size(), 0};
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const Span& span = m_cellPieces[i];
                // A cell with fewer lines leaves the later lines empty in its column.
                if (line >= span.count)
                    continue;
                const Cut& piece = (span.shared ? m_sharedPieces : m_rowPieces)[span.first + line];
                // Empty pieces are never added, so `cell` returns an empty view for them.
                if (piece.length > 0)
                    addPiece({piece.text, cells[i].column});
            }
            row.end = m_table.m_pieces.size();
            m_table.m_rows.push_back(row);
        }
    }

    void finish()
    {
        // A table with no kept rows reports zero columns, even when some cells were seen.
        m_table.m_columnCount = m_table.m_rows.empty() ? 0 : m_slots;
        if (m_ordered)
            return;
        // Rows written out of order: put them in row order, keeping each group's lines together.
        std::stable_sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.rowNumber < b.rowNumber; });
        // A fresh vector is filled in group order; `stable_sort` keeps groups with equal row
        // numbers in their reading order.
        std::vector<WorkbookTable::Row> rows;
        growTable(rows, m_table.m_rows.size());
        for (const Group& group : m_groups)
            rows.insert(rows.end(), m_table.m_rows.begin() + static_cast<std::ptrdiff_t>(group.firstRow),
                        m_table.m_rows.begin() + static_cast<std::ptrdiff_t>(group.firstRow + group.rows));
        // The old vector's capacity is given back to the budget before it is replaced.
        m_table.m_memory.give(m_table.m_rows.capacity() * sizeof(WorkbookTable::Row));
        m_table.m_rows = std::move(rows);
    }

private:
    // A trimmed piece of a cell's text: a view of the reader's text until it is
    // stored, then the number of its stored text.
    struct Cut {
        // Holds `kNoText` until the piece is stored.
        std::uint32_t text;
        std::uint32_t length;
        std::string_view source;
    };
    struct Span {
        std::size_t first = 0;
        std::size_t count = 0;
        bool shared = false;
        bool hasText = false;
    };
    struct Group {
        std::uint32_t rowNumber;
        std::size_t firstRow;
        std::size_t rows;
    };

    static constexpr const char* kWhat = "The workbook's table";

    // The builder's own buffers and the table's count against the input's budget.
    template<typename Buffer>
    void grow(Buffer& buffer, std::size_t more)
    {
        growWithin(m_memory, buffer, more, kWhat);
    }
    template<typename Buffer>
    void growTable(Buffer& buffer, std::size_t more)
    {
        growWithin(m_table.m_memory, buffer, more, kWhat);
    }

    void splitInto(std::string_view text, std::vector<Cut>& pieces)
    {
        for (;;) {
            const std::size_t feed = text.find('\n');
            const std::string_view piece = trimWhitespace(text.substr(0, feed));
            // Lengths are kept in 32 bits, so a longer piece cannot be represented.
            if (piece.size() > std::numeric_limits<std::uint32_t>::max())
                throw Error(ErrorKind::LimitExceeded, "A cell of the workbook is longer than 4 GiB");
            grow(pieces, 1);
            pieces.push_back({WorkbookTable::kNoText, static_cast<std::uint32_t>(piece.size()), piece});
            if (feed == std::string_view::npos)
                return;
            // A trailing line feed yields a final empty piece: "a\n" gives "a" and "".
            text.remove_prefix(feed + 1);
        }
    }

    Span sharedPieces(std::uint32_t index, std::string_view text)
    {
        // A shared text seen before reuses its span, so it is split and stored only once.
        if (const auto found = m_shared.find(index); found != m_shared.end())
            return found->second;
        Span span{m_sharedPieces.size(), 0, true, false};
        splitInto(text, m_sharedPieces);
        span.count = m_sharedPieces.size() - span.first;
        for (std::size_t i = span.first; i < m_sharedPieces.size(); ++i) {
            Cut& piece = m_sharedPieces[i];
            if (piece.length > 0) {
                span.hasText = true;
                piece.text = store(piece.source);
            }
            // After storing, only the stored number is read, so the view is cleared.
            piece.source = {};
        }
        // A node of the map: its key, its span and the hash table's pointers.
        m_memory.add(sizeof(std::uint32_t) + sizeof(Span) + 4 * sizeof(void*), kWhat);
        m_shared.emplace(index, span);
        return span;
    }

    std::uint32_t store(std::string_view text)
    {
        // `kNoText` marks "not stored", so every stored index has to stay below it.
        if (m_table.m_stored.size() >= WorkbookTable::kNoText)
            throw Error(ErrorKind::LimitExceeded, "The workbook holds more texts than can be shown");
        growTable(m_table.m_stored, 1);
        growTable(m_table.m_text, text.size());
        // Each stored entry is an offset and a length into the one text buffer `m_text`.
        m_table.m_stored.push_back({m_table.m_text.size(), static_cast<std::uint32_t>(text.size())});
        m_table.m_text.append(text);
        return static_cast<std::uint32_t>(m_table.m_stored.size() - 1);
    }

    void addPiece(const WorkbookTable::Piece& piece)
    {
        growTable(m_table.m_pieces, 1);
        m_table.m_pieces.push_back(piece);
    }

    WorkbookTable& m_table;
    MemoryBudget::Hold m_memory; // the builder's buffers, given back when it ends
    std::size_t m_slots = 0;
    std::uint32_t m_lastRowNumber = 0;
    bool m_ordered = true;
    std::vector<Group> m_groups;
    std::vector<Span> m_cellPieces;
    std::vector<Cut> m_rowPieces;
    std::vector<Cut> m_sharedPieces;
    std::unordered_map<std::uint32_t, Span> m_shared;
};

std::shared_ptr<WorkbookTable> WorkbookTable::read(const fs::path& path, ProgressSink& progress, std::uint64_t memoryLimit,
                                                   std::shared_ptr<const CellFaces> faces)
{
    auto budget = std::make_shared<MemoryBudget>(memoryLimit);
    const xlsx::Workbook workbook = xlsx::Workbook::open(path, progress, budget);
    if (workbook.sheets().empty())
        throw Error(ErrorKind::Malformed, "The workbook has no sheets");
    auto table = std::make_shared<WorkbookTable>();
    // The table keeps the budget alive, because its own hold and the holds given out by `memory()`
    // point into it.
    table->m_budget = budget;
    table->m_memory = MemoryBudget::Hold(budget.get());
    {
        // The scope ends the builder before the widths are measured, which returns its scratch
        // memory to the budget.
        TableBuilder builder(*table);
        workbook.readSheet(0, [&](std::uint32_t rowNumber, std::span<const xlsx::CellEntry> cells) { builder.add(rowNumber, cells); },
                           progress);
        builder.finish();
    }
    if (faces) {
        // Measured once the rows are in order, which decides the first.
        table->m_widths = ColumnWidths(std::move(faces));
        // Each piece is offered to the widths with its row, and only now that the rows are in
        // their final order.
        for (std::size_t row = 0; row < table->rowCount(); ++row)
            table->forEachPiece(row, [&](std::size_t column, std::uint32_t, std::string_view text) {
                table->m_widths.offer(row, column, text);
            });
    }
    return table;
}

std::string_view WorkbookTable::cell(std::size_t row, std::size_t column) const
{
    const Row& span = m_rows[row];
    const auto begin = m_pieces.begin() + static_cast<std::ptrdiff_t>(span.begin);
    const auto end = m_pieces.begin() + static_cast<std::ptrdiff_t>(span.end);
    // The binary search requires each row's pieces to be ordered by column; `add` appends them in
    // the order of the reader's cells.
    const auto found = std::lower_bound(begin, end, column, [](const Piece& piece, std::size_t c) { return piece.column < c; });
    return found != end && found->column == column ? text(found->text) : std::string_view();
}

tools::ToolOutcome compressTable(const WorkbookTable& table, std::int64_t originalSize, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = originalSize;
    // A table without rows gives an outcome with only the original size, so no result is offered.
    if (table.rowCount() == 0)
        return outcome;
    xlsx::TextWorkbookWriter writer(table.rowCount(), table.columnCount(), table.memory());
    // Cells that show one stored text share its index: each text is looked up once.
    constexpr std::uint32_t kUnknown = UINT32_MAX;
    // Without a budget, an empty hold is used and the index table is not counted.
    const MemoryBudget::Hold indexMemory = table.memory() ? table.memory()->take(table.storedTextCount() * sizeof(std::uint32_t), "The new workbook's text table")
                                                          : MemoryBudget::Hold();
    std::vector<std::uint32_t> indexOfStored(table.storedTextCount(), kUnknown);
    // Every blank cell of every row shares this one text index.
    const std::uint32_t empty = writer.text({});
    std::vector<std::uint32_t> texts(table.columnCount());
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        // Every 4096 rows, including row 0, the loop checks for cancellation and reports progress
        // in rows.
        if (row % 4096 == 0) {
            context.progress->throwIfCancelled();
            context.progress->report(static_cast<std::int64_t>(row), static_cast<std::int64_t>(table.rowCount()));
        }
        std::fill(texts.begin(), texts.end(), empty);
        table.forEachPiece(row, [&](std::size_t column, std::uint32_t stored, std::string_view text) {
            std::uint32_t& index = indexOfStored[stored];
            // The length limit is checked only the first time a stored text is met; later cells
            // reuse the index without checking again.
            if (index == kUnknown && !xlsx::fitsInCell(text))
                throw Error(ErrorKind::LimitExceeded, "Cell " + xlsx::columnLabel(column) + std::to_string(row + 1)
                                                          + " of the new workbook would hold more than the 32,767 characters"
                                                            " that spreadsheet programs take in a cell");
            if (index == kUnknown)
                index = writer.text(text);
            texts[column] = index;
        });
        writer.appendRow(texts);
    }
    // Compression level 1 is used, and `stop` lets the encoding be cancelled through the same
    // progress sink.
    const std::vector<std::byte> bytes = writer.encode({.level = 1, .stop = context.progress});
    context.progress->report(static_cast<std::int64_t>(table.rowCount()), static_cast<std::int64_t>(table.rowCount()));
    outcome.resultData = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    outcome.resultSize = static_cast<std::int64_t>(bytes.size());
    // The saved percentage is derived from the original file's length and the encoded length.
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    context.log("Compress Size" + formatKilobytes(outcome.resultSize));
    return outcome;
}

tools::ToolOutcome compressWorkbook(const fs::path& picked, const tools::JobContext& context)
{
    const std::int64_t originalSize = fileLength(picked);
    std::shared_ptr<const WorkbookTable> table;
    try {
        table = WorkbookTable::read(picked, *context.progress, context.memoryPerInput);
    } catch (const Error& error) {
        // A cancellation propagates unchanged, so it is not reported as a processing failure.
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
