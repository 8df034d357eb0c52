/*
 * Checks that dropping files, folders or web links onto an open file tool is accepted or refused
 * when the drag enters, according to that tool's own rule. Each data row opens a tool card, drags
 * its items in, leaves, drags them in again and releases. The test then reads the highlight from a
 * pixel on the window's left edge, the picked path from the top controller, and every banner the
 * notifier posted. The tool must already be open, and the notifier spy made, before the first
 * drag.
 */
#include "ScreenHarness.h"
#include "controllers/FolderController.h"
#include "controllers/TxtController.h"
#include "platform/Notifier.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::writeTestFile;

namespace {

// The highlight's border runs 4 px inside the window's edge, 3 px wide, in the primary blue.
constexpr QRgb kPrimary = 0xFF2563EB;

// x = 5 falls inside the highlight border, which covers pixels 4 to 6 from the window's edge. The
// row is the vertical middle of the frame.
QRgb leftEdgeMiddle(const QImage& frame)
{
    return frame.pixel(5, frame.height() / 2);
}

} // namespace

class DropScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the items dragged and whether the tool takes them. It also gives the name
    // picked afterwards, which is empty when the drop is refused, and the exact banners in order.
    void dragsAreTakenOrRefusedAsTheyEnter_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("dragged"); // names in the test folder, or an address
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("picked"); // the picked file's or folder's name afterwards
        QTest::addColumn<QStringList>("banners"); // "title: message"
        QTest::newRow("text file on the Text tool")
            << "tool-card-txt" << QStringList{"notes.txt"} << true << "notes.txt" << QStringList{};
        // Only the first item counts, so the tool takes notes.txt and an info banner reports how
        // many items were dropped.
        QTest::newRow("several files on the Text tool")
            << "tool-card-txt" << QStringList{"notes.txt", "other.txt", "archive.rar"} << true << "notes.txt"
            << QStringList{"Info: Only the first of the 3 dropped items was taken: notes.txt"};
        // The refusal is decided by the first item alone, even though a later item would have been
        // taken.
        QTest::newRow("the first of several refused")
            << "tool-card-txt" << QStringList{"archive.rar", "notes.txt"} << false << ""
            << QStringList{"Error: Failed to pick file: archive.rar is of type RAR; this tool takes Text files"};
        QTest::newRow("folder on the Text tool")
            << "tool-card-txt" << QStringList{"Photos"} << false << ""
            << QStringList{"Error: Failed to pick file: Photos is a folder; this tool takes Text files"};
        QTest::newRow("web link on the Text tool")
            << "tool-card-txt" << QStringList{"https://example.com/notes.txt"} << false << ""
            << QStringList{"Error: Failed to pick file: https://example.com/notes.txt is not a file on this computer"};
        QTest::newRow("folder on the Folder tool")
            << "tool-card-folder" << QStringList{"Photos"} << true << "Photos" << QStringList{};
        QTest::newRow("file on the Folder tool")
            << "tool-card-folder" << QStringList{"notes.txt"} << false << ""
            << QStringList{"Error: Failed to pick folder: notes.txt is of type TXT; this tool takes folders"};
    }

    // The tool's own rule decides at drag-enter: a drag it takes lights the screen up
    // and is copied, never moved; one it refuses is turned away with a banner naming
    // its type, once however often it enters, and its drop picks nothing.
    void dragsAreTakenOrRefusedAsTheyEnter()
    {
        QFETCH(QString, card);
        QFETCH(QStringList, dragged);
        QFETCH(bool, taken);
        QFETCH(QString, picked);
        QFETCH(QStringList, banners);
        ScreenHarness app;
        // The test files go in the parent of the platform's temporary folder.
        const QString folder = QDir::cleanPath(app.platform().folders.temporary() + "/..");
        writeTestFile(folder + "/notes.txt", "Meeting   notes\n");
        writeTestFile(folder + "/other.txt", "Other\n");
        writeTestFile(folder + "/archive.rar", "Rar!");
        QVERIFY(QDir(folder).mkpath(QStringLiteral("Photos")));
        writeTestFile(folder + "/Photos/a.txt", "a\n");
        QList<QUrl> urls;
        // An entry holding "://" is used as an address as it stands. Any other entry becomes a
        // local file URL inside the test folder.
        for (const QString& name : dragged)
            urls << (name.contains(QStringLiteral("://")) ? QUrl(name) : QUrl::fromLocalFile(folder + "/" + name));

        QVERIFY(app.openTool(card));
        QVERIFY(app.waitForFrame());
        const QImage before = app.grab();
        // Before any drag, the edge pixel must not already be the highlight colour.
        QCOMPARE(leftEdgeMiddle(before) == kPrimary, false);
        QSignalSpy posted(&app.shell().notifier(), &Notifier::posted);

        QCOMPARE(app.dragIn(urls), taken ? Qt::CopyAction : Qt::IgnoreAction);
        QVERIFY(app.waitForFrame());
        QCOMPARE(leftEdgeMiddle(app.grab()) == kPrimary, taken);
        // card.mid(10) drops the "tool-card-" prefix, so "tool-card-txt" gives
        // "drop-highlight-txt".
        if (taken)
            app.screenshot(QStringLiteral("drop-highlight-") + card.mid(10));
        // Out and in again: a refusal already on screen is not told twice.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(app.window(), &leave);
        QVERIFY(app.waitForFrame());
        // After the leave, the edge pixel must match the frame taken before the drag.
        QCOMPARE(leftEdgeMiddle(app.grab()), leftEdgeMiddle(before));
        QCOMPARE(app.dragIn(urls), taken ? Qt::CopyAction : Qt::IgnoreAction);
        QCOMPARE(app.release(), taken);

        auto* controller = qobject_cast<FileToolController*>(app.shell().navigator().topController());
        QVERIFY(controller);
        // The picked path is read only after loading ends.
        QTRY_VERIFY(!controller->isLoading());
        // With no pick, the path is empty, so the file name is "" and matches the empty name in
        // the refused rows.
        QCOMPARE(QFileInfo(controller->pickedPath()).fileName(), picked);
        QStringList shown;
        // Each signal's first argument is a Banner. It is formatted as "title: message" to match
        // the data column.
        for (const QList<QVariant>& signal : posted) {
            const Banner banner = signal.first().value<Banner>();
            shown << banner.title + QStringLiteral(": ") + banner.message;
        }
        // Comparing the whole list proves that a refusal is posted only once across both drag-ins.
        QCOMPARE(shown, banners);
        QVERIFY(app.waitForFrame());
        QCOMPARE(leftEdgeMiddle(app.grab()) == kPrimary, false);
        if (!banners.isEmpty()) {
            QTRY_VERIFY(app.shell().notifier().showing());
            QTest::qWait(1100);
            // The data tag's spaces become hyphens, so "folder on the Text tool" gives
            // "drop-banner-folder-on-the-Text-tool".
            app.screenshot(QStringLiteral("drop-banner-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        }
    }
};

QTEST_MAIN(DropScreenTest)
#include "DropScreenTest.moc"
