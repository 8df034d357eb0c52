/*
 * Runs the window program's argument handling, openArgumentFile, against a fresh harness's shell
 * and checks where it lands: the home screen, or a tool with the named file or folder picked, plus
 * any banner posted. Each data row gives the arguments, the expected picked path relative to the
 * test's folder, the tool's title and subtitle, and the expected banner text. An empty string
 * means none. A second slot checks that holdBannersUntilShown keeps a posted banner queued until
 * its window is shown.
 */
#include "ScreenHarness.h"
#include "ToolFixtures.h"
#include "controllers/FileToolController.h"
#include "platform/Notifier.h"
#include "shell/WindowProgram.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;

// `compactra FILE`, as a file manager's "Open with" starts it: the window program's
// own handling of its arguments, on the real window.
class OpenWithScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("picked"); // relative to the working folder; empty: the home screen stays
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("banner");
        QTest::newRow("word document, relative path")
            << QStringList{"compactra", "path/to/report.docx"} << "path/to/report.docx" << "Word Compression"
            << "report.docx" << "";
        // Options before the path are passed over, and the path is still found.
        QTest::newRow("after an option")
            << QStringList{"compactra", "--disable-gpu", "path/to/report.docx"} << "path/to/report.docx"
            << "Word Compression" << "report.docx" << "";
        // A folder opens the Folder tool. path/to holds report.docx and movie.mkv, which gives
        // Items: 2.
        QTest::newRow("folder") << QStringList{"compactra", "path/to"} << "path/to" << "Folder Compression" << "Items: 2" << "";
        QTest::newRow("no file") << QStringList{"compactra"} << "" << "" << "" << "";
        QTest::newRow("only options") << QStringList{"compactra", "--disable-gpu"} << "" << "" << "" << "";
        // As a file manager passes it for %u; {root} is the test's folder.
        QTest::newRow("file URL") << QStringList{"compactra", "file://{root}/path/my%20report.docx"} << "path/my report.docx"
                                  << "Word Compression" << "my report.docx" << "";
        // A file no tool takes leaves the home screen in place and posts one banner.
        QTest::newRow("a type no tool takes")
            << QStringList{"compactra", "path/to/movie.mkv"} << "" << "" << "" << "Unknown document type";
    }

    void startArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, picked);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, banner);
        ScreenHarness app;
        // The program resolves a relative path against the folder it was started in.
        const QString root = app.platform().folders.temporary() + "/..";
        QVERIFY(QDir(root).mkpath("path/to"));
        compactra::testing::writePackage(root + "/path/to/report.docx", "word/media/", 400);
        compactra::testing::writeTestFile(root + "/path/to/movie.mkv", "not a tool's file");
        compactra::testing::writePackage(root + "/path/my report.docx", "word/media/", 400);
        arguments.replaceInStrings(QStringLiteral("{root}"), QDir(root).absolutePath());
        const QString started = QDir::currentPath();
        // The working folder becomes the test's folder for the call and is restored right after
        // it.
        QVERIFY(QDir::setCurrent(root));
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);

        openArgumentFile(app.shell(), arguments);
        QDir::setCurrent(started);
        QVERIFY(app.settle());

        Navigator& navigator = app.shell().navigator();
        if (picked.isEmpty()) {
            // Depth 1 is the home screen alone; a picked file pushes its tool, giving depth 2.
            QCOMPARE(navigator.depth(), 1);
            QVERIFY(app.find("toolGrid"));
        } else {
            QCOMPARE(navigator.depth(), 2);
            auto* tool = qobject_cast<FileToolController*>(navigator.topController());
            QVERIFY(tool);
            // The picked path is stored absolute, resolved from a relative argument or from the
            // URL, where %20 becomes a space.
            QCOMPARE(tool->pickedPath(), QDir(root).absoluteFilePath(picked));
            QTRY_VERIFY_WITH_TIMEOUT(!tool->isLoading(), 20000);
            QCOMPARE(textOf(app.find("shellTitle")), title);
            QCOMPARE(textOf(app.find("shellSubtitle")), subtitle);
        }
        QCOMPARE(banners.count(), banner.isEmpty() ? 0 : 1);
        if (!banner.isEmpty())
            QCOMPARE(banners.first().first().value<Banner>().message, banner);
        QVERIFY(app.waitForFrame());
        // The name comes from the data tag: "word document, relative path" becomes
        // open-with-word-document-relative-path.
        app.screenshot("open-with-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
    }

    // A banner posted before the window is on screen (the failed pick of a file named
    // when the program starts) waits for it instead of passing unseen.
    void aBannerWaitsForTheWindow()
    {
        ScreenHarness app;
        Notifier& notifier = app.shell().notifier();
        QQuickWindow notYetShown;
        // This window has not been shown, so the notifier must hold anything posted.
        holdBannersUntilShown(notYetShown, notifier);
        notifier.show(Banner{.title = QStringLiteral("Error"), .message = QStringLiteral("waiting"), .durationMs = 50});
        // 300 ms is six times the banner's 50 ms duration, so a banner shown unseen would already
        // be gone. Instead it must still be queued.
        QTest::qWait(300);
        QVERIFY(!notifier.showing());
        QCOMPARE(notifier.queued(), 1);

        notYetShown.show();
        // Showing the window releases the queued banner.
        QTRY_VERIFY(notifier.showing());
        QCOMPARE(notifier.current().message, QStringLiteral("waiting"));
        QCOMPARE(notifier.queued(), 0);
    }
};

QTEST_MAIN(OpenWithScreenTest)
#include "OpenWithScreenTest.moc"
