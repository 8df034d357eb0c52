#pragma once

#include "common/MemoryBudget.h"
#include "xlsx/CellReference.h"
#include "zip/ZipWriter.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>


// A new workbook of one sheet, "Sheet1", whose cells are all texts. The sheet's XML
// is written as the rows come, straight into the buffer that the archive writer
// compresses, and each distinct text is kept once for the shared-string table.
namespace compactra::xlsx {

// Spreadsheet programs refuse a cell of more characters (UTF-16 units) than this.
inline constexpr std::size_t kMaxCellCharacters = 32767;

// The fewest bytes of sheet XML that `rows` rows of `columns` text cells take: the
// row elements and, per cell, its element with its reference and a one-digit index.
std::uint64_t leastSheetBytes(std::uint64_t rows, std::uint64_t columns);

// Whether `text` (valid UTF-8) fits in one cell.
bool fitsInCell(std::string_view text);

class TextWorkbookWriter {
public:
    // For a sheet of `rows` rows of `columns` cells, refused up front when that is
    // past the format's limits or when its least sheet XML takes more than a third
    // of `memory`: the sheet is held whole, deflated into a buffer of its own size,
    // and the table it is written from is held beside both. The sheet's buffer is
    // sized ahead. Everything the writer holds counts against `memory`, if given.
    explicit TextWorkbookWriter(std::size_t rows = 0, std::size_t columns = 0, MemoryBudget* memory = nullptr);

    // The texts as the next row's text cells from column A on, empty texts included.
    // Throws Error(LimitExceeded) past the format's rows or columns, for a text
    // that does not fit in a cell, or when the sheet would grow beyond what we hold
    // in memory.
    void appendRow(std::span<const std::string_view> texts);

    // The same with texts given by the index that text() returned for them, so that a
    // caller whose cells share texts looks each one up once.
    std::uint32_t text(std::string_view text);
    void appendRow(std::span<const std::uint32_t> texts);

    // The XLSX package, every part DEFLATE level 1. The writer is spent afterwards.
    std::vector<std::byte> encode(const zip::WriteOptions& options);

private:
    const std::string& columnLetters(std::size_t column);

    MemoryBudget::Hold m_memory;
    // Room kept from the start for the parts' compressed copies, so that a sheet
    // too large to compress is refused before it is written.
    MemoryBudget::Hold m_compressionRoom;
    std::vector<std::byte> m_sheet;
    std::size_t m_rows = 0;
    std::vector<std::string> m_letters;

    // Distinct texts in order of first use, and an open-addressing index over them.
    std::string m_texts;
    std::vector<std::uint64_t> m_textEnds;
    std::vector<std::uint32_t> m_slots; // index + 1, 0 for a free slot
};

} // namespace compactra::xlsx
