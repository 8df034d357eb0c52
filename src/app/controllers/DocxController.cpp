#include "controllers/DocxController.h"

#include "controllers/ControllerSupport.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/OfficeTool.h"

namespace compactra {

namespace {

// Progress of an engine job, as the TaskRunner takes it.
office::Progress reportTo(ProgressSink& sink)
{
    return [&sink](std::int64_t done, std::int64_t total) { sink.report(done, total); };
}

} // namespace

DocxController::DocxController(const Services& services, QObject* parent)
    : OfficeController(services, {QStringLiteral("docx"), QStringLiteral("doc")}, parent)
{
}

void DocxController::compressDocx()
{
    compress<office::DocxResult>(
        office::kNoDocx,
        [picked = toPath(filePath()), temporary = toPath(services().folders->temporary()),
         now = services().clock->nowMilliseconds()](ProgressSink& sink) {
            return office::compressDocx(picked, temporary, now, reportTo(sink));
        },
        std::function<void(office::DocxResult)>([this](office::DocxResult result) { setResult(fromPath(result.output), result.size); }));
}

PptxController::PptxController(const Services& services, QObject* parent)
    : OfficeController(services, {QStringLiteral("pptx"), QStringLiteral("ppt")}, parent)
{
}

void PptxController::compressPptx()
{
    compress<office::PptxResult>(
        office::kNoPptx,
        [picked = toPath(filePath()), size = originalSize(), temporary = toPath(services().folders->temporary()),
         now = services().clock->nowMilliseconds()](ProgressSink& sink) {
            return office::compressPptx(picked, size, temporary, now, reportTo(sink));
        },
        std::function<void(office::PptxResult)>([this](office::PptxResult result) {
            if (!result.output) {
                // No candidate was shorter: the picked file stands as the result.
                setResult(filePath(), originalSize());
                showBanner(QStringLiteral("Info"), bannerText(office::kNoReduction));
                return;
            }
            setResult(fromPath(*result.output), result.size);
            showBanner(QStringLiteral("Success"),
                       QString::fromStdString(office::successMessage(result.mode, originalSize(), result.size)));
        }));
}

} // namespace compactra
