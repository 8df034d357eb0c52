/*
 * Picking an archive extracts it on a background job and turns the result into a file list, and
 * compressing packs what that extraction produced. The first lambda passed to runForPick takes a
 * ProgressSink and returns a ListedExtraction, which is handed to the second lambda; the third
 * lambda takes a JobFailure. The extraction stored by the second lambda is the state that
 * compressZip later captures.
 */
#include "controllers/ZipController.h"

#include "common/Files.h"
#include "controllers/ControllerSupport.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"

namespace compactra {

namespace {

// The list is made on the worker too, so that a long one costs the interface
// thread nothing but the hand-over.
struct ListedExtraction {
    ziptool::Extraction extraction;
    std::vector<ListedFile> list;
};

} // namespace

ZipController::ZipController(const Services& services, QObject* parent)
    : FileListToolController(services, tools::ToolId::Zip, QStringLiteral("Choose a ZIP archive"), {}, parent)
{
}

void ZipController::picked()
{
    // The previous archive's extraction and list are cleared before the new one is read, so
    // nothing of it stays on screen meanwhile.
    m_extraction = {};
    files()->setFiles({});
    Scratch folder = scratch();
    const tools::JobContext context{.temporaryFolder = folder.folder, .log = logFromWorker()};
    runForPick<ListedExtraction>(
        [picked = toPath(pickedPath()), context, keeper = std::move(folder.keeper)](ProgressSink& progress) {
            // The lambda is not mutable, so the captured context is const; a copy is needed to
            // attach this run's progress sink.
            tools::JobContext running = context;
            running.progress = &progress;
            ListedExtraction listed{ziptool::extractZip(picked, running), {}};
            const std::vector<std::int64_t> sizes = presentLengths(listed.extraction.files);
            // Entry i of sizes is paired with file i, so the two are taken to have the same length
            // and order.
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                const auto& file = listed.extraction.files[i];
                listed.list.push_back({fromPath(file), ziptool::getIconForFile(file), false, sizes[i]});
            }
            return listed;
        },
        [this](ListedExtraction listed) {
            // The list is set even after a failure, so a partial extraction still shows the files
            // that came out.
            files()->setFiles(std::move(listed.list));
            if (listed.extraction.failure)
                showError(Step::Read, bannerText(ziptool::kIncompleteExtraction, QString::fromUtf8(listed.extraction.failure->what())));
            m_extraction = std::move(listed.extraction);
        },
        // The extraction reports its own failures in its result; what else fails is shown too.
        [this](const JobFailure& failure) { showListFailure(failure); });
}

void ZipController::compressZip()
{
    // The extraction is captured by value, so a later pick that resets m_extraction leaves this
    // job's copy as it was.
    compressWith([picked = toPath(pickedPath()), extraction = m_extraction](const tools::JobContext& context) {
        return ziptool::compressExtracted(picked, extraction, context);
    });
}

} // namespace compactra
