/*
 * Runs each job on the global thread pool and posts progress and the outcome back to the runner's
 * thread as queued calls. A Shared block outlives the runner so workers can still post after it is
 * gone. A generation number captured at start lets late deliveries be dropped, and a stop flag,
 * swapped out on cancel, lets jobs poll for cancellation. Any exception from a job becomes a
 * JobFailure.
 */
#include "shell/TaskRunner.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <mutex>

namespace compactra {

// Outlives the runner while jobs still run. The mutex makes "is the runner still
// there" and "post to it" one step, since the runner may be destroyed on the
// interface thread while a worker is about to post.
struct TaskRunner::Shared {
    std::mutex mutex;
    TaskRunner* runner = nullptr;

    template<typename Function>
    void post(Function&& function)
    {
        std::lock_guard lock(mutex);
        // Queued, so the function runs later on the runner's thread, not on the worker.
        if (runner)
            QMetaObject::invokeMethod(runner, std::forward<Function>(function), Qt::QueuedConnection);
    }
};

namespace {

class ThrottledProgress final : public ProgressSink {
public:
    ThrottledProgress(std::function<void(qint64, qint64)> post, std::shared_ptr<const std::atomic<bool>> stop)
        : m_post(std::move(post))
        , m_stop(std::move(stop))
    {
        m_sincePost.start();
    }

    void report(std::int64_t done, std::int64_t total) override
    {
        // Reports at 0, 20 and 60 ms post at 0 and 60; a report with done equal to total always
        // posts, so the end is never throttled away.
        if (m_posted && done < total && m_sincePost.elapsed() < TaskRunner::kProgressIntervalMs)
            return;
        m_posted = true;
        m_sincePost.restart();
        m_post(done, total);
    }

    bool cancelled() const override { return m_stop->load(); }

private:
    std::function<void(qint64, qint64)> m_post;
    std::shared_ptr<const std::atomic<bool>> m_stop;
    QElapsedTimer m_sincePost;
    bool m_posted = false;
};

} // namespace

TaskRunner::TaskRunner(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{
    m_shared->runner = this;
}

TaskRunner::~TaskRunner()
{
    // Holding the mutex waits out a post in progress; afterwards no new call is queued to this
    // object.
    std::lock_guard lock(m_shared->mutex);
    m_shared->runner = nullptr;
    *m_stop = true;
}

void TaskRunner::startNewGeneration(Running running)
{
    // For Running::Finish only the counter changes: older jobs run to their end but their
    // deliveries are dropped.
    ++m_generation;
    if (running == Running::Cancel) {
        *m_stop = true;
        // The old flag stays set for the old jobs while new jobs get a fresh one, so a cancel
        // never stops work started afterwards.
        m_stop = std::make_shared<std::atomic<bool>>(false);
    }
}

void TaskRunner::start(std::function<void(ProgressSink&)> work, std::function<void()> deliverResult,
                       std::function<void(const JobFailure&)> deliverError,
                       std::function<void(qint64, qint64)> deliverProgress)
{
    // Each delivery first checks that its generation is still current.
    auto current = [this, generation = m_generation] { return generation == m_generation; };

    // The worker holds its own shared pointers to Shared and to this generation's stop flag, so
    // both stay alive while it runs even after the runner is destroyed.
    QThreadPool::globalInstance()->start([shared = m_shared, stop = m_stop, work = std::move(work), current,
                                          deliverResult = std::move(deliverResult),
                                          deliverError = std::move(deliverError),
                                          deliverProgress = std::move(deliverProgress)]() mutable {
        ThrottledProgress progress(
            [&shared, current, deliverProgress](qint64 done, qint64 total) {
                if (deliverProgress)
                    shared->post([current, deliverProgress, done, total] {
                        if (current())
                            deliverProgress(done, total);
                    });
            },
            stop);

        // Engine errors keep their kind, so JobFailure::cancelled can tell a cancel apart; other
        // exceptions carry no kind.
        std::optional<JobFailure> failure;
        try {
            work(progress);
        } catch (const Error& error) {
            failure = JobFailure{error.kind(), QString::fromStdString(error.what())};
        } catch (const std::exception& error) {
            failure = JobFailure{std::nullopt, QString::fromStdString(describe(error))};
        } catch (...) {
            failure = JobFailure{std::nullopt, QStringLiteral("Unexpected failure")};
        }

        // Posted whatever the outcome; the generation check runs on arrival, so the outcome is
        // dropped if a new generation began meanwhile.
        shared->post([current, failure = std::move(failure), deliverResult = std::move(deliverResult),
                      deliverError = std::move(deliverError)] {
            if (!current())
                return;
            if (failure)
                deliverError(*failure);
            else
                deliverResult();
        });
    });
}

} // namespace compactra
