#include "shell/TaskRunner.h"

#include "common/Error.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>

namespace compactra {

// Outlives the runner while jobs still run. The mutex makes "is the runner still
// there" and "post to it" one step, since the runner may be destroyed on the
// interface thread while a worker is about to post.
struct TaskRunner::Shared {
    std::mutex mutex;
    TaskRunner* runner = nullptr;
    std::atomic<bool> cancelled = false;

    template<typename Function>
    void post(Function&& function)
    {
        std::lock_guard lock(mutex);
        if (runner)
            QMetaObject::invokeMethod(runner, std::forward<Function>(function), Qt::QueuedConnection);
    }
};

namespace {

class ThrottledProgress final : public ProgressSink {
public:
    ThrottledProgress(std::function<void(qint64, qint64)> post, const std::atomic<bool>& cancelled)
        : m_post(std::move(post))
        , m_cancelled(cancelled)
    {
        m_sincePost.start();
    }

    void report(qint64 done, qint64 total) override
    {
        if (m_posted && done < total && m_sincePost.elapsed() < TaskRunner::kProgressIntervalMs)
            return;
        m_posted = true;
        m_sincePost.restart();
        m_post(done, total);
    }

    bool cancelled() const override { return m_cancelled.load(); }

private:
    std::function<void(qint64, qint64)> m_post;
    const std::atomic<bool>& m_cancelled;
    QElapsedTimer m_sincePost;
    bool m_posted = false;
};

} // namespace

TaskRunner::TaskRunner(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->runner = this;
}

TaskRunner::~TaskRunner()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->runner = nullptr;
    m_shared->cancelled = true;
}

void TaskRunner::start(std::function<void(ProgressSink&)> work, std::function<void()> deliverResult,
                       std::function<void(const QString&)> deliverError,
                       std::function<void(qint64, qint64)> deliverProgress)
{
    const quint64 generation = m_generation;
    if (m_running++ == 0)
        Q_EMIT busyChanged();

    // Each delivery first checks that its generation is still current.
    auto current = [this, generation] { return generation == m_generation; };

    QThreadPool::globalInstance()->start([self = this, shared = m_shared, work = std::move(work), current,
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
            shared->cancelled);

        std::optional<QString> failure;
        try {
            work(progress);
        } catch (const std::exception& error) {
            failure = QString::fromStdString(error.what());
        } catch (...) {
            failure = QStringLiteral("Unexpected failure");
        }

        shared->post([current, failure = std::move(failure), deliverResult = std::move(deliverResult),
                      deliverError = std::move(deliverError), self] {
            self->finish();
            if (!current())
                return;
            if (failure)
                deliverError(*failure);
            else
                deliverResult();
        });
    });
}

void TaskRunner::finish()
{
    if (--m_running == 0)
        Q_EMIT busyChanged();
}

} // namespace compactra
