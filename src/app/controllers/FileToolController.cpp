/*
 * Drives one file tool's screen through picking, compressing, saving and the stages shown between
 * them. Every pick goes through take(), which measures the file, starts new generations on both
 * runners so that older jobs' callbacks are dropped, clears the outcome and then calls the
 * subclass's picked() hook. Compress, read and save jobs run on TaskRunner workers, and each one
 * ends in settle(), which derives the stage from the outcome, the reading flag and the pick. A
 * ProcessFolder shared through m_scratch and the jobs' keeper copies holds the tool's temporary
 * folder until its last holder goes.
 */
#include "controllers/FileToolController.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/ProcessFolder.h"
#include "controllers/ControllerSupport.h"
#include "platform/Notifier.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace compactra {

namespace fs = std::filesystem;

// Services is held by reference, so it must outlive the controller.
FileToolController::FileToolController(const Services& services, Config config, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_config(std::move(config))
{
}

QString FileToolController::pickedName() const
{
    return QFileInfo(m_picked).fileName();
}

QString FileToolController::resultPath() const
{
    return fromPath(m_outcome.resultFile);
}


void FileToolController::pick()
{
    const tools::ToolDescriptor& tool = m_config.tool;
    FileDialog dialog{.title = m_config.dialogTitle,
                      .startFolder = m_services.filePicker->lastFolder,
                      .typesName = fromView(tool.typesName)};
    // With no folder remembered from an earlier pick, the tool's descriptor chooses between
    // Pictures and Documents.
    if (dialog.startFolder.isEmpty())
        dialog.startFolder = tool.startsInPictures ? m_services.folders->pictures() : m_services.folders->documents();
    for (const std::string_view extension : tool.extensions)
        dialog.extensions.append(fromView(extension));
    // A cancelled dialog yields nullopt and leaves the current pick as it was.
    const std::optional<QString> chosen = tool.picksFolder ? m_services.filePicker->pickFolder(dialog)
                                                           : m_services.filePicker->pickFile(dialog);
    if (chosen)
        take(*chosen);
}

void FileToolController::pickPath(const QString& path)
{
    if (admits(path))
        take(path);
}

bool FileToolController::dragEntered(const QList<QUrl>& urls)
{
    // Only the first URL is checked, and an empty drag is refused without a banner.
    return !urls.isEmpty() && admits(urls.first());
}

void FileToolController::pickDropped(const QList<QUrl>& urls)
{
    if (!dragEntered(urls))
        return;
    const QString first = urls.first().toLocalFile();
    take(first);
    // The note needs m_picked to equal the first item, so it is skipped when take() could not read
    // a new file's length. Dropping three items gives "Only the first of the 3 dropped items was
    // taken".
    if (urls.size() > 1 && m_picked == first)
        m_services.notifier->show(Banner{.title = QStringLiteral("Info"),
                                         .message = QStringLiteral("Only the first of the %1 dropped items was taken: %2")
                                                        .arg(urls.size())
                                                        .arg(pickedName())});
}

bool FileToolController::admits(const QUrl& url)
{
    // Anything that is not a local file is refused, with its display form named in the banner.
    if (url.isLocalFile())
        return admits(url.toLocalFile());
    refuse(url.toDisplayString() + QStringLiteral(" is not a file on this computer"));
    return false;
}

bool FileToolController::admits(const QString& path)
{
    // The descriptor alone decides both whether the path is taken and how a refusal is worded.
    if (m_config.tool.takes(toPath(path)))
        return true;
    refuse(QString::fromStdString(m_config.tool.refusal(toPath(path))));
    return false;
}

void FileToolController::take(const QString& chosen)
{
    qint64 length = 0;
    // A folder is not measured here, so its size stays 0 until the tool sets one through
    // setOriginalBytes.
    try {
        if (!m_config.tool.picksFolder)
            length = fileLength(toPath(chosen));
    } catch (const Error& error) {
        // Returning here leaves the old pick, its jobs and its outcome untouched.
        showError(Step::Pick, bannerText(m_config.tool.pickFailed, QString::fromUtf8(error.what())));
        return;
    }
    // The new file wins: whatever still runs for the old one stops and is dropped.
    // A download in flight finishes, but no longer touches this state.
    m_jobs.startNewGeneration();
    m_downloads.startNewGeneration(TaskRunner::Running::Finish);
    // The old read job's callbacks were just dropped, so its onResult will never clear this flag.
    m_reading = false;
    m_picked = chosen;
    m_originalSize = length;
    // Remembered so that the next dialog opens in this file's folder.
    m_services.filePicker->lastFolder = QFileInfo(chosen).absolutePath();
    setOutcome({});
    setStage(Stage::Picked);
    Q_EMIT pickedChanged();
    // Runs last, so the subclass hook sees the new path, the stage and the empty outcome.
    picked();
}

void FileToolController::refuse(const QString& reason)
{
    const Banner banner = errorBanner(Step::Pick, bannerText(m_config.tool.pickFailed, reason));
    if (!m_services.notifier->pending(banner))
        m_services.notifier->show(banner);
}

void FileToolController::compress()
{
    // The job captures the descriptor's address and a copy of the path, so a later pick cannot
    // change what it compresses.
    compressWith([tool = &m_config.tool, picked = toPath(m_picked)](const tools::JobContext& context) {
        return tool->run(picked, context);
    });
}

void FileToolController::compressWith(std::function<tools::ToolOutcome(const tools::JobContext&)> job)
{
    // An empty nothingPicked makes this tool ignore a compress without a pick.
    if (m_picked.isEmpty()) {
        if (!m_config.nothingPicked.empty())
            showError(Step::Start, bannerText(m_config.nothingPicked));
        return;
    }
    // Not offered until the whole file is read.
    if (m_reading)
        return;
    // The clock is read here, on the interface thread, never by the job.
    Scratch folder = scratch();
    tools::JobContext context{.temporaryFolder = folder.folder,
                              .nowMilliseconds = m_services.clock->nowMilliseconds(),
                              .log = logFromWorker()};
    // -1 shows indeterminate progress until the job reports its first done and total.
    setProgress(-1);
    setStage(Stage::Busy);
    m_jobs.run<tools::ToolOutcome>(
        [job = std::move(job), context = std::move(context), keeper = std::move(folder.keeper)](ProgressSink& sink) {
            // The captured context is const in this non-mutable lambda, so a copy takes the
            // worker's ProgressSink, which exists only while the job runs.
            tools::JobContext running = context;
            running.progress = &sink;
            return job(running);
        },
        {.onResult = [this](tools::ToolOutcome outcome) {
             // The job measured the file again; a file that changed since the pick shows its new size.
             setOriginalBytes(outcome.originalSize);
             for (const tools::Notice& notice : outcome.notices)
                 m_services.notifier->show(Banner{.title = QString::fromStdString(notice.title),
                                                  .message = QString::fromStdString(notice.text)});
             // Set before settle(), so settle() sees the result and moves to Done when the outcome
             // offers one.
             setOutcome(std::move(outcome));
             settle();
             // The hook runs after the stage has settled.
             compressed();
         },
         .onError = [this](const JobFailure& failure) {
             // A failure, cancelled or not, clears any earlier result, so settle() falls back to
             // Picked or Reading.
             setOutcome({});
             settle();
             if (failure.cancelled())
                 return;
             showError(Step::Compress, bannerText(m_config.tool.compressFailed, failure.description));
             if (!m_config.failureLog.empty())
                 m_services.debugLog->write(bannerText(m_config.failureLog, failure.description));
         },
         .onProgress = [this](qint64 done, qint64 total) { showProgress(done, total); }});
}

void FileToolController::download()
{
    if (!hasResult())
        return;
    std::optional<QString> folder = m_services.folders->downloads();
    if (!folder) {
        // Tools that refuse stop here with their own banner; the others save into Documents
        // instead.
        if (m_config.tool.withoutDownloads == tools::WithoutDownloads::Refuse) {
            showError(Step::Save, bannerText(m_config.tool.noDownloadsMessage));
            return;
        }
        folder = m_services.folders->documents();
    }
    // Checked on the interface thread; the worker only acts on the answer.
    const bool makeFolder = !QFileInfo(*folder).isDir();
    // Busy while copying; settle() then returns to Done, since the outcome is unchanged.
    setStage(Stage::Busy);
    // The result stays while it is copied, even if the tool closes meanwhile.
    m_downloads.run<std::optional<fs::path>>(
        [tool = &m_config.tool, picked = toPath(m_picked), outcome = m_outcome, folder = toPath(*folder),
         now = m_services.clock->nowMilliseconds(), keeper = m_scratch, makeFolder](ProgressSink&) {
             // Documents, where a download falls back to, may not exist yet.
             if (makeFolder)
                 fs::create_directories(folder);
             // The worker has only copies of the path, the outcome and the clock reading, so a
             // later pick cannot change what is delivered.
             return tool->deliver(picked, outcome, folder, now);
         },
        {.onResult = [this](const std::optional<fs::path>&) { settle(); },
         .onError = [this](const JobFailure& failure) {
             // A failed save keeps the result, so settle() returns to Done and the save can be
             // asked for again.
             settle();
             showError(Step::Save, bannerText(m_config.tool.saveFailed, failure.description));
         }});
}

void FileToolController::readInBackground(std::function<void(ProgressSink&)> job, std::function<void()> onDone,
                                          std::function<void(const JobFailure&)> onError, std::function<void()> onProgress)
{
    // Set before the job starts, so compressWith does nothing while the file is still being read.
    m_reading = true;
    setProgress(0);
    setStage(Stage::Reading);
    m_jobs.run<bool>(
        [job = std::move(job)](ProgressSink& progress) {
            job(progress);
            return true;
        },
        {.onResult = [this, onDone](bool) {
             // Cleared before the callback and settle(), so settle() leaves Reading for Picked or
             // Done.
             m_reading = false;
             onDone();
             settle();
         },
         .onError = [this, onError](const JobFailure& failure) {
             m_reading = false;
             onError(failure);
             settle();
         },
         .onProgress = [this, onProgress](qint64 done, qint64 total) {
             // For example, done 30 of a total of 120 gives 0.25, and a total of 0 gives -1.
             showProgress(done, total);
             onProgress();
         }});
}

void FileToolController::stopReading()
{
    if (!m_reading)
        return;
    // The new generation drops the read job's callbacks, so neither onDone nor onError will clear
    // the flag; it is cleared here instead.
    m_jobs.startNewGeneration();
    m_reading = false;
    settle();
}

FileToolController::Scratch FileToolController::scratch()
{
    const fs::path shared = toPath(m_services.folders->temporary());
    // Made once per controller and reused by every later job.
    if (!m_scratch) {
        try {
            m_scratch = std::make_shared<const ProcessFolder>(ProcessFolder::make(shared, m_config.tool.id));
        } catch (const Error& error) {
            m_services.debugLog->write(QString::fromUtf8(error.what()));
            // The failure is only logged, and the job falls back to the shared folder with no
            // keeper; m_scratch stays null, so the next call tries again.
            return {shared, nullptr};
        }
    }
    return {m_scratch->path(), m_scratch};
}

Banner FileToolController::errorBanner(Step, const QString& message) const
{
    // The step is unused here and is passed for subclasses that style their own banner.
    return Banner{.title = QStringLiteral("Error"), .message = message};
}

void FileToolController::showError(Step step, const QString& message)
{
    m_services.notifier->show(errorBanner(step, message));
}

void FileToolController::setOriginalBytes(qint64 bytes)
{
    // An unchanged size emits nothing, so a job that measures the same length causes no
    // pickedChanged.
    if (bytes == m_originalSize)
        return;
    m_originalSize = bytes;
    Q_EMIT pickedChanged();
}

void FileToolController::setStage(Stage stage)
{
    // Equal values emit nothing, so QML bindings are not evaluated again for a repeated stage.
    if (stage == m_stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
}

void FileToolController::setProgress(double progress)
{
    // Doubles are compared exactly, so a repeated -1 or the same ratio emits only once.
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void FileToolController::setOutcome(tools::ToolOutcome outcome)
{
    // Unlike the other setters, this one always emits, because outcomes are not compared.
    m_outcome = std::move(outcome);
    Q_EMIT resultChanged();
}

void FileToolController::settle()
{
    // A result wins even while reading, and Busy is never derived, so every job leaves Busy here.
    // For example, a failed compress with a pick and no reading in progress lands on Picked.
    setStage(hasResult() ? Stage::Done : m_reading ? Stage::Reading : hasPick() ? Stage::Picked : Stage::Empty);
}

std::function<void(const std::string&)> FileToolController::logFromWorker()
{
    // Lines are handed to the interface thread, and dropped once the controller is gone.
    QPointer<FileToolController> self(this);
    // The returned function may be called on a worker thread, and all it does there is post to the
    // application object.
    return [self](const std::string& line) {
        // Posting to the application object runs the write on the interface thread's event loop
        // rather than on the worker.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, text = QString::fromStdString(line)] {
            if (self)
                self->m_services.debugLog->write(text);
        });
    };
}

} // namespace compactra
