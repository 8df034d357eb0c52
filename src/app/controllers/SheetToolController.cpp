#include "controllers/SheetToolController.h"

#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "tools/SheetTable.h"

namespace compactra {

SheetToolController::SheetToolController(const Services& services, Config config, Sheet sheet, QObject* parent)
    : FileToolController(services, std::move(config), parent)
    , m_sheet(std::move(sheet))
{
}

void SheetToolController::readTable(const QString& file)
{
    m_table.clearRows(m_columnCount);
    runForPick<std::shared_ptr<const SheetTable>>(
        [read = m_sheet.read, path = toPath(file)](ProgressSink& progress) { return read(path, progress); },
        [this](std::shared_ptr<const SheetTable> table) {
            const int columns = static_cast<int>(table->columnCount());
            m_table.setTable(std::move(table));
            if (columns != m_columnCount) {
                m_columnCount = columns;
                Q_EMIT columnCountChanged();
            }
        },
        [this](const JobFailure& failure) {
            if (!failure.cancelled())
                showError(Step::Read, bannerText(m_sheet.readFailed, failure.description));
        });
}

void SheetToolController::compressTable()
{
    std::shared_ptr<const SheetTable> table = m_table.table();
    if (!table)
        return;
    compressWith([table, compress = m_sheet.compress, originalSize = originalBytes()](const tools::JobContext& context) {
        return compress(*table, originalSize, context);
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

QString SheetToolController::getColumnLabel(int index)
{
    return index < 0 ? QString() : QString::fromStdString(columnLabel(static_cast<std::size_t>(index)));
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
