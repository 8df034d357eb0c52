#pragma once

#include <QAbstractTableModel>
#include <QQmlEngine>

#include <memory>

namespace compactra {

class SheetTable;

// The spreadsheet preview: a corner cell and the column letters on top, the row
// numbers down the left, the table's cells inside. The view builds only the cells
// in sight, so a table of a million rows costs nothing until it is scrolled to.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A controller holds it")

public:
    // `header`: corner, column letter or row number; `heading`: a cell of the file's first row.
    enum Role { HeaderRole = Qt::UserRole + 1, HeadingRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setTable(std::shared_ptr<const SheetTable> table);
    // Shows the rows and columns that the table gained since it was set or last grew.
    void grow();
    // The same once the table is read to its end, whose widest cells may lie anywhere.
    void growToEnd();
    // No rows, and the letters of `columns` columns: what a reading that failed shows.
    void clearRows(int columns);
    const std::shared_ptr<const SheetTable>& table() const { return m_table; }
    // Rows of the table, without the header row.
    int dataRowCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What the view measures for the width of its column `column`: the header cell's
    // text (a letter, or the largest row number), the first row's cell, which is drawn
    // bold, and the other cells that may draw widest.
    Q_INVOKABLE QString headerText(int column) const;
    Q_INVOKABLE QString headingText(int column) const;
    Q_INVOKABLE QStringList cellCandidates(int column) const;

Q_SIGNALS:
    // The columns' widths are worth measuring again: columns came, the row numbers
    // gained a digit, or the table was read to its end.
    void widthsChanged();
    // The table's file no longer gives the rows it gave (another program changed it).
    void readFailed(const QString& description);

private:
    // Reports a failure once per table, after the view's call that met it.
    void fail(const std::exception& error) const;

    std::shared_ptr<const SheetTable> m_table;
    int m_rows = 0;
    int m_columns = 0;
    mutable bool m_failed = false;
};

} // namespace compactra
