/*
 * Configures the PowerPoint tool through the shared-figures base with its tool id, dialog title
 * and nothing-picked text.
 */
#include "controllers/PptxController.h"

#include "tools/OfficeTool.h"

namespace compactra {

PptxController::PptxController(const Services& services, QObject* parent)
    : SharedFiguresToolController(services, tools::ToolId::Pptx, QStringLiteral("Choose a file"), office::kNoPptx, parent)
{
}

} // namespace compactra
