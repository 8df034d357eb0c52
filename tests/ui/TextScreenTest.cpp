/*
 * Drives the text tool's screen through a ScreenHarness whose platform answers the file picker
 * from a queue and exposes its folders, debug log and notifier for checks. One case picks a
 * whitespace-heavy file, compacts it, checks the size rows and downloads the result, comparing the
 * saved bytes. The other picks bytes that are not valid UTF-8 and expects a failed preview and one
 * error banner. Each case builds its own harness, so nothing carries over between them.
 */
#include "ScreenHarness.h"
#include "controllers/TxtController.h"
#include "platform/Notifier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

namespace {

} // namespace

class TextScreenTest : public QObject {
    Q_OBJECT

private:
    // Opens the tool from its home card and waits for the screen to settle, so later finds see the
    // tool's items rather than the home grid.
    static void openTextTool(ScreenHarness& app)
    {
        app.click(app.find(QStringLiteral("tool-card-txt")));
        QVERIFY(app.settle());
    }

private Q_SLOTS:
    void pickCompactAndDownload()
    {
        ScreenHarness app;
        // The 116-byte input mixes runs of spaces and tabs, CRLF endings, four blank lines and a
        // line of 40 spaces, each of which the compacted copy must shrink.
        QByteArray content = "Meeting   notes\t\t\r\n\r\n\r\n\r\n    - first item   \r\n- second\titem\r\n\r\n";
        content += QByteArray(40, ' ') + "\r\nEnd.   \r\n\r\n";
        const QString picked = writeTestFile(app.platform().folders.temporary() + "/../notes.txt", content);
        openTextTool(app);
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Select a TXT file to compact whitespace."));

        // The picker's answer must be queued before the action asks for a file.
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        QCOMPARE(app.platform().filePicker.last.extensions, (QStringList{"txt", "text"}));
        auto* controller = app.shell().registry().find<TxtController>();
        QVERIFY(controller);
        QTRY_VERIFY(!controller->isLoading());
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("notes.txt"));
        QCOMPARE(textOf(app.find("previewText")), QString::fromUtf8(content));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compact Text"));
        QCOMPARE(app.findAll("sizeRowValue").size(), 1);
        QCOMPARE(textOf(app.findAll("sizeRowValue").first()), QStringLiteral("116.00 B"));
        app.screenshot("text-picked");

        app.click(app.find("mainButton"));
        QTRY_VERIFY(controller->compressedSize() > 0);
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Text File"));
        QVERIFY(app.waitForFrame());
        // In the expected 48 bytes, runs of spaces become one, trailing blanks go, CRLF becomes
        // LF, runs of blank lines become one blank line and the final newlines drop; 1 - 48/116
        // gives 58.62%.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"116.00 B", "48.00 B", "58.62%"}));
        app.screenshot("text-compacted");

        app.click(app.find("mainButton"));
        const QString copy = app.platform().folders.downloads().value() + "/Zestpak_notes_compressed.txt";
        QTRY_VERIFY(QFile::exists(copy));
        QFile result(copy);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("Meeting notes\n\n - first item\n- second\titem\n\nEnd."));
        QVERIFY(app.platform().debugLog.lines.isEmpty());
        app.screenshot("text-downloaded");
    }

    void unreadablePreviewAndFailedCompaction()
    {
        ScreenHarness app;
        // These bytes are not valid UTF-8, so both the preview and the compaction must refuse
        // them.
        const QString picked = writeTestFile(app.platform().folders.temporary() + "/../latin1.txt", "caf\xE9 cr\xE8me");
        openTextTool(app);
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        auto* controller = app.shell().registry().find<TxtController>();
        QTRY_COMPARE(controller->previewText(), QStringLiteral("Could not read preview"));
        QTRY_VERIFY(!controller->isLoading());

        // The spy is attached before the click so that the banner posted by the failed compaction
        // is recorded.
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        app.click(app.find("mainButton"));
        QTRY_COMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Error"));
        QVERIFY2(banner.message.startsWith("Compression failed: The file is not valid UTF-8"), qPrintable(banner.message));
        QCOMPARE(controller->compressedSize(), 0);
        QTRY_VERIFY(app.find("notificationBanner"));
        app.screenshot("text-compaction-failed");
    }
};

QTEST_MAIN(TextScreenTest)
#include "TextScreenTest.moc"
