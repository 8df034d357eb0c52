/*
 * Tests a runner that runs a job on another thread and hands its result, failure or progress to
 * callbacks on the thread that called run. Each test starts jobs with run<int>, then waits with
 * QTRY_ macros, which process events while polling so that queued deliveries can reach the test
 * thread. Jobs and the test coordinate through latches and atomics held in shared_ptrs that the
 * job lambdas capture by value. A new generation or the runner's destruction cuts old jobs off
 * from their callbacks. The tests also check whether such a job sees cancelled().
 */
#include "common/Error.h"
#include "shell/TaskRunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace compactra;

class TaskRunnerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultArrivesOnTheInterfaceThread()
    {
        TaskRunner runner;
        std::optional<int> result;
        QThread* deliveryThread = nullptr;
        QThread* workThread = nullptr;

        // The job records the thread that ran it, and onResult records where it was called, so the
        // test can require the two to differ.
        runner.run<int>([&workThread](ProgressSink&) {
            workThread = QThread::currentThread();
            return 42;
        }, {.onResult = [&](int value) {
                result = value;
                deliveryThread = QThread::currentThread();
            },
            .onError = [](const JobFailure&) { QFAIL("unexpected error"); }});
        // A plain QVERIFY here would check before the queued result could arrive; QTRY_VERIFY
        // keeps processing events until it does or the timeout passes.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, 42);
        QCOMPARE(deliveryThread, QThread::currentThread());
        QVERIFY(workThread != QThread::currentThread());
    }

    void errorsArriveWithTheirKindAndDescription()
    {
        TaskRunner runner;
        std::optional<JobFailure> engine;
        std::optional<JobFailure> other;
        // Two jobs fail at once. One throws the engine's Error and should keep its ErrorKind. The
        // other throws a plain std::runtime_error, whose what() text should become the
        // description.
        runner.run<int>([](ProgressSink&) -> int { throw Error(ErrorKind::Malformed, "not an archive"); },
                        {.onResult = [](int) { QFAIL("unexpected result"); },
                         .onError = [&](const JobFailure& failure) { engine = failure; }});
        runner.run<int>([](ProgressSink&) -> int { throw std::runtime_error("bad_alloc"); },
                        {.onResult = [](int) { QFAIL("unexpected result"); },
                         .onError = [&](const JobFailure& failure) { other = failure; }});
        QTRY_VERIFY(engine && other);
        QCOMPARE(engine->kind, ErrorKind::Malformed);
        QCOMPARE(engine->description, QStringLiteral("not an archive"));
        // For an exception that is not an Error, kind is empty and only the description is filled.
        QVERIFY(!other->kind);
        QCOMPARE(other->description, QStringLiteral("bad_alloc"));
    }

    void aNewerGenerationCancelsTheOldJobAndDropsItsResult_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("let it finish") << false;
    }
    void aNewerGenerationCancelsTheOldJobAndDropsItsResult()
    {
        QFETCH(bool, cancel);
        TaskRunner runner;
        // The latch holds the old job until the newer job's result has arrived, so the order is
        // fixed: the newer job finishes first, then the old one.
        auto release = std::make_shared<std::latch>(1);
        auto sawCancel = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        bool delivered = false;
        runner.run<int>([=](ProgressSink& progress) {
            release->wait();
            sawCancel->store(progress.cancelled());
            finished->store(true);
            return 1;
        }, {.onResult = [&](int) { delivered = true; }, .onError = [&](const JobFailure&) { delivered = true; }});

        // A new pick replaced the input.
        runner.startNewGeneration(cancel ? TaskRunner::Running::Cancel : TaskRunner::Running::Finish);
        int newer = 0;
        bool newerCancelled = true;
        // In both data rows the old job's result must be dropped. The parameter passed to
        // startNewGeneration decides only whether the old job then sees cancelled(); the new
        // generation's job starts uncancelled.
        runner.run<int>([&newerCancelled](ProgressSink& progress) {
            newerCancelled = progress.cancelled();
            return 2;
        }, {.onResult = [&](int value) { newer = value; }, .onError = [](const JobFailure&) {}});
        QTRY_COMPARE(newer, 2);
        QVERIFY(!newerCancelled);

        release->count_down();
        QTRY_VERIFY(finished->load());
        // finished shows only that the job returned, not that a delivery was attempted. The short
        // wait gives a wrongly delivered result time to arrive before delivered is checked.
        QTest::qWait(20);
        QCOMPARE(sawCancel->load(), cancel);
        QVERIFY(!delivered);
    }

    void aDestroyedRunnerDeliversNothingAndCancelsItsJob()
    {
        auto runner = std::make_unique<TaskRunner>();
        auto started = std::make_shared<std::latch>(1);
        auto sawCancel = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        bool delivered = false;
        runner->run<int>([=](ProgressSink& progress) {
            started->count_down();
            // This loop ends only when the job is cancelled, so finished turning true proves that
            // destroying the runner cancelled it.
            while (!progress.cancelled())
                QThread::msleep(1);
            sawCancel->store(true);
            finished->store(true);
            return 0;
        }, {.onResult = [&](int) { delivered = true; }, .onError = [&](const JobFailure&) { delivered = true; }});
        // Waiting for the latch ensures the job is inside its loop before the runner is destroyed.
        started->wait();
        runner.reset();
        QTRY_VERIFY(finished->load());
        QTest::qWait(20);
        QVERIFY(sawCancel->load());
        QVERIFY(!delivered);
    }

    void progressIsThrottledButTheLastStepArrives()
    {
        TaskRunner runner;
        QList<qint64> steps;
        bool done = false;
        // The job reports 100000 steps. The test then requires fewer than 1000 to be delivered, in
        // ascending order, with 100000 last: throttling drops steps in between but never the final
        // one.
        runner.run<int>([](ProgressSink& progress) {
            for (int i = 1; i <= 100000; ++i)
                progress.report(i, 100000);
            return 0;
        }, {.onResult = [&](int) { done = true; },
            .onError = [](const JobFailure&) {},
            .onProgress = [&](qint64 step, qint64 total) {
                QCOMPARE(total, 100000);
                steps << step;
            }});
        QTRY_VERIFY(done);
        QVERIFY(!steps.isEmpty());
        QVERIFY(steps.size() < 1000);
        QCOMPARE(steps.last(), 100000);
        QVERIFY(std::is_sorted(steps.begin(), steps.end()));
    }
};

QTEST_GUILESS_MAIN(TaskRunnerTest)
#include "TaskRunnerTest.moc"
