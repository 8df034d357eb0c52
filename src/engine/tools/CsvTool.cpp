#include "tools/CsvTool.h"

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "common/TextLines.h"
#include "common/Trimming.h"
#include "common/Utf8.h"
#include "tools/ReadBack.h"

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

[[noreturn]] void throwChanged(std::uint64_t measured, std::uint64_t read)
{
    throw Error(ErrorKind::Io, "The file changed while it was read (" + std::to_string(measured) + " bytes measured, "
                                   + std::to_string(read) + " read)");
}

constexpr std::size_t kLongestLine = std::numeric_limits<std::uint32_t>::max() / 2;

// Where the text of `source` starts, after a byte-order mark.
std::uint64_t textStartOf(const ByteSource& source)
{
    char head[3];
    if (source.readAt(0, head) == kByteOrderMark.size() && std::string_view(head, 3) == kByteOrderMark)
        return kByteOrderMark.size();
    return 0;
}

// Turns lines into compacted rows: trimmed cells up to the last column in use, rows
// without a non-empty cell left out, rows joined by "\n". The last column is either
// known, or learned from the first row that uses one, which is right for the usual
// file whose first row is its widest; a later row that uses a column past it stops
// the compaction, and the caller starts again knowing the real last column.
class RowCompactor {
public:
    explicit RowCompactor(std::optional<std::size_t> lastColumn)
        : m_lastColumn(lastColumn)
    {
    }

    // Appends the row of `line` to `out`; false, with `out` holding a part of the row,
    // when it has a non-empty cell past a learned last column.
    bool add(std::string_view line, std::string& out)
    {
        const std::size_t rowStart = out.size();
        if (m_rowWritten)
            out.push_back('\n');
        const std::size_t last = m_lastColumn.value_or(std::numeric_limits<std::size_t>::max());
        std::size_t usedEnd = 0; // of the last non-empty cell in `out`
        std::size_t lastUsed = 0;
        bool used = false;
        std::size_t index = 0;
        std::size_t start = 0;
        for (;; ++index) {
            const std::size_t comma = line.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            const std::string_view cell = trimWhitespace(line.substr(start, end - start));
            if (!cell.empty()) {
                if (index > last)
                    return false;
                used = true;
                lastUsed = index;
            }
            if (index <= last) {
                if (index > 0)
                    out.push_back(',');
                out.append(cell);
                if (!cell.empty())
                    usedEnd = out.size();
            }
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        // A line with a comma is a row of the table even when all its cells are empty.
        m_anyRow = m_anyRow || used || index > 0;
        if (!used) {
            out.resize(rowStart);
            return true;
        }
        if (!m_lastColumn) {
            out.resize(usedEnd);
            m_lastColumn = lastUsed;
        }
        for (; index < *m_lastColumn; ++index)
            out.push_back(',');
        m_rowWritten = true;
        return true;
    }

    // True once a line that is not blank went by.
    bool anyRow() const { return m_anyRow; }

private:
    std::optional<std::size_t> m_lastColumn;
    bool m_rowWritten = false;
    bool m_anyRow = false;
};

} // namespace

// Reads a source from an offset on in pieces and hands on its lines, each with its
// offset, checking the text as UTF-8 on the way. A line longer than a piece is
// carried over until it ends.
class LineScanner {
public:
    LineScanner(const ByteSource& source, std::uint64_t from, std::size_t pieceSize)
        : m_source(source)
        , m_offset(from)
        , m_read(from)
        , m_pieceSize(pieceSize)
    {
    }

    // Reads one piece and hands every line that ended in it to `visit(line, offset)`;
    // at the end of the source, the last line too. False once the source is read.
    template<typename Visit>
    bool next(Visit&& visit)
    {
        return read() && handOn(visit);
    }

    // The two halves of `next`, for a caller that holds a lock only while lines are
    // handed on, never while the source is read. False once there is nothing to read.
    bool read()
    {
        if (m_done)
            return false;
        const std::size_t kept = m_buffer.size();
        m_buffer.resize(kept + m_pieceSize);
        m_got = m_source.readAt(m_read, std::span(m_buffer.data() + kept, m_pieceSize));
        m_buffer.resize(kept + m_got);
        m_read += m_got;
        return true;
    }
    template<typename Visit>
    bool handOn(Visit&& visit)
    {
        const char* begin = m_buffer.data();
        const char* end = begin + m_buffer.size();
        const char* complete = end;
        if (m_got > 0) {
            // Only whole lines are handed on; CR and LF never occur inside a UTF-8
            // sequence, so the lines are whole characters too.
            complete = lastLineEnd(begin, end);
            if (!complete) {
                if (m_buffer.size() > kLongestLine)
                    throw Error(ErrorKind::LimitExceeded, "A line of the file is longer than 2 GiB");
                return true;
            }
        }
        requireValidUtf8(std::string_view(begin, static_cast<std::size_t>(complete - begin)), m_offset);
        for (const char* p = begin; p < complete;) {
            const char* eol = lineEnd(p, complete);
            visit(std::string_view(p, static_cast<std::size_t>(eol - p)), m_offset + static_cast<std::uint64_t>(p - begin));
            if (eol == complete)
                break;
            p = nextLineStart(eol, complete);
        }
        m_offset += static_cast<std::uint64_t>(complete - begin);
        m_buffer.erase(0, static_cast<std::size_t>(complete - begin));
        m_done = m_got == 0;
        return !m_done;
    }

