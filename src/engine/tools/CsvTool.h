#pragma once

#include "common/Files.h"
#include "tools/SheetTable.h"
#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The CSV tool: trims cells, drops empty rows and the empty columns at the right end.
// Its CSV knows no quoting: every comma separates cells, quotes are ordinary text.
namespace compactra::csv {

inline constexpr std::string_view kPickFailed = "CSV Pick Error: ";
inline constexpr std::string_view kProcessingFailed = "CSV Processing Error: ";
inline constexpr std::string_view kCompressionFailed = "Compression Error: ";
inline constexpr std::string_view kNothingCompressed = "Please compress first";
inline constexpr std::string_view kSaveFailed = "Save Error: ";
inline constexpr std::string_view kNoDownloads = "Save Error: Downloads folder not found";

// The non-blank lines of a CSV file as a table of trimmed cells. It keeps the
// file's text and, per row, where its line lies; cells are split out on demand,
// so a large file costs little more than its own size.
class CsvTable final : public SheetTable {
public:
    // Throws Error for text that is not UTF-8.
    static std::shared_ptr<const CsvTable> fromText(std::string_view text);
    static std::shared_ptr<const CsvTable> read(const std::filesystem::path& path);

    std::size_t rowCount() const override { return m_lines.size(); }
    std::size_t columnCount() const override { return m_columnCount; }
    std::string_view cell(std::size_t row, std::size_t column) const override;
    std::vector<std::string_view> widthCandidates(std::size_t column) const override;

    // The row's trimmed cells, without padding.
    void splitRow(std::size_t row, std::vector<std::string_view>& cells) const;
    // True when every cell of the row is empty after trimming.
    bool rowIsEmpty(std::size_t row) const { return m_lines[row].empty; }
    // Bytes of the file's text, an upper bound of the compacted output.
    std::size_t textSize() const { return m_text.size() - m_start; }
    // The largest index of a non-empty cell over all rows; 0 when there is none.
    std::size_t lastColumnInUse() const { return m_lastColumnInUse; }

private:
    struct Line {
        std::uint64_t offset;
        std::uint32_t length;
        std::uint32_t cells : 31;
        std::uint32_t empty : 1;
    };

    explicit CsvTable(ByteBuffer text)
        : m_text(std::move(text))
    {
    }
    static std::shared_ptr<const CsvTable> fromBuffer(ByteBuffer text);
    std::string_view line(std::size_t row) const { return {m_text.data() + m_lines[row].offset, m_lines[row].length}; }

    ByteBuffer m_text;
    std::size_t m_start = 0; // after a byte-order mark
    std::vector<Line> m_lines;
    std::size_t m_columnCount = 0;
    std::size_t m_lastColumnInUse = 0;
    std::vector<WidthCandidateSet<std::string_view>> m_widest;
};

// Rows with at least one non-empty cell, cut after the last column in use,
// joined with "," and "\n" without a final line end.
std::string compact(const CsvTable& table);

// The compress step on a table already read: the compacted text, held in memory and
// offered for saving; nothing is offered for a table without rows.
tools::ToolOutcome compressTable(const CsvTable& table, std::int64_t originalSize);

// The pick's reading and the compress step at once, for a picked file; a failure
// to read the table is a StepError with the processing banner's prefix.
tools::ToolOutcome compressCsv(const std::filesystem::path& picked, const tools::JobContext& context);

// "Compressed_" + milliseconds + ".csv".
std::string saveFileName(std::int64_t nowMilliseconds);

} // namespace compactra::csv
