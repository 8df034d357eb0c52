/*
 * Implements the shared figures: the saving computed from the picked file's and the result's byte
 * counts, the percent text built from it, and byte counts formatted for display.
 */
#include "controllers/SharedFiguresToolController.h"

#include "common/SizeText.h"

namespace compactra {

SharedFiguresToolController::SharedFiguresToolController(const Services& services, tools::ToolId tool, QString dialogTitle,
                                               std::string_view nothingPicked, QObject* parent)
    : FileToolController(services,
                         {.tool = tools::descriptor(tool),
                          .dialogTitle = std::move(dialogTitle),
                          .nothingPicked = nothingPicked},
                         parent)
{
}

QString SharedFiguresToolController::compressionAmountText() const
{
    return QString::fromStdString(formatPercent(getCompressionRatio()));
}

double SharedFiguresToolController::getCompressionRatio() const
{
    // Uses the sizes FileToolController keeps, not fresh lengths read from disk.
    return compressionRatio(originalBytes(), resultBytes());
}

QString SharedFiguresToolController::formatBytes(qint64 bytes)
{
    // Qualified so the call reaches the free function and not this static member of the same name.
    return QString::fromStdString(compactra::formatBytes(bytes));
}

} // namespace compactra
