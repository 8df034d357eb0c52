/*
 * Shared base for the document tools. It looks up the tool by its key and passes it, the dialog
 * title and the nothing-picked text to FileToolController, then formats that base's sizes and
 * ratio as text.
 */
#include "controllers/DocumentToolController.h"

#include "common/SizeText.h"

namespace compactra {

DocumentToolController::DocumentToolController(const Services& services, std::string_view tool, QString dialogTitle,
                                               std::string_view nothingPicked, QObject* parent)
    : FileToolController(services,
                         {.tool = *tools::findTool(tool),
                          .dialogTitle = std::move(dialogTitle),
                          .nothingPicked = nothingPicked},
                         parent)
{
}

QString DocumentToolController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio()));
}

double DocumentToolController::getCompressionRatio() const
{
    // The ratio comes from the original and result byte counts that the base class keeps.
    return compressionRatio(originalBytes(), resultBytes());
}

QString DocumentToolController::formatBytes(qint64 bytes)
{
    return QString::fromStdString(compactra::formatBytes(bytes));
}

} // namespace compactra
