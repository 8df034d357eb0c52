#include "controllers/CsvCompressController.h"

#include "controllers/ControllerSupport.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/CsvTool.h"

namespace compactra {

CsvCompressController::CsvCompressController(const Services& services, QObject* parent)
    : SheetToolController(services,
                          {.tool = *tools::findTool("csv"),
                           .dialogTitle = QStringLiteral("Choose a CSV file")},
                          {.readFailed = csv::kProcessingFailed,
                           .read = [](const std::filesystem::path& path, ProgressSink&) -> std::shared_ptr<const SheetTable> {
                               return csv::CsvTable::read(path);
                           },
                           .compress = [](const SheetTable& table, std::int64_t originalSize, const tools::JobContext&) {
                               return csv::compressTable(static_cast<const csv::CsvTable&>(table), originalSize);
                           }},
                          parent)
{
}

void CsvCompressController::saveCompressedCsv()
{
    if (!hasResult()) {
        showError(Step::Save, bannerText(csv::kNothingCompressed));
        return;
    }
    download();
}

void CsvCompressController::picked()
{
    services().debugLog->write(QStringLiteral("originalSize ") + originalSizeText());
    SheetToolController::picked();
}

} // namespace compactra
