// The ZIP and Folder screens: their lists, figures, buttons and banners in every state.

#include "Archives.h"
#include "Bytes.h"
#include "Pictures.h"
#include "ScreenHarness.h"
#include "common/Files.h"
#include "controllers/FolderController.h"
#include "controllers/ZipController.h"
#include "image/PngEncoder.h"
#include "platform/Notifier.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>


// Q_IMPORT_QML_PLUGIN pulls in the statically linked QML module, so the screens' QML types can be
// created in this test binary.
Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;

namespace {

namespace fs = std::filesystem;

// The one timestamp given to every fixture entry, built from a Unix time through
// DosDateTime::fromUnixTime.
const zip::DosDateTime kOld = zip::DosDateTime::fromUnixTime(1000000000);

// Two readme.txt in different folders, a picture stored loosely and a PDF, all
// stored without compression so that packing them again is smaller.
QString writeArchive(const QString& path)
{
    // Both the PNG and the archive use level 0, so every entry is stored uncompressed. The first
    // readme holds 6000 bytes and is listed as 5.86 KB (6000 / 1024 = 5.859). The second is a
    // 16-character string, listed as 16.00 B.
    zip::writeArchiveFile({zip::ZipEntry::made("a/readme.txt", compactra::testing::bytesOf(std::string(6000, 'r')), kOld),
                           zip::ZipEntry::made("b/readme.txt", compactra::testing::bytesOf("the other readme"), kOld),
                           zip::ZipEntry::made("pictures/photo.png",
                                               image::encodePng(compactra::testing::gradientPicture(400, 200), {.level = 0}), kOld),
                           zip::ZipEntry::made("manual.pdf", compactra::testing::bytesOf("%PDF-1.4 " + std::string(3000, 'p')), kOld)},
                          path.toStdString(), {.level = 0});
    return path;
}

// Five entries, the DEFLATE data of the last spoiled.
QString writeDamagedArchive(const QString& path)
{
    // Uses writeArchiveFile's default options, unlike writeArchive.
    std::vector<zip::ZipEntry> entries;
    // Entry i holds 4000 copies of 'a' + i, so e1.txt is all 'b' and e5.txt is all 'f'.
    for (int i = 1; i <= 5; ++i)
        entries.push_back(zip::ZipEntry::made("e" + std::to_string(i) + ".txt", compactra::testing::bytesOf(std::string(4000, char('a' + i))), kOld));
    zip::writeArchiveFile(entries, path.toStdString());
    // Only e5.txt is spoiled after writing, so the other four entries still extract. The
    // incomplete-extraction test expects exactly four listed names.
    compactra::testing::spoilEntryData(path.toStdString(), "e5.txt");
    return path;
}

void put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    compactra::testing::writeTestFile(path, content);
}

} // namespace

