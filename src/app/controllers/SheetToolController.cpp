#include "controllers/SheetToolController.h"

#include "controllers/ControllerSupport.h"
#include "tools/SheetTable.h"

namespace compactra {

SheetToolController::SheetToolController(const Services& services, Config config, Sheet sheet, QObject* parent)
    : FileToolController(services, std::move(config), parent)
    , m_sheet(std::move(sheet))
{
}

void SheetToolController::readTable(const QString& file)
{
    m_table.setTable(nullptr);
    runForPick<std::shared_ptr<const SheetTable>>(
        [read = m_sheet.read, path = toPath(file)](ProgressSink&) { return read(path); },
        [this](std::shared_ptr<const SheetTable> table) {
            const int columns = static_cast<int>(table->columnCount());
            m_table.setTable(std::move(table));
            if (columns != m_columnCount) {
                m_columnCount = columns;
                Q_EMIT columnCountChanged();
            }
        },
        [this](const JobFailure& failure) {
            if (!failure.cancelled())
                showError(Step::Read, bannerText(m_sheet.readFailed, failure.description));
        });
}

void SheetToolController::compressTable()
{
    std::shared_ptr<const SheetTable> table = m_table.table();
    if (!table)
        return;
    compressWith([table, compress = m_sheet.compress, originalSize = originalBytes()](const tools::JobContext&) {
        return compress(*table, originalSize);
    });
}

} // namespace compactra
