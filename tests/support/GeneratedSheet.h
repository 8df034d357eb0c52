#pragma once

#include "tools/SheetTable.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace compactra::testing {

// A sheet of any size whose cells are made up when asked for: row r, column c holds
// "r<r + 1 + shift> c<c + 1>", so rows of a huge sheet cost no memory and a small sheet
// can show the rows of a huge one. Every column has the same given widest cells.
class GeneratedSheet final : public SheetTable {
public:
    // `fromMemoryOnly`: cells are at hand only once `bringRow` brought their row, as
    // rows read back from a file are.
    GeneratedSheet(std::size_t rows, std::size_t columns, std::size_t shift = 0, bool fromMemoryOnly = false)
        : m_rows(rows)
        , m_columns(columns)
        , m_shift(shift)
        , m_fromMemoryOnly(fromMemoryOnly)
    {
    }

    static std::string text(std::size_t row, std::size_t column)
    {
        return "r" + std::to_string(row + 1) + " c" + std::to_string(column + 1);
    }

    std::size_t rowCount() const override { return m_rows.load(); }
    // As a file still being read gains rows.
    void growTo(std::size_t rows) { m_rows = rows; }
    std::size_t columnCount() const override { return m_columns; }
    std::string_view cell(std::size_t row, std::size_t column) const override
    {
        m_last = text(row + m_shift, column);
        return m_last;
    }
    std::optional<std::string> cellAtHand(std::size_t row, std::size_t column) const override
    {
        std::lock_guard lock(m_mutex);
        if (m_fromMemoryOnly && !m_brought.contains(row))
            return std::nullopt;
        return text(row + m_shift, column);
    }
    void bringRow(std::size_t row) const override
    {
        std::lock_guard lock(m_mutex);
        m_brought.insert(row);
        m_threads.insert(QThread::currentThread());
    }
    // Wide enough for "r24000000 c2" in the preview's faces.
    ColumnWidths::Widest widest(std::size_t) const override { return {.heading = 8, .body = 8}; }

    // The threads that brought rows.
    std::set<QThread*> bringingThreads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::atomic<std::size_t> m_rows;
    const std::size_t m_columns;
    const std::size_t m_shift;
    const bool m_fromMemoryOnly;
    mutable std::string m_last;
    mutable std::mutex m_mutex;
    mutable std::set<std::size_t> m_brought;
    mutable std::set<QThread*> m_threads;
};

} // namespace compactra::testing