// Each slot builds its own ScreenHarness and writes its fixtures one level above the harness's
// temporary folder. It drives the ZIP or Folder tool through clicks and picks and saves a named
// screenshot of each state it reaches.
class ListToolScreenTest : public QObject {
    Q_OBJECT

private:
    // While busy the body shows a centred circle and nothing else, as the other tools do.
    static void expectBusyCircle(ScreenHarness& app)
    {
        QQuickItem* busy = app.find("busyIndicator");
        QVERIFY(busy);
        QVERIFY(busy->inherits("QQuickBusyIndicator"));
        // The circle's centre, mapped to scene coordinates, must sit exactly at half the window
        // width.
        const QPointF centre = busy->mapToScene({busy->width() / 2, busy->height() / 2});
        QCOMPARE(centre.x(), app.window()->width() / 2.0);
        // Every item in the scene is scanned, so a progress bar anywhere fails the check and names
        // that item by its objectName.
        for (QQuickItem* item : app.findAll(QString()))
            QVERIFY2(!item->inherits("QQuickProgressBar"), qPrintable(item->objectName()));
        // While busy, both the action button and the file list are gone from the scene.
        QVERIFY(!app.find("mainButton"));
        QVERIFY(!app.find("fileList"));
    }
    // Opens the tool whose home-screen card has the given objectName, such as tool-card-zip.
    static void open(ScreenHarness& app, const char* card) { QVERIFY(app.openTool(QString::fromLatin1(card))); }

private Q_SLOTS:
    void zipPickCompressAndDownload()
    {
        ScreenHarness app;
        // Once picked, the file name photos.zip becomes the screen's subtitle.
        const QString picked = writeArchive(app.platform().folders.temporary() + "/../photos.zip");
        open(app, "tool-card-zip");
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("ZIP Compression"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("No ZIP selected"));
        QCOMPARE(textOf(app.find("shellAction")), QStringLiteral("Open ZIP"));
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Choose a ZIP file to optimize."));
        app.screenshot("zip-empty");

        // The harness's picker answers from this queue, so the next click on Open ZIP picks the
        // path without a dialog.
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        // The picker must be asked for .zip files only.
        QCOMPARE(app.platform().filePicker.last.extensions, QStringList{"zip"});
        auto* controller = app.shell().registry().find<ZipController>();
        // Loading is expected straight after the click, so the busy layout can be checked before
        // loading ends.
        QVERIFY(controller->isLoading());
        expectBusyCircle(app);
        app.screenshot("zip-busy");
        QTRY_VERIFY(!controller->isLoading());
        QVERIFY(app.waitForFrame());
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("photos.zip"));
        // Entries are listed by base name in archive order, so the readme.txt files from a/ and b/
        // show the same name.
        QCOMPARE(app.textsOf("fileName"), (QStringList{"readme.txt", "readme.txt", "photo.png", "manual.pdf"}));
        QCOMPARE(app.textsOf("fileIcon"), (QStringList{"text_snippet", "text_snippet", "image", "picture_as_pdf"}));
        // Only the two text sizes are fixed. The PNG's size depends on the encoder, so it is kept
        // in pictureBefore and compared after compression.
        QCOMPARE(app.textsOf("fileDetail").mid(0, 2), (QStringList{"5.86 KB", "16.00 B"}));
        const QString pictureBefore = app.textsOf("fileDetail").at(2);
        // Before compressing, a single size row shows the picked archive's size on disk, formatted
        // as the controller formats it.
        QCOMPARE(app.textsOf("sizeRowValue"), QStringList{SharedFiguresToolController::formatBytes(QFileInfo(picked).size())});
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress ZIP"));
        // Until compression, the selected path and the working path both point at the picked file.
        QCOMPARE(controller->selectedZipPath(), picked);
        QCOMPARE(controller->zipPath(), picked);
        app.screenshot("zip-picked");

