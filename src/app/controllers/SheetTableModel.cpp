/*
 * Presents a SheetTable as a Qt table model whose row 0 and column 0 are headers, showing a
 * sliding window of at most kWindowRows sheet rows that starts at m_first. setTable and clearRows
 * both go through reset, which raises m_generation; grow and growToEnd widen the model as the
 * table gains rows and columns while it is being read. data serves only cells already in memory
 * and passes the rest to bring, which queues a read on the single-thread m_loader. The worker's
 * reply comes back through a queued call to brought, which drops replies of an older generation
 * and repaints the row. A read failure is reported once, as a queued readFailed signal.
 */
#include "controllers/SheetTableModel.h"

#include "controllers/ControllerSupport.h"
#include "common/Error.h"
#include "xlsx/CellReference.h"

#include <QMetaObject>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <limits>

namespace compactra {

namespace {

// A model counts in int; a table of more rows shows its first ones.
int countOf(std::size_t n)
{
    // Capped two below INT_MAX so that adding the header row (sheetRows, and rows + 1 in grow)
    // still fits in an int.
    return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max() - 2));
}

int digits(int n)
{
    // Counts the digits of the decimal form: 999 gives 3 and 1000 gives 4; grow uses it to see the
    // row-number column widen.
    return static_cast<int>(QString::number(n).size());
}

} // namespace

SheetTableModel::SheetTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // One reading at a time: the rows asked for last are read first.
    m_loader.setMaxThreadCount(1);
}

SheetTableModel::~SheetTableModel()
{
    // Drops the reads that have not started yet, then waits for the running one before the model
    // goes.
    m_loader.clear();
    m_loader.waitForDone();
}

void SheetTableModel::reset(std::shared_ptr<const SheetTable> table, int columns)
{
    // The generation bump makes brought drop replies to reads asked of the old table, and clearing
    // m_wanted lets the new table's rows be asked for again.
    beginResetModel();
    m_dataRows = table ? countOf(table->rowCount()) : 0;
    m_columns = columns;
    m_first = 0;
    m_table = std::move(table);
    m_widest.clear();
    m_wanted.clear();
    ++m_generation;
    endResetModel();
    Q_EMIT windowMoved();
    Q_EMIT sheetRowsChanged();
}

void SheetTableModel::setTable(std::shared_ptr<const SheetTable> table)
{
    const int columns = table ? countOf(table->columnCount()) : 0;
    reset(std::move(table), columns);
    // A new table may report its own failure once; clearRows leaves the flag as it is.
    m_failed = false;
}

void SheetTableModel::clearRows(int columns)
{
    reset(nullptr, columns);
}

int SheetTableModel::windowRows() const
{
    // Example: 25,000 sheet rows with m_first at 20,000 give min(10000, 5000) = 5000 model rows.
    return std::min(kWindowRows, sheetRows() - m_first);
}

void SheetTableModel::grow()
{
    if (!m_table)
        return;
    const int columns = countOf(m_table->columnCount());
    const int rows = countOf(m_table->rowCount());
    // The row numbers gaining a digit widen column 0, as when 999 data rows grow to 1000.
    bool wider = columns > m_columns || digits(rows) > digits(m_dataRows);
    if (columns > m_columns) {
        // Model column 0 holds the row numbers, so table column c is model column c + 1, and the
        // new columns are m_columns + 1 through columns.
        beginInsertColumns({}, m_columns + 1, columns);
        m_columns = columns;
        endInsertColumns();
    }
    if (rows > m_dataRows) {
        // Rows beyond the window change only the sheet's count, which the scroll bar shows.
        const int shownBefore = windowRows();
        // Sheet rows after growth are rows + 1, counted from the window's start and capped at
        // kWindowRows. Example: m_first 0 with 300 rows before and 500 now turns 301 shown rows
        // into 501, inserting rows 301 to 500.
        const int shown = std::min(kWindowRows, rows + 1 - m_first);
        if (shown > shownBefore)
            beginInsertRows({}, shownBefore, shown - 1);
        // Set between beginInsertRows and endInsertRows, so rowCount grows only after the view has
        // been told.
        m_dataRows = rows;
        if (shown > shownBefore)
            endInsertRows();
        Q_EMIT sheetRowsChanged();
    }
    // Compares each column's widest cell with the one seen last; any change asks the view to
    // measure again.
    m_widest.resize(static_cast<std::size_t>(m_columns));
    for (int column = 0; column < m_columns; ++column) {
        const ColumnWidths::Widest widest = m_table->widest(static_cast<std::size_t>(column));
        if (!(widest == m_widest[static_cast<std::size_t>(column)])) {
            m_widest[static_cast<std::size_t>(column)] = widest;
            wider = true;
        }
    }
    if (wider)
        Q_EMIT widthsChanged();
}

void SheetTableModel::growToEnd()
{
    grow();
    // Emitted even when nothing grew, so the view measures once more when the reading ends.
    Q_EMIT widthsChanged();
}

int SheetTableModel::moveWindowTo(int row)
{
    // Centres the window on row where it can, clamped to the sheet. Example: with 50,000 sheet
    // rows, row 12,000 gives first 7,000, and row 48,000 gives 43,000, which is clamped to 40,000;
    // a sheet smaller than the window always gives 0.
    const int first = std::clamp(row - kWindowRows / 2, 0, std::max(0, sheetRows() - kWindowRows));
    const int moved = first - m_first;
    if (moved == 0)
        return 0;
    // The window keeps its size: it starts no later than kWindowRows before the end.
    m_first = first;
    // Every shown cell now belongs to another sheet row, so all of them are reported changed; the
    // caller shifts the view's content by the returned count.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT windowMoved();
    return moved;
}

