#include "controllers/SheetTableModel.h"

#include "controllers/ControllerSupport.h"
#include "tools/SheetTable.h"

namespace compactra {

void SheetTableModel::setTable(std::shared_ptr<const SheetTable> table)
{
    beginResetModel();
    m_columns = table ? static_cast<int>(table->columnCount()) : 0;
    m_table = std::move(table);
    endResetModel();
}

void SheetTableModel::clearRows(int columns)
{
    beginResetModel();
    m_table = nullptr;
    m_columns = columns;
    endResetModel();
}

int SheetTableModel::dataRowCount() const
{
    return m_table ? static_cast<int>(m_table->rowCount()) : 0;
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
        return fromView(m_table->cell(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(column - 1)));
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
    return fromView(m_table->cell(0, static_cast<std::size_t>(column - 1)));
}

QStringList SheetTableModel::cellCandidates(int column) const
{
    QStringList texts;
    if (column < 1 || column > m_columns || !m_table)
        return texts;
    for (std::string_view text : m_table->widthCandidates(static_cast<std::size_t>(column - 1)))
        texts << fromView(text);
    return texts;
}

} // namespace compactra
