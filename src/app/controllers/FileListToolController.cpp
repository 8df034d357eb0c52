/*
 * Measures the listed files again on the worker and turns list failures into a read banner. The
 * paths are copied out of the model first, so the job never touches it, and the sizes come back in
 * the same order for setSizes.
 */
#include "controllers/FileListToolController.h"

#include "common/Files.h"
#include "controllers/ControllerSupport.h"

namespace compactra {

void FileListToolController::remeasureFiles()
{
    // An empty list has nothing to measure, and the screen never turns busy.
    if (m_files.count() == 0)
        return;
    std::vector<std::filesystem::path> paths;
    for (const ListedFile& file : m_files.files())
        paths.push_back(toPath(file.path));
    runForPick<std::vector<std::int64_t>>([paths = std::move(paths)](ProgressSink&) { return presentLengths(paths); },
                                          [this](const std::vector<std::int64_t>& sizes) { m_files.setSizes(sizes); },
                                          [this](const JobFailure& failure) { showListFailure(failure); });
}

void FileListToolController::showListFailure(const JobFailure& failure)
{
    if (!failure.cancelled())
        showError(Step::Read, bannerText(listFailed(), failure.description));
}

} // namespace compactra
