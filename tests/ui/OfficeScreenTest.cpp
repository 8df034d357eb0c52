/*
 * Drives the Word and PowerPoint tools through the real window. It covers drops on the home screen
 * and on an open tool, picks through the harness's file picker, compression with its busy layout,
 * and the result rows, banners and download that follow. Fixture packages come from writePackage,
 * and banners are caught by a QSignalSpy on the notifier's posted signal. Each slot starts its own
 * ScreenHarness, so no pick or banner carries over between slots.
 */
#include "ScreenHarness.h"
#include "ToolFixtures.h"
#include "controllers/DocxController.h"
#include "platform/Notifier.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writePackage;

class OfficeScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A file dropped on the home screen opens its tool with it picked; one of a type
    // the tool does not take, dropped on the tool, gets the tool's pick banner.
    void dropsPickFilesAsTheDialogWould()
    {
        ScreenHarness app;
        const QString report = writePackage(app.platform().folders.temporary() + "/../report.docx", "word/media/", 400);
        const QString wrong = app.platform().folders.temporary() + "/../archive.rar";
        // Four bytes in a .rar file, which the Word tool must reject as type RAR.
        QFile file(wrong);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Rar!");
        file.close();

        // Dropping the report on the home screen opens the Word tool with the file already picked.
        // settle is awaited before the title is read.
        QVERIFY(app.drop(QUrl::fromLocalFile(report)));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("Word Compression"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("report.docx"));

        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        // A rejected drop returns false, posts exactly one banner and leaves the earlier pick in
        // place.
        QVERIFY(!app.drop(QUrl::fromLocalFile(wrong)));
        QCOMPARE(banners.count(), 1);
        QCOMPARE(banners.first().first().value<Banner>().message,
                 QStringLiteral("Failed to pick file: archive.rar is of type RAR; this tool takes Word documents"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("report.docx"));
        QVERIFY(app.waitForFrame());
        app.screenshot("docx-wrong-drop");
    }

    void wordPickCompressAndDownload()
    {
        ScreenHarness app;
        const QString picked = writePackage(app.platform().folders.temporary() + "/../report.docx", "word/media/", 2400);
        // This slot opens the tool by clicking its card directly rather than through openTool.
        app.click(app.find(QStringLiteral("tool-card-docx")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("Word Compression"));
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Select a DOCX file to compress."));
        app.screenshot("docx-empty");

        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        // The Word picker offers both docx and doc.
        QCOMPARE(app.platform().filePicker.last.extensions, (QStringList{"docx", "doc"}));
        QVERIFY(app.waitForFrame());
        // The size is read from disk once and reused for the original size line and the result
        // rows.
        const qint64 size = QFileInfo(picked).size();
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("report.docx"));
        QCOMPARE(textOf(app.find("fileName")), QStringLiteral("report.docx"));
        QCOMPARE(textOf(app.find("originalSizeLine")), "Original Size: " + SharedFiguresToolController::formatBytes(size));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Document"));
        app.screenshot("docx-picked");

        auto* controller = app.shell().registry().find<DocxController>();
        app.click(app.find("mainButton"));
        // Loading is expected straight after the click, so the busy layout can be checked before
        // it ends.
        QVERIFY(controller->isLoading());
        // A centred circle and nothing else, as every tool but Image and PDF shows.
        QQuickItem* busy = app.find("busyIndicator");
        QVERIFY(busy);
        QVERIFY(busy->inherits("QQuickBusyIndicator"));
        const QPointF centre = busy->mapToScene({busy->width() / 2, busy->height() / 2});
        // The busy circle must be centred exactly at half the window width.
        QCOMPARE(centre.x(), app.window()->width() / 2.0);
        QVERIFY(!app.find("mainButton"));
        app.screenshot("docx-busy");

        // Compression is given up to 20 seconds to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 20000);
        QVERIFY(app.waitForFrame());
        QVERIFY(controller->compressedSize() > 0);
        // There are three rows after compression: the size on disk before, then the controller's
        // compressed size and saving texts.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{SharedFiguresToolController::formatBytes(size), controller->compressedSizeText(),
                                               controller->compressionAmountText()}));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Document"));
        app.screenshot("docx-compressed");

        app.click(app.find("mainButton"));
        // The download copies the result into Downloads with a prefix before report.docx.
        const QString copy = *app.platform().folders.downloads() + "/Zestpak_report.docx";
        QTRY_VERIFY(QFile::exists(copy));
        QTRY_VERIFY(!controller->isLoading());
        // The copy must be the compressed file itself, with its byte count equal to
        // compressedSize.
        QCOMPARE(QFileInfo(copy).size(), controller->compressedSize());
    }

    void powerPointSuccessAndInfo()
    {
        ScreenHarness app;
        // The spy starts before the tool opens, so every banner of this slot is counted.
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        const QString photos = writePackage(app.platform().folders.temporary() + "/../photos.pptx", "ppt/media/", 3000);
        app.click(app.find(QStringLiteral("tool-card-pptx")));
        QVERIFY(app.settle());
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Select a PPTX file to compress."));
        app.platform().filePicker.answers.push_back(photos);
        app.click(app.find("shellAction"));
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Presentation"));
        app.click(app.find("mainButton"));
        QTRY_COMPARE_WITH_TIMEOUT(banners.count(), 1, 20000);
        // takeFirst empties the spy, so the next wait for a count of 1 waits for a new banner.
        auto banner = banners.takeFirst().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Success"));
        // Only the opening of the message is checked; the text after the opening bracket varies.
        QVERIFY2(banner.message.startsWith("Compressed with aggressive mode ("), qPrintable(banner.message));
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Presentation"));
        app.screenshot("pptx-compressed");

        // Written by our own writer with a picture that cannot shrink: nothing is smaller.
        const QString tight = writePackage(app.platform().folders.temporary() + "/../tight.pptx", "ppt/media/", 2);
        app.platform().filePicker.answers.push_back(tight);
        app.click(app.find("shellAction"));
        QVERIFY(app.waitForFrame());
        QCOMPARE(app.findAll("sizeRowValue").size(), 1); // a new pick hides the result rows
        app.click(app.find("mainButton"));
        QTRY_COMPARE_WITH_TIMEOUT(banners.count(), 1, 20000);
        banner = banners.takeFirst().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Info"));
        // An Info banner, not an Error, reports a result that is no smaller.
        QCOMPARE(banner.message, QStringLiteral("No meaningful reduction found. PPTX is likely already optimized."));
        QVERIFY(app.waitForFrame());
        const QString size = SharedFiguresToolController::formatBytes(QFileInfo(tight).size());
        // The original file is kept as the result, so both sizes match and the saving is 0.00%.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{size, size, "0.00%"}));
        app.screenshot("pptx-already-optimized");

        app.click(app.find("mainButton"));
        const QString copy = *app.platform().folders.downloads() + "/Zestpak_tight.pptx";
        QTRY_VERIFY(QFile::exists(copy));
        // The downloaded copy has exactly the original's size.
        QCOMPARE(QFileInfo(copy).size(), QFileInfo(tight).size());
    }
};

QTEST_MAIN(OfficeScreenTest)
#include "OfficeScreenTest.moc"
