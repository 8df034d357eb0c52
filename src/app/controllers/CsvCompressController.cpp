/*
 * Plugs the CSV tool into the shared sheet controller through three functions: read, readRest and
 * compress. read opens the file and reads pieces until a thousand rows are in or the file ends.
 * readRest later reads what remains, reporting progress, and compress hands the table to
 * csv::compressTable. The last two cast the generic SheetTable back to csv::CsvTable, which holds
 * because read is the only place this controller's tables are made. Saving shows the
 * nothing-compressed banner when there is no result, and otherwise downloads.
 */
#include "controllers/CsvCompressController.h"

#include "controllers/ControllerSupport.h"
#include "controllers/SheetFaces.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"
#include "tools/CsvTool.h"

namespace compactra {

CsvCompressController::CsvCompressController(const Services& services, QObject* parent)
    : SheetToolController(services,
                          {.tool = tools::descriptor(tools::ToolId::Csv),
                           .dialogTitle = QStringLiteral("Choose a CSV file")},
                          {.readFailed = csv::kProcessingFailed,
                           // A screenful of rows shows at once; the rest of a large file is read behind them.
                           .read = [faces = sheetCellFaces()](const std::filesystem::path& path, ProgressSink&) -> std::shared_ptr<SheetTable> {
                               constexpr std::size_t kFirstRows = 1000;
                               auto table = csv::CsvTable::open(path, {.faces = faces});
                               // Stops at 1000 rows or when readPiece reports the end. A 300-row
                               // file is therefore read whole here, and readRest then has nothing
                               // left to read.
                               while (table->rowCount() < kFirstRows && table->readPiece()) { }
                               // The rows that show first are in memory when they do.
                               if (table->rowCount() > 0)
                                   table->bringRow(0);
                               return table;
                           },
                           .readRest = [](SheetTable& table, ProgressSink& progress) {
                               // The cast is valid only because the table came from read above.
                               static_cast<csv::CsvTable&>(table).readRest(progress);
                           },
                           .compress = [](const SheetTable& table, std::int64_t originalSize, const tools::JobContext& context) {
                               return csv::compressTable(static_cast<const csv::CsvTable&>(table), originalSize, context);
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
    // The original size is logged before the base class handles the pick.
    services().debugLog->write(QStringLiteral("originalSize ") + originalSizeText());
    SheetToolController::picked();
}

} // namespace compactra
