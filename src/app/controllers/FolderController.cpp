#include "controllers/FolderController.h"

#include "controllers/ControllerSupport.h"
#include "tools/FolderTool.h"

namespace compactra {

FolderController::FolderController(const Services& services, QObject* parent)
    : FileListToolController(services, "folder", QString(), {}, foldertool::kNoFolder, parent)
{
}

QString FolderController::folderName() const
{
    return QString::fromStdString(foldertool::folderBaseName(toPath(pickedPath())));
}

void FolderController::picked()
{
    files()->setFiles({});
    runForPick<foldertool::PickedFolder>(
        [folder = toPath(pickedPath())](ProgressSink& progress) { return foldertool::pickFolder(folder, progress); },
        [this](const foldertool::PickedFolder& picked) {
            std::vector<ListedFile> list;
            list.reserve(picked.contents.size());
            for (const foldertool::FolderEntry& entry : picked.contents)
                list.push_back({fromPath(entry.path), foldertool::getIconForEntity(entry),
                                entry.kind == foldertool::EntryKind::Folder, entry.size});
            files()->setFiles(std::move(list));
            if (picked.listFailure)
                showError(Step::Read, bannerText(foldertool::kListFailed, QString::fromStdString(*picked.listFailure)));
            if (picked.totalSize)
                setOriginalBytes(*picked.totalSize);
            else if (picked.sizeFailure)
                showError(Step::Read, bannerText(foldertool::kSizeFailed, QString::fromStdString(*picked.sizeFailure)));
        },
        [](const JobFailure&) {
            // Only a cancelled pick ends here: the pick's own failures are in its result.
        });
}

} // namespace compactra
