/*
 * Wires the Excel tool into the sheet controller through two lambdas. The read lambda loads the
 * workbook into an excel::WorkbookTable under the per-input memory budget, and the compress lambda
 * builds the result from that table. Saving does nothing until a result is offered, and picked()
 * logs the original size before the base's own pick handling runs.
 */
#include "controllers/ExcelCompressController.h"

#include "controllers/SheetFaces.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/ExcelTool.h"

namespace compactra {

ExcelCompressController::ExcelCompressController(const Services& services, QObject* parent)
    : SheetToolController(services,
                          {.tool = tools::descriptor(tools::ToolId::Excel),
                           .dialogTitle = QStringLiteral("Choose an Excel workbook")},
                          {.readFailed = excel::kProcessingFailed,
                           .read = [faces = sheetCellFaces()](const std::filesystem::path& path, ProgressSink& progress) -> std::shared_ptr<SheetTable> {
                               return excel::WorkbookTable::read(path, progress, MemoryBudget::kPerInput, faces);
                           },
                           .compress = [](const SheetTable& table, std::int64_t originalSize, const tools::JobContext& context) {
                               // The downcast holds only while every table this controller
                               // compresses was made by the read lambda above.
                               return excel::compressTable(static_cast<const excel::WorkbookTable&>(table), originalSize, context);
                           }},
                          parent)
{
}

void ExcelCompressController::downloadCompressedFile()
{
    if (hasResult())
        download();
}

void ExcelCompressController::picked()
{
    // The size logged is the one measured when the file was picked; a later compression may report
    // a different one.
    services().debugLog->write(QStringLiteral("Original Size") + originalSizeText());
    SheetToolController::picked();
}

} // namespace compactra