    // The offset after the last line handed on: the bytes read, once the source is read.
    std::uint64_t position() const { return m_offset; }

private:
    // Just after the buffer's last CR or LF; null when it has none.
    static const char* lastLineEnd(const char* begin, const char* end)
    {
        for (const char* p = end; p > begin; --p)
            if (p[-1] == '\n' || p[-1] == '\r')
                return p;
        return nullptr;
    }

    const ByteSource& m_source;
    std::uint64_t m_offset; // of the buffer's first byte
    std::uint64_t m_read;   // of the next byte to read
    const std::size_t m_pieceSize;
    std::string m_buffer; // the unfinished line, then the piece read
    std::size_t m_got = 0; // bytes of the last piece read
    bool m_done = false;
};


CsvTable::CsvTable(std::unique_ptr<ByteSource> source, CsvReading reading)
    : m_source(std::move(source))
    , m_reading(reading)
{
    m_start = textStartOf(*m_source);
    m_readEnd = m_start;
    m_reader = std::make_unique<LineScanner>(*m_source, m_start, m_reading.pieceSize);
    m_widths = ColumnWidths(m_reading.faces);
}

CsvTable::~CsvTable() = default;

std::shared_ptr<CsvTable> CsvTable::open(const fs::path& path, CsvReading reading)
{
    return std::shared_ptr<CsvTable>(new CsvTable(std::make_unique<FileSource>(path), reading));
}

std::shared_ptr<CsvTable> CsvTable::read(const fs::path& path, ProgressSink& progress)
{
    auto table = open(path);
    table->readRest(progress);
    return table;
}

std::shared_ptr<CsvTable> CsvTable::fromText(std::string_view text, CsvReading reading)
{
    std::shared_ptr<CsvTable> table(new CsvTable(std::make_unique<TextSource>(text), reading));
    table->readRest(ProgressSink::none());
    return table;
}

bool CsvTable::readPiece()
{
    if (complete())
        return false;
    // The rows of a piece are added under the lock, so a reader of the table sees
    // each piece whole and waits at most the few milliseconds they take; the source
    // is read outside it, since a slow disk would keep the window waiting.
    m_reader->read();
    Piece piece{.widths = ColumnWidths(m_reading.faces)};
    const bool more = m_reader->handOn([&](std::string_view line, std::uint64_t offset) { gather(piece, line, offset); });
    std::lock_guard lock(m_mutex);
    m_marks.insert(m_marks.end(), piece.marks.begin(), piece.marks.end());
    m_widths.merge(piece.widths);
    m_lastColumnInUse = std::max(m_lastColumnInUse, piece.lastColumnInUse);
    m_readEnd = m_reader->position();
    if (piece.columns > m_columns.load(std::memory_order_relaxed))
        m_columns.store(piece.columns, std::memory_order_release);
    m_rows.store(m_rows.load(std::memory_order_relaxed) + piece.rows, std::memory_order_release);
    if (!more) {
        if (m_reader->position() != m_source->size())
            throwChanged(m_source->size(), m_reader->position());
        m_reader.reset();
        m_complete.store(true, std::memory_order_release);
    }
    return more;
}

void CsvTable::readRest(ProgressSink& progress)
{
    while (readPiece()) {
        progress.throwIfCancelled();
        progress.report(static_cast<std::int64_t>(m_readEnd), static_cast<std::int64_t>(m_source->size()));
    }
}

void CsvTable::gather(Piece& piece, std::string_view line, std::uint64_t offset) const
{
    if (trimWhitespace(line).empty())
        return;
    // Only the reading thread adds rows, so the count it reads here is current.
    const std::size_t row = m_rows.load(std::memory_order_relaxed) + piece.rows++;
    if (row % m_reading.rowsPerMark == 0)
        piece.marks.push_back(offset);
    std::size_t cells = 0;
    std::optional<std::size_t> lastUsed;
    forEachCell(line, [&](std::size_t column, std::string_view cell) {
        cells = column + 1;
        piece.widths.offer(row, column, cell);
        if (!cell.empty())
            lastUsed = column;
    });
    piece.lastColumnInUse = std::max(piece.lastColumnInUse, lastUsed.value_or(0));
    piece.columns = std::max(piece.columns, cells);
}

