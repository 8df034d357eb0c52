/*
 * Checks that every tool screen, once its result is ready, fits the window at a range of sizes.
 * Each data row names a tool, an input file and the main button's done label. The test writes the
 * input with writeInput, opens the tool, feeds the file through a queued picker answer, runs the
 * main action and waits for the done label. It then resizes through five sizes and, for each,
 * waits for a frame and for any picture preview to load, and checks that the scroll area holding
 * the main button ends inside the window while the preview keeps some height.
 */
#include "Pictures.h"
#include "ScreenHarness.h"
#include "ToolFixtures.h"
#include "common/Files.h"
#include "shell/WindowGeometry.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

namespace {

// A file each tool can make smaller, named `name` in `folder`.
QString writeInput(const QString& folder, const QString& name)
{
    const QString path = folder + '/' + name;
    if (name.endsWith(".png")) {
        writeFileAtomically(path.toStdString(), image::encodePng(compactra::testing::gradientPicture(900, 600)));
        return path;
    }
    if (name.endsWith(".docx"))
        return compactra::testing::writePackage(path, "word/media/", 1200);
    if (name.endsWith(".pptx"))
        return compactra::testing::writePackage(path, "ppt/media/", 1200);
    if (name.endsWith(".xlsx"))
        return compactra::testing::writeWorkbook(path, {{"  Name  ", "Count"}, {"apples ", " 3"}, {"pears", "12   "}});
    if (name.endsWith(".zip")) {
        const auto text = [](char c) { return std::vector<std::byte>(4000, std::byte(c)); };
        // Level 0 stores the two 4000-byte runs uncompressed, leaving the zip tool something to
        // shrink.
        zip::writeArchiveFile({zip::ZipEntry::made("a.txt", text('a'), {}), zip::ZipEntry::made("b.txt", text('b'), {})},
                              path.toStdString(), {.level = 0});
        return path;
    }
    // A name without a dot becomes a folder of two 4000-byte files, one of them in a subfolder.
    if (!name.contains('.')) {
        QDir().mkpath(path + "/sub");
        writeTestFile(path + "/a.txt", QByteArray(4000, 'a'));
        writeTestFile(path + "/sub/b.txt", QByteArray(4000, 'b'));
        return path;
    }
    if (name.endsWith(".csv"))
        return writeTestFile(path, "  Name  , Count ,,\napples , 3,,\n,,,\npears,12   ,,\n");
    // Any other name, such as notes.txt, gets text with runs of spaces, tabs and blank lines.
    return writeTestFile(path, "Notes   with\t\tspaces\r\n\r\n\r\n\r\n   and   more   \r\n");
}

// Walks from `item` itself up its parent chain and returns the first item with that object name,
// or nullptr when none matches or `item` is null.
QQuickItem* ancestorNamed(QQuickItem* item, const QString& name)
{
    for (; item; item = item->parentItem()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

} // namespace

// Every built tool screen in its done state at the sizes people use, at the
// window's minimum, and in a window too short for it.
class ToolLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds the suffix of the tool's card name, the input file name for writeInput, and
    // the main button's text once the result is ready.
    void doneStateAtEverySize_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("doneLabel");
        QTest::newRow("image") << "image" << "photo.png" << "Download";
        QTest::newRow("docx") << "docx" << "report.docx" << "Download Document";
        QTest::newRow("pptx") << "pptx" << "slides.pptx" << "Download Presentation";
        QTest::newRow("txt") << "txt" << "notes.txt" << "Download Text File";
        QTest::newRow("zip") << "zip" << "stored.zip" << "Download ZIP";
        QTest::newRow("folder") << "folder" << "Notes" << "Download Zip";
        QTest::newRow("csv") << "csv" << "people.csv" << "Save Compressed File";
        QTest::newRow("excel") << "excel" << "book.xlsx" << "Save Compressed File";
    }

    void doneStateAtEverySize()
    {
        QFETCH(QString, id);
        QFETCH(QString, file);
        QFETCH(QString, doneLabel);
        ScreenHarness app;
        const QString picked = writeInput(app.platform().folders.temporary() + "/..", file);
        app.click(app.find("tool-card-" + id));
        QVERIFY(app.settle());
        app.platform().filePicker.answers.push_back(picked);
        app.click(app.find("shellAction"));
        // The 20-second waits leave time for loading and compacting the larger inputs.
        QTRY_VERIFY_WITH_TIMEOUT(app.find("mainButton"), 20000);
        app.click(app.find("mainButton"));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(app.find("mainButton")), doneLabel, 20000);

        // 800x400 and 1366x300 are too short to show everything at once, so the controls must
        // scroll rather than run past the window.
        for (const QSize size : {QSize(1366, 768), QSize(1920, 1080), kMinimumWindowSize, QSize(800, 400), QSize(1366, 300)}) {
            app.resize(size.width(), size.height());
            QVERIFY(app.waitForFrame());
            // A picture preview decodes again at its new size, off the interface thread.
            if (QQuickItem* picture = app.find("previewPicture"))
                QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
            QVERIFY(app.waitForFrame());
            app.screenshot(QStringLiteral("done-%1-%2x%3").arg(id).arg(size.width()).arg(size.height()));
            // The size card and the main button scroll below the preview, which keeps
            // a share of the height; nothing leaves the window.
            QQuickItem* button = app.find("mainButton");
            QQuickItem* scroll = ancestorNamed(button, "controlsScroll");
            QVERIFY2(scroll, qPrintable(QStringLiteral("%1 at %2x%3").arg(id).arg(size.width()).arg(size.height())));
            const QRectF inWindow = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
            QVERIFY(inWindow.bottom() <= size.height());
            QQuickItem* preview = app.find("previewArea");
            QVERIFY(preview);
            // The preview must stay at least 40 pixels tall, or as tall as the scroll area when
            // that is smaller.
            QVERIFY(preview->height() >= std::min(scroll->height(), 40.0));
        }
    }
};

QTEST_MAIN(ToolLayoutTest)
#include "ToolLayoutTest.moc"
