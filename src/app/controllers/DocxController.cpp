/*
 * Builds the Word tool's controller on the shared-figures base, passing tools::ToolId::Docx, the
 * dialog title and office::kNoDocx.
 */
#include "controllers/DocxController.h"

#include "tools/OfficeTool.h"

namespace compactra {

DocxController::DocxController(const Services& services, QObject* parent)
    : SharedFiguresToolController(services, tools::ToolId::Docx, QStringLiteral("Choose a file"), office::kNoDocx, parent)
{
}

} // namespace compactra