std::size_t CsvTable::lastColumnInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_lastColumnInUse;
}

const CsvTable::RowBlock* CsvTable::keptBlock(std::size_t row) const
{
    const std::size_t index = row / m_reading.rowsPerMark;
    const auto kept = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const KeptBlock& k) { return k.block->index == index; });
    // The last block may have been read before the row was.
    if (kept == m_blocks.end() || row % m_reading.rowsPerMark >= kept->block->rows.size())
        return nullptr;
    kept->lastUse = ++m_uses;
    return kept->block.get();
}

std::shared_ptr<const CsvTable::RowBlock> CsvTable::readBlock(std::size_t index) const
{
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::size_t expected = 0;
    {
        // The marks, the end and the count change together under this lock.
        std::lock_guard lock(m_mutex);
        from = m_marks[index];
        to = index + 1 < m_marks.size() ? m_marks[index + 1] : m_readEnd;
        expected = std::min(m_reading.rowsPerMark, rowCount() - index * m_reading.rowsPerMark);
    }
    auto block = std::make_shared<RowBlock>();
    block->index = index;
    block->bytes.resize(static_cast<std::size_t>(to - from));
    const std::size_t got = m_source->readAt(from, block->bytes);
    const char* p = block->bytes.data();
    const char* end = p + got;
    while (p < end && block->rows.size() < expected) {
        const char* eol = lineEnd(p, end);
        const std::string_view line(p, static_cast<std::size_t>(eol - p));
        if (!trimWhitespace(line).empty())
            block->rows.push_back(line);
        if (eol == end)
            break;
        p = nextLineStart(eol, end);
    }
    if (got != block->bytes.size() || block->rows.size() != expected)
        throw Error(ErrorKind::Io, "The file changed while it was shown");
    return block;
}

void CsvTable::bringRow(std::size_t row) const
{
    const std::size_t index = row / m_reading.rowsPerMark;
    {
        std::lock_guard lock(m_blocksMutex);
        if (keptBlock(row))
            return;
    }
    std::shared_ptr<const RowBlock> block = readBlock(index);
    std::lock_guard lock(m_blocksMutex);
    const auto same = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const KeptBlock& k) { return k.block->index == index; });
    if (same != m_blocks.end())
        *same = {std::move(block), ++m_uses};
    else if (m_blocks.size() < kKeptBlocks)
        m_blocks.push_back({std::move(block), ++m_uses});
    else
        *std::min_element(m_blocks.begin(), m_blocks.end(), [](const KeptBlock& a, const KeptBlock& b) {
            return a.lastUse < b.lastUse;
        }) = {std::move(block), ++m_uses};
}

namespace {

std::string_view cellOfLine(std::string_view line, std::size_t column)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < column; ++i) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos)
            return {}; // padding
        start = comma + 1;
    }
    const std::size_t comma = line.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    return trimWhitespace(line.substr(start, end - start));
}

} // namespace

std::optional<std::string> CsvTable::cellAtHand(std::size_t row, std::size_t column) const
{
    std::lock_guard lock(m_blocksMutex);
    const RowBlock* block = keptBlock(row);
    if (!block)
        return std::nullopt;
    return std::string(cellOfLine(block->rows[row % m_reading.rowsPerMark], column));
}

std::string_view CsvTable::cell(std::size_t row, std::size_t column) const
{
    // Another thread may push the block out again before it is looked at.
    for (;;) {
        bringRow(row);
        if (std::optional<std::string> text = cellAtHand(row, column)) {
            m_lastCell = std::move(*text);
            return m_lastCell;
        }
    }
}

ColumnWidths::Widest CsvTable::widest(std::size_t column) const
{
    std::lock_guard lock(m_mutex);
    return m_widths.widest(column);
}

void compactTo(const CsvTable& table, const std::function<void(std::string_view)>& sink, ProgressSink& progress)
{
    const std::size_t block = table.reading().pieceSize;
    LineScanner scanner(table.source(), table.textStart(), block);
    RowCompactor rows(table.lastColumnInUse());
    std::string out;
    while (scanner.next([&](std::string_view line, std::uint64_t) { rows.add(line, out); })) {
        progress.throwIfCancelled();
        progress.report(static_cast<std::int64_t>(scanner.position()), static_cast<std::int64_t>(table.source().size()));
        if (out.size() >= block) {
            sink(out);
            out.clear();
        }
    }
    if (scanner.position() != table.source().size())
        throwChanged(table.source().size(), scanner.position());
    sink(out);
}

