/*
 * Serves as the common base of the office tools: picking a file, running a compression job on a
 * task runner, saving the result through a second runner, and the size figures. A pick resets the
 * result and starts a new compression generation. compress() runs startCompression, then the job,
 * and ends in either onResult or failCompression. Both runners feed the single loading flag, and
 * every setter emits its signal only when the value actually changes.
 */
#include "controllers/OfficeController.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/OfficeTool.h"

#include <QFileInfo>

namespace compactra {

namespace fs = std::filesystem;

OfficeController::OfficeController(const Services& services, QStringList extensions, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_extensions(std::move(extensions))
{
    // A download shows the busy state too.
    connect(&m_downloads, &TaskRunner::busyChanged, this, [this] { setLoading(m_downloads.busy()); });
}

QString OfficeController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio()));
}

double OfficeController::getCompressionRatio() const
{
    return compressionRatio(m_originalSize, m_compressedSize);
}

QString OfficeController::formatBytes(qint64 bytes)
{
    // Qualified so the call reaches the free function rather than this static member of the same
    // name.
    return QString::fromStdString(compactra::formatBytes(bytes));
}

void OfficeController::pick()
{
    try {
        const std::optional<QString> picked = m_services.filePicker->pickFile(QStringLiteral("Choose a file"), m_extensions);
        if (!picked)
            return;
        // The new file wins: a compression still running for the old one is dropped.
        m_compression.startNewGeneration();
        // The dropped job's busy state is cleared here, so a new pick never shows the old
        // compression as running.
        setLoading(false);
        m_filePath = *picked;
        m_fileName = QFileInfo(m_filePath).fileName();
        // An empty path with size 0 marks "no result", and resultChanged fires only if a result
        // existed before.
        setResult(QString(), 0);
        m_originalSize = fileLength(toPath(m_filePath));
        Q_EMIT fileChanged();
    } catch (const std::exception& error) {
        // Emitted even on failure, because the fields set before the throw may already have
        // changed.
        Q_EMIT fileChanged();
        showBanner(QStringLiteral("Error"), bannerText(office::kPickFailed, QString::fromUtf8(error.what())));
    }
}

bool OfficeController::startCompression(std::string_view nothingPicked)
{
    if (m_filePath.isEmpty()) {
        showBanner(QStringLiteral("Error"), bannerText(nothingPicked));
        return false;
    }
    // The progress is −1 (not known) until the job reports its first pictures.
    setProgress(-1);
    setLoading(true);
    return true;
}

void OfficeController::failCompression(const QString& description)
{
    // The previous result path is kept but its size drops to 0.
    setResult(m_compressedFilePath, 0);
    setLoading(false);
    showBanner(QStringLiteral("Error"), bannerText(office::kCompressionFailed, description));
}

void OfficeController::download()
{
    if (m_compressedFilePath.isEmpty())
        return;
    // Saving falls back to the documents folder when the platform gives no downloads folder.
    const QString folder = m_services.folders->downloads().value_or(m_services.folders->documents());
    m_downloads.run<fs::path>(
        [result = toPath(m_compressedFilePath), picked = toPath(m_filePath), folder = toPath(folder)](ProgressSink&) {
            return office::download(result, picked, folder);
        },
        {.onResult = [](const fs::path&) {},
         .onError = [this](const QString& description) {
             showBanner(QStringLiteral("Error"), bannerText(office::kSaveFailed, description));
         }});
}

void OfficeController::setResult(const QString& path, qint64 size)
{
    // Setting the same path and size again emits nothing.
    if (path == m_compressedFilePath && size == m_compressedSize)
        return;
    m_compressedFilePath = path;
    m_compressedSize = size;
    Q_EMIT resultChanged();
}

void OfficeController::showBanner(const QString& title, const QString& message)
{
    m_services.notifier->show(Banner{.title = title, .message = message});
}

void OfficeController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void OfficeController::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

} // namespace compactra
