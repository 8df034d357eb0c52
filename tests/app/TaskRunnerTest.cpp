#include "common/Error.h"
#include "shell/TaskRunner.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <latch>
#include <memory>

using namespace compactra;

class TaskRunnerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resultArrivesOnTheInterfaceThreadAfterBusyClears()
    {
        TaskRunner runner;
        QSignalSpy busy(&runner, &TaskRunner::busyChanged);
        std::optional<int> result;
        bool busyAtDelivery = true;
        QThread* deliveryThread = nullptr;
        QThread* workThread = nullptr;

        runner.run<int>([&workThread](ProgressSink&) {
            workThread = QThread::currentThread();
            return 42;
        }, {.onResult = [&](int value) {
                result = value;
                busyAtDelivery = runner.busy();
                deliveryThread = QThread::currentThread();
            },
            .onError = [](const QString&) { QFAIL("unexpected error"); }});
        QVERIFY(runner.busy());
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, 42);
        QVERIFY(!busyAtDelivery);
        QCOMPARE(deliveryThread, QThread::currentThread());
        QVERIFY(workThread != QThread::currentThread());
        QCOMPARE(busy.count(), 2);
    }

    void errorsArriveWithTheirDescription()
    {
        TaskRunner runner;
        QString error;
        runner.run<int>([](ProgressSink&) -> int { throw Error(ErrorKind::Malformed, "not an archive"); },
                        {.onResult = [](int) { QFAIL("unexpected result"); },
                         .onError = [&](const QString& description) { error = description; }});
        QTRY_COMPARE(error, QStringLiteral("not an archive"));
        QVERIFY(!runner.busy());
    }

    void aNewerGenerationDropsTheLateResult()
    {
        TaskRunner runner;
        auto release = std::make_shared<std::latch>(1);
        bool delivered = false;
        runner.run<int>([release](ProgressSink&) {
            release->wait();
            return 1;
        }, {.onResult = [&](int) { delivered = true; }, .onError = [&](const QString&) { delivered = true; }});

        runner.startNewGeneration(); // a new pick replaced the input
        int newer = 0;
        runner.run<int>([](ProgressSink&) { return 2; },
                        {.onResult = [&](int value) { newer = value; }, .onError = [](const QString&) {}});
        QTRY_COMPARE(newer, 2);
        QVERIFY(runner.busy()); // the old job is still running

        release->count_down();
        QTRY_VERIFY(!runner.busy());
        QTest::qWait(20);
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
            while (!progress.cancelled())
                QThread::msleep(1);
            sawCancel->store(true);
            finished->store(true);
            return 0;
        }, {.onResult = [&](int) { delivered = true; }, .onError = [&](const QString&) { delivered = true; }});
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
        runner.run<int>([](ProgressSink& progress) {
            for (int i = 1; i <= 100000; ++i)
                progress.report(i, 100000);
            return 0;
        }, {.onResult = [&](int) { done = true; },
            .onError = [](const QString&) {},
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
