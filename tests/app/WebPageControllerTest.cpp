/*
 * Tests the controller that drives a web page, using a fake web runtime and a log that records its
 * lines. Each data row says whether the runtime starts and lists Steps that are replayed on the
 * controller after start. It then gives the expected initialized and isLoading flags and the
 * expected number of log lines. Load statuses arrive through loadingStateChanged, view failures
 * through fail, and close ends the page. The rows after Close check which late reports still
 * change the state.
 */
#include "FakeServices.h"
#include "controllers/WebPageController.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEngineLoadingInfo>

using namespace compactra;
using namespace compactra::testing;

namespace {

// One step of a page's life, as the screen and the web view report it.
enum class Step { Started, Succeeded, Failed, Stopped, ViewFailed, Close };

} // namespace

// Registers QList<Step> with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class WebPageControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statesOfThePage_data()
    {
        QTest::addColumn<bool>("runtimeStarts");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<bool>("isLoading");
        QTest::addColumn<int>("logLines");
        // With no load reported yet, an initialized page still counts as loading.
        QTest::newRow("starting") << true << QList<Step>{} << true << true << 0;
        QTest::newRow("loaded") << true << QList<Step>{Step::Started, Step::Succeeded} << true << false << 0;
        // A failed or stopped load ends its navigation as a finished one does.
        QTest::newRow("load failed") << true << QList<Step>{Step::Started, Step::Failed} << true << false << 0;
        QTest::newRow("load stopped") << true << QList<Step>{Step::Started, Step::Stopped} << true << false << 0;
        // A new LoadStarted after a success, as when a link is followed, sets the page loading
        // again.
        QTest::newRow("link followed") << true << QList<Step>{Step::Started, Step::Succeeded, Step::Started} << true << true << 0;
        // Setting runtime.failure makes the start fail: the page ends neither initialized nor
        // loading, and one line is logged.
        QTest::newRow("runtime missing") << false << QList<Step>{} << false << false << 1;
        QTest::newRow("view failed") << true << QList<Step>{Step::Started, Step::ViewFailed} << true << false << 1;
        // After close, a late LoadStarted no longer sets the page loading.
        QTest::newRow("late state after closing") << true << QList<Step>{Step::Started, Step::Succeeded, Step::Close, Step::Started}
                                                  << true << false << 0;
        // After close, a view failure is still logged. The page stays loading, as it was when it
        // was closed.
        QTest::newRow("late failure after closing") << true << QList<Step>{Step::Started, Step::Close, Step::ViewFailed}
                                                    << true << true << 1;
    }

    void statesOfThePage()
    {
        QFETCH(bool, runtimeStarts);
        QFETCH(QList<Step>, steps);
        QFETCH(bool, initialized);
        QFETCH(bool, isLoading);
        QFETCH(int, logLines);
        FakeWebRuntime runtime;
        if (!runtimeStarts)
            runtime.failure = QStringLiteral("no engine");
        RecordingDebugLog log;
        WebPageController web(runtime, log);
        QVERIFY(web.isLoading());
        QVERIFY(!web.initialized());
        web.start();
        // The engine starts after the waiting text had its chance to be drawn.
        QVERIFY(!web.initialized());
        // The condition also accepts a page that stopped loading, so the runtime-missing row,
        // which never initializes, ends without waiting for the timeout.
        QTRY_VERIFY(web.initialized() || !web.isLoading());
        for (const Step step : steps) {
            switch (step) {
            case Step::Started: web.loadingStateChanged(QWebEngineLoadingInfo::LoadStartedStatus); break;
            case Step::Succeeded: web.loadingStateChanged(QWebEngineLoadingInfo::LoadSucceededStatus); break;
            case Step::Failed: web.loadingStateChanged(QWebEngineLoadingInfo::LoadFailedStatus); break;
            case Step::Stopped: web.loadingStateChanged(QWebEngineLoadingInfo::LoadStoppedStatus); break;
            case Step::ViewFailed: web.fail(QStringLiteral("view gone")); break;
            case Step::Close: web.close(); break;
            }
        }
        QCOMPARE(web.initialized(), initialized);
        QCOMPARE(web.isLoading(), isLoading);
        QCOMPARE(log.lines.size(), logLines);
        // Each logged line carries this fixed prefix, whatever failure text was passed in.
        for (const QString& line : log.lines)
            QVERIFY(line.startsWith(QStringLiteral("Windows WebView error: ")));
    }

    void closingBeforeTheEngineStartsLeavesTheViewUnmade()
    {
        FakeWebRuntime runtime;
        RecordingDebugLog log;
        WebPageController web(runtime, log);
        QSignalSpy initialized(&web, &WebPageController::initializedChanged);
        // close runs before the deferred engine start. The 20 ms wait gives that start time to run
        // if it were still going to.
        web.start();
        web.close();
        QTest::qWait(20);
        QCOMPARE(initialized.size(), 0);
    }
};

QTEST_GUILESS_MAIN(WebPageControllerTest)
#include "WebPageControllerTest.moc"