bool compactSource(const ByteSource& source, const std::function<void(std::string_view)>& sink,
                   const std::function<void()>& restart, ProgressSink& progress, std::size_t pieceSize)
{
    const std::uint64_t start = textStartOf(source);
    // Reading failures are the file's, not the writing's.
    const auto reading = [](auto&& step) {
        try {
            return step();
        } catch (const Error& error) {
            if (error.kind() == ErrorKind::Cancelled)
                throw;
            throw tools::StepError(kProcessingFailed, error);
        }
    };
    const auto readAll = [&](auto&& visit, auto&& afterPiece) {
        LineScanner scanner(source, start, pieceSize);
        while (reading([&] { return scanner.next(visit); })) {
            progress.throwIfCancelled();
            progress.report(static_cast<std::int64_t>(scanner.position()), static_cast<std::int64_t>(source.size()));
            afterPiece();
        }
        if (scanner.position() != source.size())
            reading([&] { throwChanged(source.size(), scanner.position()); });
    };
    std::string out;
    const auto passOn = [&] {
        if (out.size() >= pieceSize) {
            sink(out);
            out.clear();
        }
    };

    RowCompactor rows(std::nullopt);
    bool learnedTooFew = false;
    std::size_t lastColumn = 0;
    readAll(
        [&](std::string_view line, std::uint64_t) {
            if (!learnedTooFew && rows.add(line, out))
                return;
            if (!learnedTooFew) {
                learnedTooFew = true;
                out.clear();
            }
            // From here on only the last column in use is looked for.
            forEachCell(line, [&](std::size_t column, std::string_view cell) {
                if (!cell.empty())
                    lastColumn = std::max(lastColumn, column);
            });
        },
        [&] {
            if (!learnedTooFew)
                passOn();
        });
    if (!learnedTooFew) {
        sink(out);
        return rows.anyRow();
    }

    restart();
    RowCompactor known(lastColumn);
    readAll([&](std::string_view line, std::uint64_t) { known.add(line, out); }, passOn);
    sink(out);
    return true;
}

std::string compact(const CsvTable& table)
{
    std::string out;
    compactTo(table, [&](std::string_view text) { out.append(text); });
    return out;
}

tools::ToolOutcome compressTable(const CsvTable& table, std::int64_t originalSize, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = originalSize;
    if (table.rowCount() == 0)
        return outcome;
    // Kept in the temporary folder rather than in memory: the result of a large file
    // is as large as the file.
    const fs::path output = context.temporaryFolder / saveFileName(context.nowMilliseconds);
    AtomicFile file(output);
    std::int64_t written = 0;
    std::uint32_t crc = 0; // of what was written, for the read-back
    compactTo(
        table,
        [&](std::string_view text) {
            const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
            file.write(bytes);
            written += static_cast<std::int64_t>(text.size());
            crc = tools::crc32Of(bytes, crc);
        },
        *context.progress);
    file.commit();
    outcome.resultFile = output;
    outcome.resultSize = written;
    outcome.resultCrc = crc;
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

tools::ToolOutcome compressCsv(const fs::path& picked, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    std::unique_ptr<FileSource> source;
    try {
        source = std::make_unique<FileSource>(picked);
    } catch (const Error& error) {
        throw tools::StepError(kProcessingFailed, error);
    }
    // No table is shown here, so the file is compacted as it is read, without the
    // table's marks and widths.
    const fs::path output = context.temporaryFolder / saveFileName(context.nowMilliseconds);
    std::optional<AtomicFile> file(std::in_place, output);
    std::int64_t written = 0;
    std::uint32_t crc = 0; // of what was written, for the read-back
    const bool anyRow = compactSource(
        *source,
        [&](std::string_view text) {
            const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
            file->write(bytes);
            written += static_cast<std::int64_t>(text.size());
            crc = tools::crc32Of(bytes, crc);
        },
        [&] {
            file.reset();
            file.emplace(output);
            written = 0;
            crc = 0;
        },
        *context.progress);
    if (!anyRow)
        return outcome; // nothing to offer; the file is dropped unpublished
    file->commit();
    outcome.resultFile = output;
    outcome.resultSize = written;
    outcome.resultCrc = crc;
    outcome.savedPercent = clampedCompressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

std::string saveFileName(std::int64_t nowMilliseconds)
{
    return "Compressed_" + std::to_string(nowMilliseconds) + ".csv";
}

} // namespace compactra::csv
