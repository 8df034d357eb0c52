/*
 * Drives the spreadsheet tools' pick, read and compress steps around one SheetTableModel. Picking
 * runs the sheet's read as a job and shows the resulting table at once. When a readRest is given
 * and the table is not complete, the rest is read in the background: the model grows no more than
 * once per 250 ms while reading, and once more when the reading ends. A failed read, or a row the
 * model can no longer bring, empties the preview back to the previous file's column letters and
 * shows the reading's banner. Compression works from the table last shown.
 */
#include "controllers/SheetToolController.h"

#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "tools/SheetTable.h"
#include "xlsx/CellReference.h"

#include <algorithm>

namespace compactra {

SheetToolController::SheetToolController(const Services& services, Config config, Sheet sheet, QObject* parent)
    : FileToolController(services, std::move(config), parent)
    , m_sheet(std::move(sheet))
{
    // The background reading is stopped before the preview is cleared, so no further growth lands
    // on the emptied model.
    connect(&m_table, &SheetTableModel::readFailed, this, [this](const QString& description) {
        stopReading();
        failReading(description);
    });
}

void SheetToolController::readTable(const QString& file)
{
    // Remembered so that a failed read can restore the letters of the file shown before.
    m_columnsBefore = m_columnCount;
    // The old rows go at once; the old column count stays until the new table arrives.
    m_table.clearRows(m_columnCount);
    runForPick<std::shared_ptr<SheetTable>>(
        [read = m_sheet.read, path = toPath(file)](ProgressSink& progress) { return read(path, progress); },
        [this](std::shared_ptr<SheetTable> table) {
            showTable(table);
            // Nothing more to read when the sheet reads whole files or the first read already
            // reached the end.
            if (!m_sheet.readRest || table->complete())
                return;
            // Each growth lays the view out again: a few a second show the reading
            // moving on without taking the window's frames.
            constexpr qint64 kGrowIntervalMs = 250;
            // The clock starts with the first rows, so the first growth comes 250 ms later at the
            // soonest.
            m_sinceGrown.start();
            const auto grown = [this] {
                if (m_sinceGrown.elapsed() < kGrowIntervalMs)
                    return;
                m_sinceGrown.start();
                m_table.grow();
                updateColumnCount();
            };
            // The job holds its own shared_ptr to the same table the preview shows.
            readInBackground([table, readRest = m_sheet.readRest](ProgressSink& progress) { readRest(*table, progress); },
                             [this] {
                                 // growToEnd also asks the view to measure the widths one last
                                 // time.
                                 m_table.growToEnd();
                                 updateColumnCount();
                             },
                             [this](const JobFailure& failure) {
                                 // A cancelled reading shows no banner.
                                 if (!failure.cancelled())
                                     failReading(failure.description);
                             },
                             grown);
        },
        [this](const JobFailure& failure) {
            if (!failure.cancelled())
                failReading(failure.description);
        });
}

void SheetToolController::showTable(std::shared_ptr<const SheetTable> table)
{
    m_table.setTable(std::move(table));
    updateColumnCount();
}

void SheetToolController::updateColumnCount()
{
    // Less one for the row-number column.
    setColumnCount(m_table.columnCount() - 1);
}

void SheetToolController::setColumnCount(int columns)
{
    if (columns != m_columnCount) {
        m_columnCount = columns;
        Q_EMIT columnCountChanged();
    }
}

void SheetToolController::failReading(const QString& description)
{
    // The column letters of the file read before stay, as if this one had shown nothing.
    setColumnCount(m_columnsBefore);
    // Empties the rows but keeps the restored letters in the header.
    m_table.clearRows(m_columnCount);
    showError(Step::Read, bannerText(m_sheet.readFailed, description));
}

void SheetToolController::compressTable()
{
    std::shared_ptr<const SheetTable> table = m_table.table();
    if (!table)
        return;
    // The job captures the table and the original size as they are at the time of the call.
    compressWith([table, compress = m_sheet.compress, originalSize = originalBytes(), &tool = tool()](const tools::JobContext& context) {
        tools::ToolOutcome outcome = compress(*table, originalSize, context);
        tool.readBack(outcome);
        return outcome;
    });
}

QString SheetToolController::originalSizeText() const
{
    return hasPick() ? QString::fromStdString(formatKilobytes(originalBytes())) : QString();
}

QString SheetToolController::compressedSizeText() const
{
    return hasResult() ? QString::fromStdString(formatKilobytes(resultBytes())) : QString();
}

QString SheetToolController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio())) + QStringLiteral(" (") + getCompressionSaved()
        + QStringLiteral(" saved)");
}

QString SheetToolController::readingText() const
{
    // Negative progress counts as 0: -1 shows 0%, and 0.375 shows 37%.
    return QStringLiteral("Reading the file\u2026 %1%").arg(static_cast<int>(std::max(0.0, progress()) * 100));
}

QString SheetToolController::getColumnLabel(int index)
{
    // A negative index gives an empty label; index 0 gives the first column's letter.
    return index < 0 ? QString() : QString::fromStdString(xlsx::columnLabel(static_cast<std::size_t>(index)));
}

double SheetToolController::getCompressionRatio() const
{
    return clampedCompressionRatio(originalBytes(), resultBytes());
}

QString SheetToolController::getCompressionSaved() const
{
    return QString::fromStdString(formatKilobytesSaved(originalBytes(), resultBytes()));
}

Banner SheetToolController::errorBanner(Step step, const QString& message) const
{
    Banner banner = FileToolController::errorBanner(step, message);
    banner.atBottom = step == Step::Pick;
    return banner;
}

} // namespace compactra
