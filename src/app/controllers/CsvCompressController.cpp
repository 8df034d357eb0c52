#include "controllers/CsvCompressController.h"

#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/CsvTool.h"

namespace compactra {

CsvCompressController::CsvCompressController(const Services& services, QObject* parent)
    : SheetToolController(services,
                          {.tool = *tools::findTool("csv"),
                           .dialogTitle = QStringLiteral("Choose a CSV file"),
                           .extensions = {QStringLiteral("csv")}},
                          {.readFailed = csv::kProcessingFailed,
                           .read = [](const std::filesystem::path& path) -> std::shared_ptr<const SheetTable> {
                               return csv::CsvTable::read(path);
                           },
                           .compress = [](const SheetTable& table, std::int64_t originalSize) {
                               return csv::compressTable(static_cast<const csv::CsvTable&>(table), originalSize);
                           }},
                          parent)
{
}

QString CsvCompressController::originalSizeText() const
{
    return hasPick() ? QString::fromStdString(formatKilobytes(originalBytes())) : QString();
}

QString CsvCompressController::compressedSizeText() const
{
    return hasResult() ? QString::fromStdString(formatKilobytes(resultBytes())) : QString();
}

QString CsvCompressController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio())) + QStringLiteral(" (") + getCompressionSaved()
        + QStringLiteral(" saved)");
}

QString CsvCompressController::getColumnLabel(int index)
{
    return index < 0 ? QString() : QString::fromStdString(columnLabel(static_cast<std::size_t>(index)));
}

double CsvCompressController::getCompressionRatio() const
{
    return clampedCompressionRatio(originalBytes(), resultBytes());
}

QString CsvCompressController::getCompressionSaved() const
{
    return QString::fromStdString(formatKilobytesSaved(originalBytes(), resultBytes()));
}

void CsvCompressController::saveCompressedCsv()
{
    if (!hasResult()) {
        showError(Step::Save, bannerText(csv::kNothingCompressed));
        return;
    }
    download();
}

void CsvCompressController::picked()
{
    services().debugLog->write(QStringLiteral("originalSize ") + originalSizeText());
    SheetToolController::picked();
}

// A failed pick shows at the bottom of the window.
Banner CsvCompressController::errorBanner(Step step, const QString& message) const
{
    Banner banner = SheetToolController::errorBanner(step, message);
    banner.atBottom = step == Step::Pick;
    return banner;
}

} // namespace compactra
