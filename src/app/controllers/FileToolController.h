#pragma once

#include "shell/TaskRunner.h"
#include "tools/Tool.h"

#include <QObject>
#include <QQmlEngine>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace compactra {

class ProcessFolder;
struct Banner;
struct Services;

// What every file tool's controller shares: the picked file, the job's outcome, the
// stage the screen shows, progress, the runners and the banners. A tool's own
// controller is a thin subclass that gives these values and verbs the product's
// names for that tool; every rule that decides an outcome is in the tool's engine job.
// Subclasses name their base with its namespace: Qt 6.4's type registrar drops an
// unqualified base, and QML would then see none of the base's properties.
class FileToolController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each tool's controller extends it")
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stageChanged)
    Q_PROPERTY(bool hasPick READ hasPick NOTIFY pickedChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    // Empty: nothing picked. Picked: a file, no result offered. Busy: a job runs for
    // the picked file. Done: a result is offered for download or saving. Reading: the
    // picked file is shown while the rest of it is still read; nothing is compressed yet.
    enum class Stage { Empty, Picked, Busy, Done, Reading };
    Q_ENUM(Stage)

    // The steps whose failures show a banner.
    // Start is a compress asked for before anything was picked.
    enum class Step { Pick, Read, Start, Compress, Save };

    Stage stage() const { return m_stage; }
    bool isLoading() const { return m_stage == Stage::Busy; }
    bool hasPick() const { return !m_picked.isEmpty(); }
    bool hasResult() const { return m_outcome.offersResult(); }
    // Share of the work done while busy, 0 to 1; -1 when not known.
    double progress() const { return m_progress; }

    const tools::ToolDescriptor& tool() const { return m_config.tool; }
    QString pickedPath() const { return m_picked; }
    QString pickedName() const;
    qint64 originalBytes() const { return m_originalSize; }
    qint64 resultBytes() const { return m_outcome.resultSize; }
    // The offered result's file; empty when there is none or it is held in memory.
    QString resultPath() const;
    const tools::ToolOutcome& outcome() const { return m_outcome; }

    // A file or folder given rather than chosen in the dialog (dropped on the screen,
    // or named when the program starts): picked as if chosen there, when the dialog
    // would have offered it; otherwise the pick-failure banner says why not.
    Q_INVOKABLE void pickPath(const QString& path);
    // A drag entering the screen: whether the tool takes the first of its items. A
    // refused drag never drops, so the pick-failure banner says why as it enters.
    Q_INVOKABLE bool dragEntered(const QList<QUrl>& urls);
    // The tool picks one file: the first of `urls`, and a banner says when others
    // were left out.
    Q_INVOKABLE void pickDropped(const QList<QUrl>& urls);

Q_SIGNALS:
    void stageChanged();
    void pickedChanged();
    void resultChanged();
    void progressChanged();

protected:
    struct Config {
        const tools::ToolDescriptor& tool;
        QString dialogTitle;
        std::string_view nothingPicked; // banner when compressing without a pick
        std::string_view failureLog = {}; // debug-log line prefix of a failed compression
    };

    FileToolController(const Services& services, Config config, QObject* parent);

    // The system's open dialog (its folder dialog for a tool that packs a folder); a
    // new pick replaces the old one and cancels its jobs, a file whose length cannot
    // be read changes nothing. A folder's size is the tool's to find.
    void pick();
    // The tool's compress step for the picked file.
    void compress();
    // Another job as the compress step (the spreadsheet tools compress what they read).
    void compressWith(std::function<tools::ToolOutcome(const tools::JobContext&)> job);
    // Copies or saves the offered result into Downloads (or where the tool says).
    void download();

    // After a successful pick: a tool that reads its file on picking starts here.
    virtual void picked() { }
    // After a compress step that succeeded.
    virtual void compressed() { }
    void setOriginalBytes(qint64 bytes);
    // The banner of a failed step; the house "Error" banner unless a tool styles its own.
    virtual Banner errorBanner(Step step, const QString& message) const;

    // Runs `job` on the worker as part of the current pick, busy meanwhile.
    template<typename Result>
    void runForPick(std::function<Result(ProgressSink&)> job, std::function<void(Result)> onResult,
                    std::function<void(const JobFailure&)> onError)
    {
        setProgress(-1);
        setStage(Stage::Busy);
        m_jobs.run<Result>(std::move(job), {.onResult = [this, onResult](Result result) {
                                                onResult(std::move(result));
                                                settle();
                                            },
                                            .onError = [this, onError](const JobFailure& failure) {
                                                onError(failure);
                                                settle();
                                            },
                                            .onProgress = [this](qint64 done, qint64 total) { showProgress(done, total); }});
    }

    // Runs `job` on the worker as part of the current pick while the file is already
    // shown: the stage is Reading until the job ends, and `onProgress` hears how far it is.
    void readInBackground(std::function<void(ProgressSink&)> job, std::function<void()> onDone,
                          std::function<void(const JobFailure&)> onError, std::function<void()> onProgress);
    // Ends a reading in the background early, when its file failed elsewhere.
    void stopReading();

    // Where this tool's jobs write: a folder of its own inside the program's temporary
    // folder, made at first use. It goes, with everything the tool wrote, once the
    // controller and every job holding `keeper` are gone (the program's temporary
    // folder itself when the tool's own cannot be made).
    struct Scratch {
        std::filesystem::path folder;
        std::shared_ptr<const ProcessFolder> keeper;
    };
    Scratch scratch();

    void showError(Step step, const QString& message);
    const Services& services() const { return m_services; }
    // Debug-log lines from a job's worker thread.
    std::function<void(const std::string&)> logFromWorker();

private:
    void take(const QString& chosen);
    // Whether the tool takes what was dropped or named; the banner says why not.
    bool admits(const QUrl& url);
    bool admits(const QString& path);
    // The pick-failure banner with `reason`, unless it already shows or waits: a drag
    // moved in and out again is told once.
    void refuse(const QString& reason);
    void setStage(Stage stage);
    void setProgress(double progress);
    void setOutcome(tools::ToolOutcome outcome);
    // Back to the stage that the pick and the outcome call for.
    void settle();
    void showProgress(qint64 done, qint64 total) { setProgress(total > 0 ? double(done) / double(total) : -1); }

    const Services& m_services;
    const Config m_config;
    std::shared_ptr<const ProcessFolder> m_scratch;
    TaskRunner m_jobs;
    TaskRunner m_downloads;
    QString m_picked;
    qint64 m_originalSize = 0;
    tools::ToolOutcome m_outcome;
    Stage m_stage = Stage::Empty;
    bool m_reading = false;
    double m_progress = -1;
};

} // namespace compactra
