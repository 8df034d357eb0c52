#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace compactra {

// What a running job may tell its owner: how far it is, and whether to stop.
// Used on the worker thread; reports are throttled on their way to the interface.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void report(qint64 done, qint64 total) = 0;
    virtual bool cancelled() const = 0;
};

// Runs engine jobs off the interface thread and brings their outcome back to it.
// Each pick starts a new generation; results of jobs from an older generation, or
// of jobs whose runner has been destroyed, are dropped, so a late result never
// lands on a newer file's state.
class TaskRunner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int kProgressIntervalMs = 50;

    explicit TaskRunner(QObject* parent = nullptr);
    ~TaskRunner() override;

    bool busy() const { return m_running > 0; }

    // Later results of jobs started before this call are dropped.
    void startNewGeneration() { ++m_generation; }

    template<typename Result>
    struct Callbacks {
        std::function<void(Result)> onResult;
        std::function<void(const QString& description)> onError;
        std::function<void(qint64 done, qint64 total)> onProgress = {};
    };

    // `job` runs on a worker thread and must own everything it uses. The callbacks
    // run on this object's thread, after `busy` has been cleared.
    template<typename Result, typename Job>
    void run(Job job, Callbacks<Result> callbacks)
    {
        auto outcome = std::make_shared<std::optional<Result>>();
        start(
            [job = std::move(job), outcome](ProgressSink& progress) { outcome->emplace(job(progress)); },
            [outcome, onResult = std::move(callbacks.onResult)] { onResult(std::move(**outcome)); },
            std::move(callbacks.onError), std::move(callbacks.onProgress));
    }

Q_SIGNALS:
    void busyChanged();

private:
    struct Shared;

    void start(std::function<void(ProgressSink&)> work, std::function<void()> deliverResult,
               std::function<void(const QString&)> deliverError, std::function<void(qint64, qint64)> deliverProgress);
    void finish();

    std::shared_ptr<Shared> m_shared;
    int m_running = 0;
    quint64 m_generation = 0;
};

} // namespace compactra
