#include "controllers/TxtController.h"

#include "common/Error.h"
#include "controllers/ControllerSupport.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/TextTool.h"

#include <QFileInfo>

#include <filesystem>

namespace compactra {

namespace fs = std::filesystem;


TxtController::TxtController(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
    connect(&m_runner, &TaskRunner::busyChanged, this, &TxtController::isLoadingChanged);
}

QString TxtController::fileName() const
{
    return QFileInfo(m_filePath).fileName();
}

QString TxtController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio()));
}

double TxtController::getCompressionRatio() const
{
    return compressionRatio(m_originalSize, m_compressedSize);
}

QString TxtController::formatBytes(qint64 bytes)
{
    return QString::fromStdString(compactra::formatBytes(bytes));
}

void TxtController::pickTxt()
{
    const std::optional<QString> picked = m_services.filePicker->pickFile(
        QStringLiteral("Choose a text file"), {QStringLiteral("txt"), QStringLiteral("text")});
    if (!picked)
        return;

    // A new file: whatever still runs for the previous one must not land on it.
    m_runner.startNewGeneration();
    m_filePath = *picked;
    setResult(QString(), 0);
    setPreviewText(QString());
    try {
        m_originalSize = fileLength(toPath(m_filePath));
    } catch (const Error& error) {
        Q_EMIT fileChanged();
        m_services.notifier->showError(bannerText(text::kPickFailed, QString::fromUtf8(error.what())));
        return;
    }
    Q_EMIT fileChanged();

    m_runner.run<std::string>([path = toPath(m_filePath)](ProgressSink&) { return text::readPreview(path); },
                              {.onResult = [this](std::string preview) { setPreviewText(QString::fromStdString(preview)); },
                               .onError = [this](const QString&) { setPreviewText(bannerText(text::kPreviewUnreadable)); }});
}

void TxtController::compressTxt()
{
    if (m_filePath.isEmpty()) {
        m_services.notifier->showError(bannerText(text::kNothingPicked));
        return;
    }
    m_runner.run<text::CompactResult>(
        [picked = toPath(m_filePath), temporary = toPath(m_services.folders->temporary())](ProgressSink&) {
            return text::compactFile(picked, temporary);
        },
        {.onResult = [this](text::CompactResult result) {
             setResult(fromPath(result.output), result.size);
         },
         .onError = [this](const QString& description) {
             // The earlier result path stays; only the figures go.
             setResult(m_compressedFilePath, 0);
             m_services.notifier->showError(bannerText(text::kCompressionFailed, description));
         }});
}

void TxtController::downloadTxt()
{
    if (m_compressedFilePath.isEmpty())
        return;
    const QString folder = m_services.folders->downloads().value_or(m_services.folders->documents());
    m_runner.run<fs::path>(
        [result = toPath(m_compressedFilePath), folder = toPath(folder)](ProgressSink&) {
            return text::download(result, folder);
        },
        {.onResult = [](const fs::path&) {},
         .onError = [this](const QString& description) {
             m_services.notifier->showError(bannerText(text::kSaveFailed, description));
         }});
}

void TxtController::setResult(const QString& path, qint64 size)
{
    if (path == m_compressedFilePath && size == m_compressedSize)
        return;
    m_compressedFilePath = path;
    m_compressedSize = size;
    Q_EMIT resultChanged();
}

void TxtController::setPreviewText(const QString& text)
{
    if (text == m_previewText)
        return;
    m_previewText = text;
    Q_EMIT previewTextChanged();
}

} // namespace compactra