        // The list takes the keyboard and shows which card the keys are on.
        QQuickItem* list = app.find("fileList");
        list->forceActiveFocus(Qt::TabFocusReason);
        // Focus starts on the first card; one Down key moves currentIndex from 0 to 1.
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTest::keyClick(app.window(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        QVERIFY(app.waitForFrame());
        app.screenshot("zip-list-focused");

        app.click(app.find("mainButton"));
        // The label turning to Download ZIP marks the end of compression. Loading is still awaited
        // separately before the figures are read.
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download ZIP"));
        QTRY_VERIFY(!controller->isLoading());
        QVERIFY(app.waitForFrame());
        // After compression there are three rows: original, compressed and saving, each compared
        // with the controller's own text.
        QCOMPARE(app.textsOf("sizeRowValue"),
                 (QStringList{controller->originalSizeText(), controller->compressedSizeText(), controller->compressionAmountText()}));
        // The result must be smaller, which the fixture allows because every entry was stored
        // uncompressed.
        QVERIFY(controller->compressedSize() < controller->originalSize());
        // The list shows the re-encoded picture's new size.
        QVERIFY(app.textsOf("fileDetail").at(2) != pictureBefore);
        // The result gets a new name rather than replacing the picked archive.
        QVERIFY(controller->zipPath().endsWith("/recompressed_1700000000000.zip"));
        app.screenshot("zip-compressed");

        app.click(app.find("mainButton"));
        // The download copies the result into Downloads, with a fixed prefix added before its file
        // name.
        const QString copy = *app.platform().folders.downloads() + "/Zestpak_recompressed_1700000000000.zip";
        QTRY_VERIFY(QFile::exists(copy));
        const zip::ZipArchive archive = zip::ZipReader::open(copy.toStdString());
        // All four entries are kept, and the second readme.txt is found as readme (2).txt, so the
        // duplicate base name is made unique.
        QCOMPARE(archive.size(), std::size_t{4});
        QVERIFY(archive.find("readme (2).txt"));
    }

    void zipIncompleteExtractionKeepsThePickedArchive()
    {
        ScreenHarness app;
        const QString picked = writeDamagedArchive(app.platform().folders.temporary() + "/../damaged.zip");
        open(app, "tool-card-zip");
        // The spy is attached before the pick, so the pick's own banner is counted.
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = app.pickFile<ZipController>(picked);
        QVERIFY(controller);
        // Picking posts exactly one error banner about the failed extraction and writes one debug
        // log line.
        QCOMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QCOMPARE(banner.title, QStringLiteral("Error"));
        QVERIFY2(banner.message.startsWith("Could not extract every file: "), qPrintable(banner.message));
        QCOMPARE(app.platform().debugLog.lines.size(), 1);
        // The four entries that did extract are still listed; e5.txt is absent.
        QCOMPARE(app.textsOf("fileName").size(), 4);
        // The banner item appears only after the notifier posts, so it is awaited before the
        // screenshot.
        QTRY_VERIFY(app.find("notificationBanner"));
        app.screenshot("zip-incomplete-extraction");

        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download ZIP"));
        // The compress step's own outcome says again why the picked archive is offered,
        // as the CLI reports it.
        QCOMPARE(banners.count(), 2);
        // The second banner repeats the first banner's message word for word.
        QCOMPARE(banners.last().first().value<Banner>().message, banner.message);
        QVERIFY(app.waitForFrame());
        const QString size = SharedFiguresToolController::formatBytes(QFileInfo(picked).size());
        // The picked archive is offered unchanged, so the original and compressed sizes are equal
        // and the saving reads 0.00%.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{size, size, "0.00%"}));
        QCOMPARE(controller->zipPath(), picked);
        app.click(app.find("mainButton"));
        // The picked archive itself is downloaded, so the copy is named damaged.zip with the
        // download prefix.
        QTRY_VERIFY(QFile::exists(*app.platform().folders.downloads() + "/Zestpak_damaged.zip"));
        app.screenshot("zip-incomplete-kept");
    }

    void zipNotAnArchiveListsNothingAndCompressDoesNothing()
    {
        ScreenHarness app;
        // Nine bytes of plain text under a .zip name, listed as 9.00 B, from which no entry can be
        // read.
        const QString picked = compactra::testing::writeTestFile(app.platform().folders.temporary() + "/../fake.zip", "not a zip");
        open(app, "tool-card-zip");
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = app.pickFile<ZipController>(picked);
        QVERIFY(controller);
        // No entry names are shown, but the size row still gives the file's own size.
        QVERIFY(app.textsOf("fileName").isEmpty());
        QCOMPARE(app.textsOf("sizeRowValue"), QStringList{"9.00 B"});
        app.click(app.find("mainButton"));
        QTRY_VERIFY(!controller->isLoading());
        // Compressing it ends without a result: the label stays Compress ZIP, compressedSize stays
        // 0 and no banner is posted.
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress ZIP"));
        QCOMPARE(controller->compressedSize(), 0);
        QCOMPARE(banners.count(), 0);
        app.screenshot("zip-not-an-archive");
    }

    void folderPickCompressAndDownload()
    {
        ScreenHarness app;
        const QString folder = app.platform().folders.temporary() + "/../Photos";
        // The top level holds a.jpg (3000 bytes), notes.txt (5 bytes), the sub folder with b.png
        // (5000 bytes) and an empty folder.
        put(folder + "/a.jpg", QByteArray(3000, 'a'));
        put(folder + "/sub/b.png", QByteArray(5000, 'b'));
        put(folder + "/notes.txt", "notes");
        QDir().mkpath(folder + "/empty");
        open(app, "tool-card-folder");
        QCOMPARE(textOf(app.find("shellTitle")), QStringLiteral("Folder Compression"));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("No folder selected"));
        QCOMPARE(textOf(app.find("shellAction")), QStringLiteral("Pick Folder"));
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Select a folder to compress."));
        app.screenshot("folder-empty");

        // cleanPath removes the /.. from the path before it is picked.
        auto* controller = app.pickFile<FolderController>(QDir::cleanPath(folder));
        QVERIFY(controller);
        // Items counts only top-level entries: a.jpg, notes.txt, sub and empty make 4, and b.png
        // inside sub is not counted.
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("Items: 4"));
        QCOMPARE(textOf(app.find("fileListHeading")), QStringLiteral("Folder: Photos"));
        // Names and details are sorted before comparing, so the check does not depend on listing
        // order.
        QStringList names = app.textsOf("fileName");
        names.sort();
        QCOMPARE(names, (QStringList{"a.jpg", "empty", "notes.txt", "sub"}));
        QStringList details = app.textsOf("fileDetail");
        details.sort();
        // Files show their sizes (3000 / 1024 = 2.93 KB, and 5 bytes = 5.00 B), and both folders
        // show Folder.
        QCOMPARE(details, (QStringList{"2.93 KB", "5.00 B", "Folder", "Folder"}));
        // The total counts every file in the tree: 3000 + 5000 + 5 = 8005 bytes, and 8005 / 1024 =
        // 7.82 KB.
        QCOMPARE(app.textsOf("sizeRowValue"), QStringList{"7.82 KB"});
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress Folder"));
        app.screenshot("folder-picked");

