/*
 * Drives the PDF tool on top of FileToolController and adds binary-unit size texts, a saving
 * figure taken from the files' current lengths on disk, and a preview path. The preview follows
 * the picked file when one is picked and moves to the result after a compression, unless the
 * compression kept the original. Failed saves show a black-text banner.
 */
#include "controllers/PdfCompressController.h"

#include "common/Files.h"
#include "common/SizeText.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "tools/PdfTool.h"

namespace compactra {

PdfCompressController::PdfCompressController(const Services& services, QObject* parent)
    : FileToolController(services,
                         {.tool = tools::descriptor(tools::ToolId::Pdf),
                          .dialogTitle = QStringLiteral("Choose a PDF"),
                          .nothingPicked = {},
                          .failureLog = pdftool::kCompressionErrorLog},
                         parent)
{
}

QString PdfCompressController::originalSizeText() const
{
    // Empty until a file is picked, so the screen shows no size for an absent file.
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
    // A list of one path; front() is its length, which is 0 when the file is missing.
    return QString::fromStdString(formatFileSizeBinary(presentLengths({toPath(path)}).front()));
}

double PdfCompressController::getCompressionRatio() const
{
    if (!hasPick() || !hasResult())
        return 0;
    // A file that has gone measures 0: no saving to show rather than all of it.
    const std::vector<std::int64_t> lengths = presentLengths({toPath(pickedPath()), toPath(resultPath())});
    if (lengths[0] == 0 || lengths[1] == 0)
        return 0;
    // With the picked file at 2000 bytes and the result at 500, both lengths are non-zero, so the
    // clamped ratio of the two is returned.
    return clampedCompressionRatio(lengths[0], lengths[1]);
}

void PdfCompressController::initPdfController(const QString& path)
{
    // The same path again emits nothing, so repeated calls do not rebuild the preview.
    if (path == m_previewFile)
        return;
    m_previewFile = path;
    Q_EMIT previewChanged();
}

void PdfCompressController::compressed()
{
    // When the original was kept, the preview stays on the picked file.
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
