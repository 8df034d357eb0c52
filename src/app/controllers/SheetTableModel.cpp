#include "controllers/SheetTableModel.h"

#include "controllers/ControllerSupport.h"
#include "common/Error.h"
#include "tools/SheetTable.h"

#include <QMetaObject>

#include <algorithm>
#include <limits>

namespace compactra {

namespace {

// A model counts in int; a table of more rows shows its first ones.
int countOf(std::size_t n)
{
    return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max() - 1));
}

int digits(int n)
{
    return static_cast<int>(QString::number(n).size());
}

} // namespace

void SheetTableModel::setTable(std::shared_ptr<const SheetTable> table)
{
    beginResetModel();
    m_rows = table ? countOf(table->rowCount()) : 0;
    m_columns = table ? countOf(table->columnCount()) : 0;
    m_table = std::move(table);
    m_failed = false;
    endResetModel();
}

void SheetTableModel::grow()
{
    if (!m_table)
        return;
    const int columns = countOf(m_table->columnCount());
    const int rows = countOf(m_table->rowCount());
    const bool wider = columns > m_columns || digits(rows) > digits(m_rows);
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns + 1, columns);
        m_columns = columns;
        endInsertColumns();
    }
    if (rows > m_rows) {
        beginInsertRows({}, m_rows + 1, rows);
        m_rows = rows;
        endInsertRows();
    }
    if (wider)
        Q_EMIT widthsChanged();
}

void SheetTableModel::growToEnd()
{
    grow();
    Q_EMIT widthsChanged();
}

void SheetTableModel::clearRows(int columns)
{
    beginResetModel();
    m_table = nullptr;
    m_rows = 0;
    m_columns = columns;
    endResetModel();
}

void SheetTableModel::fail(const std::exception& error) const
{
    if (m_failed)
        return;
    m_failed = true;
    // Not from inside the view's call: the failure empties the model.
    auto* self = const_cast<SheetTableModel*>(this);
    QMetaObject::invokeMethod(self, [self, text = QString::fromUtf8(error.what())] { Q_EMIT self->readFailed(text); },
                              Qt::QueuedConnection);
}

int SheetTableModel::dataRowCount() const
{
    return m_rows;
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : dataRowCount() + 1;
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns + 1;
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool header = row == 0 || column == 0;
    switch (role) {
    case Qt::DisplayRole:
        if (row == 0)
            return column == 0 ? QString() : QString::fromStdString(columnLabel(static_cast<std::size_t>(column - 1)));
        if (column == 0)
            return QString::number(row);
        try {
            return fromView(m_table->cell(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(column - 1)));
        } catch (const Error& error) {
            fail(error);
            return QString();
        }
    case HeaderRole:
        return header;
    case HeadingRole:
        // The first row of every file is shown as a heading, whatever it holds.
        return !header && row == 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> SheetTableModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}, {HeaderRole, "header"}, {HeadingRole, "heading"}};
}

QString SheetTableModel::headerText(int column) const
{
    if (column < 0 || column > m_columns)
        return {};
    return column == 0 ? QString::number(dataRowCount()) : QString::fromStdString(columnLabel(static_cast<std::size_t>(column - 1)));
}

QString SheetTableModel::headingText(int column) const
{
    if (column < 1 || column > m_columns || dataRowCount() == 0)
        return {};
    try {
        return fromView(m_table->cell(0, static_cast<std::size_t>(column - 1)));
    } catch (const Error& error) {
        fail(error);
        return {};
    }
}

QStringList SheetTableModel::cellCandidates(int column) const
{
    QStringList texts;
    if (column < 1 || column > m_columns || !m_table)
        return texts;
    try {
        for (const std::string& text : m_table->widthCandidates(static_cast<std::size_t>(column - 1)))
            texts << fromView(text);
    } catch (const Error& error) {
        fail(error);
    }
    return texts;
}

} // namespace compactra
