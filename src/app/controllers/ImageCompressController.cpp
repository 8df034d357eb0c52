#include "controllers/ImageCompressController.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/ImageTool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace compactra {

namespace fs = std::filesystem;

ImageCompressController::ImageCompressController(const Services& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
{
}

QString ImageCompressController::pickedFileName() const
{
    return QFileInfo(m_pickedFile).fileName();
}

QString ImageCompressController::savedPercentText() const
{
    return QString::fromStdString(formatPercent(m_savedPercent));
}

QString ImageCompressController::formatFileSize(double bytes)
{
    return QString::fromStdString(formatFileSizeDecimal(bytes));
}

void ImageCompressController::pickImage()
{
    try {
        const std::optional<QString> picked = m_services.filePicker->pickFile(
            QStringLiteral("Choose an image"),
            {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("svg"),
             QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("bmp")});
        if (!picked)
            return;
        // The new file wins: a compression still running for the old one is dropped.
        m_compression.startNewGeneration();
        setLoading(false);
        setResult(QString(), 0, 0);
        m_pickedFile = *picked;
        Q_EMIT pickedFileChanged();
        setOriginalSize(static_cast<double>(fileLength(toPath(m_pickedFile))));
    } catch (const std::exception& error) {
        m_services.notifier->showError(bannerText(imagetool::kPickFailed, QString::fromUtf8(error.what())));
    }
}

void ImageCompressController::compressImage()
{
    if (m_pickedFile.isEmpty()) {
        showError(bannerText(imagetool::kNothingPicked));
        return;
    }
    setLoading(true);
    // The job logs from its worker thread; lines are handed to the interface thread.
    QPointer<ImageCompressController> self(this);
    const auto log = [self](const std::string& line) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, text = QString::fromStdString(line)] {
            if (self)
                self->m_services.debugLog->write(text);
        });
    };
    const Clock* clock = m_services.clock;
    m_compression.run<imagetool::CompressResult>(
        [picked = toPath(m_pickedFile), temporary = toPath(m_services.folders->temporary()), clock, log](ProgressSink&) {
            return imagetool::compressImage(picked, {.temporaryFolder = temporary,
                                                     .nowMilliseconds = [clock] { return clock->nowMilliseconds(); },
                                                     .log = log});
        },
        {.onResult = [this](imagetool::CompressResult result) {
             setOriginalSize(static_cast<double>(result.originalSize));
             setResult(fromPath(result.resultFile), static_cast<double>(result.compressedSize), result.savedPercent);
             setLoading(false);
         },
         .onError = [this](const QString& description) {
             setLoading(false);
             showError(bannerText(imagetool::kCompressionFailed, description), 4000);
             m_services.debugLog->write(bannerText(imagetool::kErrorDetailsLog, description));
         }});
}

void ImageCompressController::downloadImage()
{
    if (m_resultFile.isEmpty())
        return;
    // A result that has gone does nothing, whether or not there is a Downloads folder.
    if (!QFileInfo::exists(m_resultFile))
        return;
    const std::optional<QString> downloads = m_services.folders->downloads();
    if (!downloads) {
        showError(bannerText(imagetool::kDownloadsUnavailable));
        return;
    }
    m_downloads.run<std::optional<fs::path>>(
        [result = toPath(m_resultFile), folder = toPath(*downloads), now = m_services.clock->nowMilliseconds()](ProgressSink&) {
            return imagetool::download(result, folder, now);
        },
        {.onResult = [](const std::optional<fs::path>&) {},
         .onError = [this](const QString& description) { showError(bannerText(imagetool::kSaveFailed, description)); }});
}

void ImageCompressController::setResult(const QString& file, double compressedSize, double savedPercent)
{
    if (file != m_resultFile) {
        m_resultFile = file;
        Q_EMIT resultFileChanged();
    }
    if (compressedSize != m_compressedSize) {
        m_compressedSize = compressedSize;
        Q_EMIT compressedSizeChanged();
    }
    if (savedPercent != m_savedPercent) {
        m_savedPercent = savedPercent;
        Q_EMIT savedPercentChanged();
    }
}

void ImageCompressController::setOriginalSize(double bytes)
{
    if (bytes == m_originalSize)
        return;
    m_originalSize = bytes;
    Q_EMIT originalSizeChanged();
}

void ImageCompressController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

// The tool's own banners sit at the top in black; "Failed to pick file" keeps the house style.
void ImageCompressController::showError(const QString& message, int durationMs)
{
    Banner banner{.title = QStringLiteral("Error"), .message = message, .textColor = Qt::black};
    if (durationMs > 0)
        banner.durationMs = durationMs;
    m_services.notifier->show(banner);
}

} // namespace compactra
