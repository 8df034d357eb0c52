#pragma once

#include "common/Error.h"
#include "common/ProgressSink.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace compactra {

// Why a job ended without a result: the engine's error kind when it threw one, and
// a description a user can read.
struct JobFailure {
    std::optional<ErrorKind> kind;
    QString description;

    bool cancelled() const { return kind == ErrorKind::Cancelled; }
};

// Runs engine jobs off the interface thread and brings their outcome back to it.
// Each pick starts a new generation: the jobs of older generations are asked to
// stop (through the ProgressSink they were given) and whatever they still deliver
// is dropped, so a late result never lands on a newer file's state. Destroying the
// runner asks every job to stop.
class TaskRunner : public QObject {
    Q_OBJECT

public:
    static constexpr int kProgressIntervalMs = 50;

    explicit TaskRunner(QObject* parent = nullptr);
    ~TaskRunner() override;

    enum class Running { Cancel, Finish };
    // Later deliveries of jobs started before this call are dropped; with
    // Running::Cancel those jobs are also asked to stop.
    void startNewGeneration(Running running = Running::Cancel);

    template<typename Result>
    struct Callbacks {
        std::function<void(Result)> onResult;
        std::function<void(const JobFailure&)> onError;
        std::function<void(qint64 done, qint64 total)> onProgress = {};
    };

    // `job` runs on a worker thread and must own everything it uses. The callbacks
    // run on this object's thread.
    template<typename Result, typename Job>
    void run(Job job, Callbacks<Result> callbacks)
    {
        auto outcome = std::make_shared<std::optional<Result>>();
        start(
            [job = std::move(job), outcome](ProgressSink& progress) { outcome->emplace(job(progress)); },
            [outcome, onResult = std::move(callbacks.onResult)] { onResult(std::move(**outcome)); },
            std::move(callbacks.onError), std::move(callbacks.onProgress));
    }

private:
    struct Shared;

    void start(std::function<void(ProgressSink&)> work, std::function<void()> deliverResult,
               std::function<void(const JobFailure&)> deliverError, std::function<void(qint64, qint64)> deliverProgress);

    std::shared_ptr<Shared> m_shared;
    // Set when the current generation's jobs are to stop.
    std::shared_ptr<std::atomic<bool>> m_stop;
    quint64 m_generation = 0;
};

} // namespace compactra
