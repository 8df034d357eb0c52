/*
 * Runs the Text tool's pick: each pick clears the preview, reads a preview of the file as a job
 * and shows it, or shows the unreadable-preview text when the read fails other than by cancelling.
 */
#include "controllers/TxtController.h"

#include "controllers/ControllerSupport.h"
#include "tools/TextTool.h"

namespace compactra {

TxtController::TxtController(const Services& services, QObject* parent)
    : SharedFiguresToolController(services, tools::ToolId::Text, QStringLiteral("Choose a text file"), text::kNothingPicked, parent)
{
}

void TxtController::picked()
{
    // Cleared first, so the previous file's text never shows while the new one is read.
    setPreviewText(QString());
    runForPick<std::string>([path = toPath(pickedPath())](ProgressSink&) { return text::readPreview(path); },
                            [this](std::string preview) { setPreviewText(QString::fromStdString(preview)); },
                            [this](const JobFailure& failure) {
                                if (!failure.cancelled())
                                    setPreviewText(bannerText(text::kPreviewUnreadable));
                            });
}

void TxtController::setPreviewText(const QString& text)
{
    if (text == m_previewText)
        return;
    m_previewText = text;
    Q_EMIT previewTextChanged();
}

} // namespace compactra
