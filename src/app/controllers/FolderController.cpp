#include "controllers/FolderController.h"

#include "controllers/ControllerSupport.h"
#include "tools/FolderTool.h"

namespace compactra {

FolderController::FolderController(const Services& services, QObject* parent)
    : FileListToolController(services, tools::ToolId::Folder, QString(), foldertool::kNoFolder, parent)
{
}

QString FolderController::folderName() const
{
    return QString::fromStdString(foldertool::folderBaseName(toPath(pickedPath())));
}

std::string_view FolderController::listFailed() const
{
    return foldertool::kListFailed;
}

void FolderController::picked()
{
    files()->setFiles({});
    // The list is made on the worker too, so that a folder of many entries costs the
    // interface thread nothing but the hand-over.
    struct Listed {
        foldertool::PickedFolder picked;
        std::vector<ListedFile> list;
    };
    runForPick<Listed>(
        [folder = toPath(pickedPath())](ProgressSink& progress) {
            Listed listed{foldertool::pickFolder(folder, progress), {}};
            listed.list.reserve(listed.picked.contents.size());
            for (const foldertool::FolderEntry& entry : listed.picked.contents)
                listed.list.push_back({fromPath(entry.path), foldertool::getIconForEntity(entry),
                                       entry.kind == foldertool::EntryKind::Folder, entry.size});
            return listed;
        },
        [this](Listed listed) {
            const foldertool::PickedFolder& picked = listed.picked;
            files()->setFiles(std::move(listed.list));
            if (picked.listFailure)
                showError(Step::Read, bannerText(foldertool::kListFailed, QString::fromStdString(*picked.listFailure)));
            if (picked.totalSize)
                setOriginalBytes(*picked.totalSize);
            else if (picked.sizeFailure)
                showError(Step::Read, bannerText(foldertool::kSizeFailed, QString::fromStdString(*picked.sizeFailure)));
        },
        // The pick reports its own failures in its result; what else fails is shown too.
        [this](const JobFailure& failure) { showListFailure(failure); });
}

} // namespace compactra