void SheetTableModel::fail(const QString& description) const
{
    if (m_failed)
        return;
    m_failed = true;
    // Not from inside the view's call: the failure empties the model.
    auto* self = const_cast<SheetTableModel*>(this);
    // The queued call carries its own copy of the description.
    QMetaObject::invokeMethod(self, [self, description] { Q_EMIT self->readFailed(description); }, Qt::QueuedConnection);
}

void SheetTableModel::bring(std::size_t row) const
{
    // data is called once for each cell of a row, so without m_wanted a single missing row would
    // queue one read per column.
    if (m_failed || m_wanted.contains(row))
        return;
    m_wanted.insert(row);
    auto* self = const_cast<SheetTableModel*>(this);
    // The priority is a counter raised with each request, so the newest request outranks all that
    // are still waiting.
    m_loader.start(
        [self, table = m_table, row, generation = m_generation] {
            QString failure;
            try {
                table->bringRow(row);
            } catch (const Error& error) {
                failure = QString::fromUtf8(error.what());
            }
            // The reply runs on the model's thread, where brought may change the model's state.
            QMetaObject::invokeMethod(
                self, [self, row, generation, failure] { self->brought(row, generation, failure); }, Qt::QueuedConnection);
        },
        ++m_requests);
}

void SheetTableModel::brought(std::size_t row, quint64 generation, const QString& failure)
{
    // A reply for a table replaced since the request is dropped, since its row number means
    // nothing in the new table.
    if (generation != m_generation)
        return;
    m_wanted.remove(row);
    if (!failure.isEmpty())
        fail(failure);
    // Data row r is sheet row r + 1, shifted by the window's start. Example: r 19,999 with m_first
    // 15,000 is model row 5,000.
    const qint64 shown = static_cast<qint64>(row) + 1 - m_first;
    if (shown >= 0 && shown < rowCount() && !m_failed)
        Q_EMIT dataChanged(index(static_cast<int>(shown), 1), index(static_cast<int>(shown), m_columns));
}

int SheetTableModel::dataRowCount() const
{
    return m_dataRows;
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : windowRows();
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns + 1;
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = m_first + index.row(); // of the sheet, 0 the header row
    const int column = index.column();
    const bool header = row == 0 || column == 0;
    switch (role) {
    case Qt::DisplayRole:
    case LoadingRole: {
        if (header) {
            if (role == LoadingRole)
                return false;
            if (row == 0)
                return column == 0 ? QString() : QString::fromStdString(xlsx::columnLabel(static_cast<std::size_t>(column - 1)));
            return QString::number(row);
        }
        const auto dataRow = static_cast<std::size_t>(row - 1);
        // Without a table every cell is an empty string at hand, so nothing is asked of the
        // worker.
        std::optional<std::string> text = m_table ? m_table->cellAtHand(dataRow, static_cast<std::size_t>(column - 1)) : std::string();
        // A missing cell asks for its row and shows as loading until brought repaints it.
        if (!text)
            bring(dataRow);
        if (role == LoadingRole)
            return !text.has_value();
        return text ? fromView(*text) : QString();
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
    return {{Qt::DisplayRole, "display"}, {HeaderRole, "header"}, {HeadingRole, "heading"}, {LoadingRole, "loading"}};
}

qreal SheetTableModel::emsOf(const QFont& font, const QString& text) const
{
    // Cached per font, so each font's raw font is built only once.
    auto raw = m_rawFonts.constFind(font);
    if (raw == m_rawFonts.constEnd()) {
        // Large enough that design metrics hold their fractions.
        QFont large(font);
        large.setPixelSize(1000);
        raw = m_rawFonts.insert(font, QRawFont::fromFont(large));
    }
    // A font whose raw face is not valid measures 0.
    if (!raw->isValid())
        return 0;
    qreal ems = 0;
    for (const QPointF& advance : raw->advancesForGlyphIndexes(raw->glyphIndexesForString(text), QRawFont::UseDesignMetrics))
        ems += advance.x();
    // Dividing by the pixel size turns advances into ems: an advance of 550 at 1000 pixels is 0.55
    // em.
    return ems / raw->pixelSize();
}

qreal SheetTableModel::columnWidth(int column, const QFont& header, qreal headerEm, qreal headingEm, qreal cellEm) const
{
    // Column 0 is the row-number column, measured by the largest row number; a column outside the
    // model gets 0.
    if (column < 0 || column > m_columns)
        return 0;
    // The label's margins, and a little room for kerning and rounding.
    constexpr qreal kPadding = 16;
    const QString headerText = column == 0 ? QString::number(m_dataRows) : QString::fromStdString(xlsx::columnLabel(static_cast<std::size_t>(column - 1)));
    qreal widest = emsOf(header, headerText) * headerEm;
    if (column > 0 && m_table) {
        const ColumnWidths::Widest ems = m_table->widest(static_cast<std::size_t>(column - 1));
        // Takes the widest of the header, the heading and the body, each in ems times its face's
        // em in pixels. Example: a body of 6.2 em at 13 px is 80.6, which ceils to 81 and with
        // padding becomes 97.
        widest = std::max({widest, qreal(ems.heading) * headingEm, qreal(ems.body) * cellEm});
    }
    return std::ceil(widest) + kPadding;
}

} // namespace compactra
