#include "controllers/CsvCompressController.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/CsvTool.h"

#include <QFileInfo>

namespace compactra {

namespace fs = std::filesystem;

CsvCompressController::CsvCompressController(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    connect(&m_runner, &TaskRunner::busyChanged, this, &CsvCompressController::isLoadingChanged);
}

QString CsvCompressController::pickedFileName() const
{
    return QFileInfo(m_pickedFile).fileName();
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
    return clampedCompressionRatio(m_originalSize, m_compressedSize);
}

QString CsvCompressController::getCompressionSaved() const
{
    return QString::fromStdString(formatKilobytesSaved(m_originalSize, m_compressedSize));
}

void CsvCompressController::pickCsvFile()
{
    const std::optional<QString> picked =
        m_services.filePicker->pickFile(QStringLiteral("Choose a CSV file"), {QStringLiteral("csv")});
    if (!picked)
        return;
    qint64 length = 0;
    try {
        length = fileLength(toPath(*picked));
    } catch (const Error& error) {
        m_services.notifier->show(Banner{
            .title = QStringLiteral("Error"),
            .message = bannerText(csv::kPickFailed, QString::fromUtf8(error.what())),
            .atBottom = true,
        });
        return;
    }

    m_runner.startNewGeneration();
    m_pickedFile = *picked;
    m_originalSize = length;
    m_originalSizeText = QString::fromStdString(formatKilobytes(length));
    Q_EMIT pickedFileChanged();
    m_services.debugLog->write(QStringLiteral("originalSize ") + m_originalSizeText);
    setResult(nullptr);
    processCsvFile(m_pickedFile);
}

void CsvCompressController::processCsvFile(const QString& file)
{
    m_table.setTable(nullptr);
    m_runner.run<std::shared_ptr<const csv::CsvTable>>(
        [path = toPath(file)](ProgressSink&) { return csv::CsvTable::read(path); },
        {.onResult = [this](std::shared_ptr<const csv::CsvTable> table) {
             const int columns = static_cast<int>(table->columnCount());
             m_table.setTable(std::move(table));
             if (columns != m_columnCount) {
                 m_columnCount = columns;
                 Q_EMIT columnCountChanged();
             }
         },
         .onError = [this](const QString& description) {
             m_services.notifier->showError(bannerText(csv::kProcessingFailed, description));
         }});
}

void CsvCompressController::compressCsvFile()
{
    if (m_table.dataRowCount() == 0)
        return;
    auto table = std::static_pointer_cast<const csv::CsvTable>(m_table.table());
    m_runner.run<std::shared_ptr<const std::string>>(
        [table](ProgressSink&) { return std::make_shared<const std::string>(csv::compact(*table)); },
        {.onResult = [this](std::shared_ptr<const std::string> data) { setResult(std::move(data)); },
         .onError = [this](const QString& description) {
             m_services.notifier->showError(bannerText(csv::kCompressionFailed, description));
         }});
}

void CsvCompressController::saveCompressedCsv()
{
    if (!m_compressedData) {
        m_services.notifier->showError(bannerText(csv::kNothingCompressed));
        return;
    }
    const std::optional<QString> downloads = m_services.folders->downloads();
    if (!downloads) {
        m_services.notifier->showError(bannerText(csv::kSaveFailed, bannerText(csv::kNoDownloads)));
        return;
    }
    m_runner.run<fs::path>(
        [data = m_compressedData, folder = toPath(*downloads), now = m_services.clock->nowMilliseconds()](ProgressSink&) {
            return csv::save(*data, folder, now);
        },
        {.onResult = [](const fs::path&) {},
         .onError = [this](const QString& description) {
             m_services.notifier->showError(bannerText(csv::kSaveFailed, description));
         }});
}

void CsvCompressController::setResult(std::shared_ptr<const std::string> data)
{
    if (data == m_compressedData)
        return;
    m_compressedData = std::move(data);
    m_compressedSize = m_compressedData ? static_cast<qint64>(m_compressedData->size()) : 0;
    m_compressedSizeText = m_compressedData ? QString::fromStdString(formatKilobytes(m_compressedSize)) : QString();
    Q_EMIT resultChanged();
}

} // namespace compactra
