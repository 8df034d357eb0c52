#include "controllers/PdfCompressController.h"

#include "common/Files.h"
#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "tools/PdfTool.h"

namespace compactra {

namespace {

// The length as it is now on disk; nothing for a file that has gone.
std::optional<std::int64_t> presentLength(const QString& path)
{
    try {
        return fileLength(toPath(path));
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

PdfCompressController::PdfCompressController(const Services& services, QObject* parent)
    : FileToolController(services,
                         {.tool = *tools::findTool("pdf"),
                          .dialogTitle = QStringLiteral("Choose a PDF"),
                          .nothingPicked = {},
                          .failureLog = pdftool::kCompressionErrorLog},
                         parent)
{
}

QString PdfCompressController::originalSizeText() const
{
    return hasPick() ? QString::fromStdString(formatFileSizeBinary(originalBytes())) : QString();
}

QString PdfCompressController::compressedSizeText() const
{
    return hasResult() ? QString::fromStdString(formatFileSizeBinary(resultBytes())) : QString();
}

QString PdfCompressController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio()));
}

QString PdfCompressController::getFileSize(const QString& path)
{
    return QString::fromStdString(formatFileSizeBinary(presentLength(path).value_or(0)));
}

double PdfCompressController::getCompressionRatio() const
{
    if (!hasPick() || !hasResult())
        return 0;
    const std::optional<std::int64_t> picked = presentLength(pickedPath());
    const std::optional<std::int64_t> result = presentLength(resultPath());
    if (!picked || !result)
        return 0;
    return clampedCompressionRatio(*picked, *result);
}

void PdfCompressController::initPdfController(const QString& path)
{
    if (path == m_previewFile)
        return;
    m_previewFile = path;
    Q_EMIT previewChanged();
}

void PdfCompressController::compressed()
{
    if (!outcome().keptOriginal)
        initPdfController(resultPath());
}

// Saving's banners sit at the top in black; the others keep the house style.
Banner PdfCompressController::errorBanner(Step step, const QString& message) const
{
    Banner banner = FileToolController::errorBanner(step, message);
    if (step == Step::Save)
        banner.textColor = Qt::black;
    return banner;
}

} // namespace compactra
