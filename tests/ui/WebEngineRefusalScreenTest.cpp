#include "ScreenHarness.h"
#include "platform/QtPlatformServices.h"

#include <QApplication>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;

// The real web engine, as root with its sandbox on, as the program meets it when a
// person starts it as root: Chromium would end the process the moment a web view
// starts it. The page must show its waiting text, and Back must work.
class WebEngineRefusalScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void policyPageAsRootFallsBack_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("privacy") << "PrivacyPolicyWindowsView";
        QTest::newRow("terms") << "TermsConditionWindowsView";
    }

    void policyPageAsRootFallsBack()
    {
        if (geteuid() != 0)
            QSKIP("Chromium refuses only a privileged start");
        QFETCH(QString, screen);
        QtWebRuntime runtime;
        ScreenHarness app(&runtime);
        app.click(app.find(QStringLiteral("settingsButton")));
        QVERIFY(app.settle());
        app.click(app.find(QStringLiteral("settingsTile-") + screen));
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/") + screen);

        QTRY_VERIFY(!app.find(QStringLiteral("webViewOverlay")));
        QCOMPARE(textOf(app.find(QStringLiteral("webViewWaiting"))), QStringLiteral("Initializing WebView..."));
        QVERIFY(!app.find(QStringLiteral("webViewSpinner")));
        QVERIFY(!app.find(QStringLiteral("policyWebView")));
        QCOMPARE(app.platform().debugLog.lines.filter(QStringLiteral("Windows WebView error: ")).size(), 1);
        // Long enough for a web view, had one been made, to have started Chromium.
        QTest::qWait(1000);
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("policy-refused-as-root"));

        app.click(app.find(QStringLiteral("backButton")));
        QVERIFY(app.settle());
        QCOMPARE(app.shell().navigator().topName(), QStringLiteral("/SettingsView"));
    }
};

int main(int argc, char* argv[])
{
    // The sandbox stays on, as in the program: whatever the calling shell set is dropped.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    WebEngineRefusalScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WebEngineRefusalScreenTest.moc"
