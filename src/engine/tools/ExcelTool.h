#pragma once

#include "tools/SheetTable.h"
#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compactra {
class ProgressSink;
}

// The Excel tool: the first sheet of a workbook as trimmed texts, multi-line cells
// spread over rows, rows without text left out, written again as a workbook of
// text cells only.
namespace compactra::excel {

inline constexpr std::string_view kPickFailed = "Pick Error: ";
inline constexpr std::string_view kProcessingFailed = "Excel Processing Error: ";
inline constexpr std::string_view kCompressionFailed = "Compression Error: ";
inline constexpr std::string_view kDownloadFailed = "Download Error: ";
inline constexpr std::string_view kNoDownloads = "Download Error: Downloads folder not found";

// The first sheet's rows as the preview shows them and the new workbook holds them.
// Only the non-empty pieces are kept, each with its column, so padding and empty
// cells cost nothing.
class WorkbookTable final : public SheetTable {
public:
    // Throws Error: the workbook reader's failures, and a workbook without sheets.
    // Reading and the table count against one budget of `memoryLimit` bytes, which
    // the table keeps for building the new workbook from it. With `faces`, the
    // columns' widths are measured in them.
    static std::shared_ptr<WorkbookTable> read(const std::filesystem::path& path, ProgressSink& progress,
                                               std::uint64_t memoryLimit = MemoryBudget::kPerInput,
                                               std::shared_ptr<const CellFaces> faces = nullptr);

    std::size_t rowCount() const override { return m_rows.size(); }
    std::size_t columnCount() const override { return m_columnCount; }
    std::string_view cell(std::size_t row, std::size_t column) const override;
    ColumnWidths::Widest widest(std::size_t column) const override { return m_widths.widest(column); }

    // Texts held for the table's non-empty cells: a shared text once, however many
    // cells show it, every other text once per cell.
    std::size_t storedTextCount() const { return m_stored.size(); }

    // The budget of the input the table was read from, which building from it shares.
    MemoryBudget* memory() const { return m_budget.get(); }

    // Calls `visit(column, number, text)` for each non-empty cell of the row; `number`
    // is below storedTextCount(), and cells that show one stored text share it.
    template<typename Visit>
    void forEachPiece(std::size_t row, Visit&& visit) const
    {
        for (std::uint64_t i = m_rows[row].begin; i < m_rows[row].end; ++i)
            visit(m_pieces[i].column, m_pieces[i].text, text(m_pieces[i].text));
    }

private:
    struct Stored {
        std::uint64_t offset;
        std::uint32_t length;
    };
    struct Piece {
        std::uint32_t text; // into m_stored
        std::uint32_t column;
    };
    struct Row {
        std::uint64_t begin; // into m_pieces
        std::uint64_t end;
    };
    friend class TableBuilder;

    static constexpr std::uint32_t kNoText = UINT32_MAX;

    std::string_view text(std::uint32_t number) const
    {
        return number == kNoText ? std::string_view() : std::string_view(m_text).substr(m_stored[number].offset, m_stored[number].length);
    }

    // The input's budget, and the table's share of it.
    std::shared_ptr<MemoryBudget> m_budget;
    MemoryBudget::Hold m_memory;

    std::string m_text;
    std::vector<Stored> m_stored;
    std::vector<Piece> m_pieces;
    std::vector<Row> m_rows;
    std::size_t m_columnCount = 0;
    ColumnWidths m_widths;
};

// The new workbook of the table's texts; nothing is offered for a table without rows.
// The bytes are kept in memory for saving, and the result is offered whatever its size.
// Building counts against the budget the table was read under. Throws Error
// (LimitExceeded) for a table the writer refuses up front (too large a sheet) and
// for a text longer than a cell may hold, naming its cell.
tools::ToolOutcome compressTable(const WorkbookTable& table, std::int64_t originalSize, const tools::JobContext& context);

// Reading and compressing at once, for a picked file; a failed reading is a
// StepError with the processing banner's prefix.
tools::ToolOutcome compressWorkbook(const std::filesystem::path& picked, const tools::JobContext& context);

// "Compressed_" + milliseconds + ".xlsx".
std::string downloadFileName(std::int64_t nowMilliseconds);

} // namespace compactra::excel
