#include "controllers/DocxController.h"

#include "controllers/ControllerSupport.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/OfficeTool.h"

namespace compactra {

DocxController::DocxController(const Services& services, QObject* parent)
    : OfficeController(services, {QStringLiteral("docx"), QStringLiteral("doc")}, parent)
{
}

void DocxController::compressDocx()
{
    compress<office::DocxResult>(
        office::kNoDocx,
        [picked = toPath(filePath()), temporary = toPath(services().folders->temporary()),
         now = services().clock->nowMilliseconds()](const office::Progress& progress) {
            return office::compressDocx(picked, temporary, now, progress);
        },
        [this](office::DocxResult result) { setResult(fromPath(result.output), result.size); });
}

} // namespace compactra