        app.click(app.find("mainButton"));
        QVERIFY(controller->isLoading());
        expectBusyCircle(app);
        app.screenshot("folder-busy");
        // This tool's label is Download Zip with a lower-case zip, unlike the ZIP tool's Download
        // ZIP.
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Zip"));
        QVERIFY(app.waitForFrame());
        // The original row keeps the picked total; the other two rows come from the controller.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"7.82 KB", controller->compressedSizeText(), controller->compressionAmountText()}));
        // The archive is named after the folder, Photos, followed by a _compressed_ part.
        QVERIFY(controller->compressedZipPath().endsWith("/Photos_compressed_1700000000000.zip"));
        app.screenshot("folder-compressed");

        app.click(app.find("mainButton"));
        const QString copy = *app.platform().folders.downloads() + "/Photos_compressed_1700000000000.zip";
        QTRY_VERIFY(QFile::exists(copy));
        // The archive holds the three files; the empty folder adds no entry.
        QCOMPARE(zip::ZipReader::open(copy.toStdString()).size(), std::size_t{3});
    }

    // The folder's name heads its list as one region: scrolling carries the box away
    // with the cards instead of leaving it fixed above them.
    void folderNameScrollsWithTheList()
    {
        ScreenHarness app;
        // Forty one-byte files, file00.txt to file39.txt by two-digit zero padding, make the list
        // long enough to scroll.
        const QString folder = QDir::cleanPath(app.platform().folders.temporary() + "/../Many");
        for (int i = 0; i < 40; ++i)
            put(folder + QStringLiteral("/file%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        open(app, "tool-card-folder");
        QVERIFY(app.pickFile<FolderController>(folder));
        QQuickItem* list = app.find("fileList");
        QVERIFY(list);
        // The heading's parent is the box drawn around the folder name.
        QQuickItem* box = app.find("fileListHeading")->parentItem();
        const QRect listArea = compactra::testing::sceneRectOf(list);
        const QRect boxArea = compactra::testing::sceneRectOf(box);
        // The box must lie inside the list's own area, which is what lets it scroll with the
        // cards.
        QVERIFY2(listArea.contains(boxArea), "the box lies outside the scrolling region");
        // The frame from before the scroll is kept for a pixel comparison afterwards.
        const QImage before = app.grab();

        // A small turn of the wheel over the list.
        const QPoint over = listArea.center();
        const qreal startY = list->property("contentY").toReal();
        // A negative vertical angle delta scrolls the content down, raising contentY. No pixel
        // delta is given.
        QWheelEvent wheel(over, app.window()->mapToGlobal(over), QPoint(), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(app.window(), &wheel);
        // The wheel can start a movement that carries on, so contentY is read only once moving is
        // false.
        QTRY_VERIFY(!list->property("moving").toBool());
        QVERIFY(app.waitForFrame());
        const int scrolled = qRound(list->property("contentY").toReal() - startY);
        QVERIFY2(scrolled > 0, qPrintable(QString::number(scrolled)));
        // The box must move up by exactly the distance scrolled.
        QCOMPARE(compactra::testing::sceneRectOf(box), boxArea.translated(0, -scrolled));
        // What is drawn of the box is the box as it was, that many pixels higher (the
        // wheel's step varies with the speed the list takes from it).
        const QImage after = app.grab();
        const QRect shown = boxArea.translated(0, -scrolled) & listArea;
        // For example, a 60-pixel box scrolled by 20 shows its lower 40 rows. Those rows must
        // match the before frame 20 rows further down.
        if (scrolled < boxArea.height()) {
            QCOMPARE(shown.height(), boxArea.height() - scrolled);
            QVERIFY(after.copy(shown) == before.copy(shown.translated(0, scrolled)));
        } else {
            // Scrolled past its height, the box is clipped away entirely, and its old place shows
            // other content.
            QVERIFY(shown.isEmpty());
            QVERIFY(after.copy(boxArea) != before.copy(boxArea));
        }
        app.screenshot("folder-scrolled");
    }

    void folderThatCannotBePackedWholeIsStillFinished()
    {
        ScreenHarness app;
        const QString folder = QDir::cleanPath(app.platform().folders.temporary() + "/../Deep");
        put(folder + "/a.txt", "a");
        QDir().mkpath(folder + "/chain");
        // A chain of 25 nested folders is made under chain, next to the one ordinary file a.txt.
        compactra::testing::deepFolderChain(folder.toStdString() + "/chain", 25);
        open(app, "tool-card-folder");
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = app.pickFile<FolderController>(folder);
        QVERIFY(controller);
        // The pick itself posts one banner, because the size of the whole tree could not be
        // calculated.
        QCOMPARE(banners.count(), 1);
        QVERIFY(banners.last().first().value<Banner>().message.startsWith("Failed to calculate size: "));

        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Zip"));
        QCOMPARE(banners.count(), 2);
        // Compressing posts a second banner about a directory it could not add. It still yields a
        // non-empty archive and switches to Download Zip.
        QVERIFY(banners.last().first().value<Banner>().message.startsWith("Failed to add directory to zip: "));
        QVERIFY(controller->compressedSize() > 0);
        QTRY_VERIFY(app.find("notificationBanner"));
        app.screenshot("folder-partly-packed");
        std::system(("rm -rf '" + folder.toStdString() + "'").c_str());
    }

    void emptyFolderAndCompressWithoutAFolder()
    {
        ScreenHarness app;
        open(app, "tool-card-folder");
        auto* controller = app.shell().registry().find<FolderController>();
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        // Called directly with no folder picked, compressFolder posts one banner and goes no
        // further.
        controller->compressFolder();
        QCOMPARE(banners.count(), 1);
        QCOMPARE(banners.first().first().value<Banner>().message, QStringLiteral("Please select a folder first"));

        const QString folder = QDir::cleanPath(app.platform().folders.temporary() + "/../Nothing");
        QDir().mkpath(folder);
        QVERIFY(app.pickFile<FolderController>(folder));
        // An empty folder shows Items: 0 and no list or heading at all.
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("Items: 0"));
        QVERIFY(!app.find("fileList"));
        QVERIFY(!app.find("fileListHeading"));
        // The empty size reads 0 B, not 0.00 B.
        QCOMPARE(app.textsOf("sizeRowValue"), QStringList{"0 B"});
        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Zip"));
        QVERIFY(app.waitForFrame());
        // An archive with no entries is 22 bytes, its end-of-central-directory record alone, and
        // the saving is shown as 0.00%.
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"0 B", "22.00 B", "0.00%"}));
        app.screenshot("folder-empty-folder");

        // A cancelled dialog changes nothing.
        app.platform().filePicker.answers.push_back(std::nullopt);
        app.click(app.find("shellAction"));
        QCOMPARE(controller->folderPath(), folder);
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Download Zip"));
    }
};

QTEST_MAIN(ListToolScreenTest)
#include "ListToolScreenTest.moc"
