#pragma once

#include "common/ByteSource.h"
#include "common/ProgressSink.h"
#include "tools/SheetTable.h"
#include "tools/Tool.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

class LineScanner;

// How a table reads its source; tests use tiny values to put every boundary in play.
struct CsvReading {
    std::size_t pieceSize = std::size_t{1} << 20; // bytes read at a time
    std::size_t rowsPerMark = 64;                 // rows between two remembered line offsets
    std::shared_ptr<const CellFaces> faces;       // for the columns' widths; none measures none
};

// The non-blank lines of a CSV file as a table of trimmed cells. The table does not
// hold the file: it reads it in pieces, remembering where every 64th row starts, the
// widest cells of each column and the counts, and finds a row again by reading from
// the mark before it. So a file of any size costs a few MiB, and a table can be shown
// while the rest of its file is still read (`readPiece` on one thread, `bringRow` on a
// second, `cellAtHand` and the counts on the interface thread, which never waits for a
// reading).
class CsvTable final : public SheetTable {
public:
    // Opens the file and reads its byte-order mark; no rows are read yet. Throws Error(Io).
    static std::shared_ptr<CsvTable> open(const std::filesystem::path& path, CsvReading reading = {});
    // The whole file or text, read; throws Error for text that is not UTF-8.
    static std::shared_ptr<CsvTable> read(const std::filesystem::path& path, ProgressSink& progress = ProgressSink::none());
    static std::shared_ptr<CsvTable> fromText(std::string_view text, CsvReading reading = {});
    ~CsvTable() override;

    // Reads the next piece of the source into the table. Throws Error for text that is
    // not UTF-8, for a line longer than 2 GiB, and for a file whose length changed
    // since it was opened. False once the whole source is read.
    bool readPiece();
    // Reads the rest, reporting bytes read against the source's length.
    void readRest(ProgressSink& progress);
    // True once the whole source is read; the counts below are final then.
    bool complete() const override { return m_complete.load(std::memory_order_acquire); }

    std::size_t rowCount() const override { return m_rows.load(std::memory_order_acquire); }
    std::size_t columnCount() const override { return m_columns.load(std::memory_order_acquire); }
    // Valid until the next call of `cell` on this table. Throws Error(Io) when the
    // file no longer holds the rows it held when they were read.
    std::string_view cell(std::size_t row, std::size_t column) const override;
    std::optional<std::string> cellAtHand(std::size_t row, std::size_t column) const override;
    // Throws Error(Io) as `cell` does.
    void bringRow(std::size_t row) const override;
    ColumnWidths::Widest widest(std::size_t column) const override;

    // The largest index of a non-empty cell over all rows; 0 when there is none.
    std::size_t lastColumnInUse() const;
    const ByteSource& source() const { return *m_source; }
    // Where the text starts, after a byte-order mark.
    std::uint64_t textStart() const { return m_start; }
    CsvReading reading() const { return m_reading; }

private:
    // The rows from one mark to the next, read back from the source.
    struct RowBlock {
        std::size_t index = 0;
        std::string bytes;
        std::vector<std::string_view> rows;
    };
    struct KeptBlock {
        std::shared_ptr<const RowBlock> block;
        std::uint64_t lastUse = 0;
    };
    static constexpr std::size_t kKeptBlocks = 16;

    // What one piece of the source adds, gathered outside the lock and added under it.
    struct Piece {
        std::vector<std::uint64_t> marks;
        ColumnWidths widths;
        std::size_t rows = 0;
        std::size_t columns = 0;
        std::size_t lastColumnInUse = 0;
    };

    CsvTable(std::unique_ptr<ByteSource> source, CsvReading reading);
    void gather(Piece& piece, std::string_view line, std::uint64_t offset) const;
    // The block in memory that holds `row`, or null; with m_blocksMutex held.
    const RowBlock* keptBlock(std::size_t row) const;
    // Reads the block from the source, holding no lock while it reads.
    std::shared_ptr<const RowBlock> readBlock(std::size_t index) const;

    const std::unique_ptr<ByteSource> m_source;
    const CsvReading m_reading;
    std::uint64_t m_start = 0;
    std::unique_ptr<LineScanner> m_reader; // used by the reading thread only

    mutable std::mutex m_mutex; // guards what the reading thread adds below
    std::vector<std::uint64_t> m_marks; // the line offset of every rowsPerMark-th row
    std::uint64_t m_readEnd = 0;        // offset after the last row read
    ColumnWidths m_widths;
    std::size_t m_lastColumnInUse = 0;
    std::atomic<std::size_t> m_rows = 0;
    std::atomic<std::size_t> m_columns = 0;
    std::atomic<bool> m_complete = false;

    mutable std::mutex m_blocksMutex;
    mutable std::vector<KeptBlock> m_blocks; // the few blocks read back last
    mutable std::uint64_t m_uses = 0;
    mutable std::string m_lastCell; // what `cell` returned last
};

// Rows with at least one non-empty cell, cut after the last column in use, joined
// with "," and "\n" without a final line end, handed to `sink` in blocks as they are
// made from a second read of the table's source. The table must be complete.
void compactTo(const CsvTable& table, const std::function<void(std::string_view)>& sink,
               ProgressSink& progress = ProgressSink::none());
// The same, as one text.
std::string compact(const CsvTable& table);

// The same compaction straight from a source, for a caller that shows no table: one
// reading of it when the first row that uses a column uses the last one in use, as in
// most files, otherwise `restart` (the output so far is void) and a second reading.
// Failures of reading are StepErrors with the processing banner's prefix. False when
// the text has no row at all (blank lines only), whose output is then empty.
bool compactSource(const ByteSource& source, const std::function<void(std::string_view)>& sink,
                   const std::function<void()>& restart, ProgressSink& progress = ProgressSink::none(),
                   std::size_t pieceSize = std::size_t{1} << 20);

// The compress step on a complete table: the compacted text written into the
// temporary folder and offered for saving; nothing is offered for a table without rows.
tools::ToolOutcome compressTable(const CsvTable& table, std::int64_t originalSize, const tools::JobContext& context);

// The pick's reading and the compress step at once, for a picked file, in one pass
// when it can (see compactSource); a failure to read the file is a StepError with the
// processing banner's prefix.
tools::ToolOutcome compressCsv(const std::filesystem::path& picked, const tools::JobContext& context);

// "Compressed_" + milliseconds + ".csv".
std::string saveFileName(std::int64_t nowMilliseconds);

} // namespace compactra::csv
