#include "controllers/PptxController.h"

#include "controllers/ControllerSupport.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/OfficeTool.h"

namespace compactra {

PptxController::PptxController(const Services& services, QObject* parent)
    : OfficeController(services, {QStringLiteral("pptx"), QStringLiteral("ppt")}, parent)
{
}

void PptxController::compressPptx()
{
    compress<office::PptxResult>(
        office::kNoPptx,
        [picked = toPath(filePath()), size = originalSize(), temporary = toPath(services().folders->temporary()),
         now = services().clock->nowMilliseconds()](const office::Progress& progress) {
            return office::compressPptx(picked, size, temporary, now, progress);
        },
        [this](office::PptxResult result) {
            if (!result.output) {
                // No candidate was shorter: the picked file stands as the result.
                setResult(filePath(), originalSize());
                showBanner(QStringLiteral("Info"), bannerText(office::kNoReduction));
                return;
            }
            setResult(fromPath(*result.output), result.size);
            showBanner(QStringLiteral("Success"),
                       QString::fromStdString(office::successMessage(result.mode, originalSize(), result.size)));
        });
}

} // namespace compactra
