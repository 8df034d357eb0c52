#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QQmlEngine>
#include <QRawFont>
#include <QSet>
#include <QThreadPool>

#include "tools/SheetTable.h"

#include <memory>
#include <vector>

namespace compactra {

// The spreadsheet preview: a corner cell and the column letters on top, the row
// numbers down the left, the table's cells inside. The view builds only the cells
// in sight, so a table of a million rows costs nothing until it is scrolled to.
//
// The model shows a window of at most kWindowRows rows of the sheet (the header row
// counts as the sheet's row 0) and the view scrolls within it; the window moves along
// as the view nears its ends. Item positions then stay far below where floating-point
// coordinates lose whole pixels (about 2^24), however many rows the file has.
//
// Cells come only from memory: a row that must be read from the file first shows as
// loading, is read on a worker thread and then fills in.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A controller holds it")
    // The sheet's row shown in the model's first row, and the sheet's rows with the header row.
    Q_PROPERTY(int firstRow READ firstRow NOTIFY windowMoved)
    Q_PROPERTY(int sheetRows READ sheetRows NOTIFY sheetRowsChanged)

public:
    // `header`: corner, column letter or row number; `heading`: a cell of the file's
    // first row; `loading`: a cell whose row is still being read from the file.
    enum Role { HeaderRole = Qt::UserRole + 1, HeadingRole, LoadingRole };

    static constexpr int kWindowRows = 10000;

    explicit SheetTableModel(QObject* parent = nullptr);
    ~SheetTableModel() override;

    void setTable(std::shared_ptr<const SheetTable> table);
    // Shows the rows and columns that the table gained since it was set or last grew.
    void grow();
    // The same once the table is read to its end.
    void growToEnd();
    // No rows, and the letters of `columns` columns: what a reading that failed shows.
    void clearRows(int columns);
    const std::shared_ptr<const SheetTable>& table() const { return m_table; }
    // Rows of the table, without the header row.
    int dataRowCount() const;

    int firstRow() const { return m_first; }
    int sheetRows() const { return m_dataRows + 1; }
    // Moves the window so that the sheet's row `row` lies well inside it; returns by how
    // many rows the window moved, by which the view moves its content back.
    Q_INVOKABLE int moveWindowTo(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // How wide `text` draws in `font`, in ems, from the face's own advances.
    Q_INVOKABLE qreal emsOf(const QFont& font, const QString& text) const;
    // The width a column needs to show its widest cell: the header cell (a letter, or
    // the largest row number) in `header`, the first row's cell and the widest other
    // cell, with the cell's margins; each face's em in pixels as the view draws it.
    Q_INVOKABLE qreal columnWidth(int column, const QFont& header, qreal headerEm, qreal headingEm, qreal cellEm) const;

Q_SIGNALS:
    // The columns' widths are worth measuring again: columns came, the row numbers
    // gained a digit, a wider cell was read, or the table was read to its end.
    void widthsChanged();
    // The table's file no longer gives the rows it gave (another program changed it).
    void readFailed(const QString& description);
    void windowMoved();
    void sheetRowsChanged();

private:
    // Reports a failure once per table.
    void fail(const QString& description) const;
    // Asks the worker for the table's row `row`, once until it is there.
    void bring(std::size_t row) const;
    void brought(std::size_t row, quint64 generation, const QString& failure);
    void reset(std::shared_ptr<const SheetTable> table, int columns);
    int windowRows() const;

    std::shared_ptr<const SheetTable> m_table;
    int m_dataRows = 0;
    int m_columns = 0;
    int m_first = 0;
    std::vector<ColumnWidths::Widest> m_widest; // as last measured, to see a wider cell come
    mutable bool m_failed = false;
    quint64 m_generation = 0; // of the table, so that a late row of an old one is dropped
    mutable QHash<QFont, QRawFont> m_rawFonts; // by font the view measured in
    mutable QSet<std::size_t> m_wanted;
    mutable int m_requests = 0;
    // Last, so that its rows are all brought before the rest goes.
    mutable QThreadPool m_loader;
};

} // namespace compactra
