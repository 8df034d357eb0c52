#include "controllers/ImageCompressController.h"

#include "common/SizeText.h"
#include "platform/Notifier.h"
#include "tools/ImageTool.h"

namespace compactra {

ImageCompressController::ImageCompressController(const Services& services, QObject* parent)
    : FileToolController(services,
                         {.tool = tools::descriptor(tools::ToolId::Image),
                          .dialogTitle = QStringLiteral("Choose an image"),
                          .nothingPicked = imagetool::kNothingPicked,
                          .failureLog = imagetool::kErrorDetailsLog},
                         parent)
{
}

QString ImageCompressController::savedPercentText() const
{
    return QString::fromStdString(formatPercent(savedPercent()));
}

QString ImageCompressController::formatFileSize(double bytes)
{
    return QString::fromStdString(formatFileSizeDecimal(bytes));
}

// The tool's own banners sit at the top in black, a failed compression for 4 s;
// "Failed to pick file" keeps the house style.
Banner ImageCompressController::errorBanner(Step step, const QString& message) const
{
    Banner banner = FileToolController::errorBanner(step, message);
    if (step == Step::Pick)
        return banner;
    banner.textColor = Qt::black;
    if (step == Step::Compress)
        banner.durationMs = 4000;
    return banner;
}

} // namespace compactra
