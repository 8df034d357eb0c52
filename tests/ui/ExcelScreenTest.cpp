/*
 * Drives the Excel compression screen from end to end through the harness. Tests cover picking a
 * workbook, checking the rendered sheet grid and size log, compressing, and saving to downloads.
 * They also cover failure banners for a file that is not a workbook and for a missing file,
 * checking where each banner is placed. Two more tests check that a wide column is not cut off and
 * that a 100,000-row sheet builds only the visible cells. Every test opens the Excel card through
 * pick, which also screenshots the empty tool first.
 */
#include "ScreenHarness.h"
#include "ToolFixtures.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "controllers/ExcelCompressController.h"
#include "platform/Notifier.h"
#include "tools/ExcelTool.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;
using compactra::testing::writeWorkbook;

class ExcelScreenTest : public QObject {
    Q_OBJECT

private:
    // Returns nullptr when the card cannot be opened, so callers QVERIFY the result.
    static ExcelCompressController* pick(ScreenHarness& app, const QString& path)
    {
        if (!app.openTool(QStringLiteral("tool-card-excel")))
            return nullptr;
        app.screenshot("excel-empty");
        return app.pickFile<ExcelCompressController>(path);
    }

    QString inputFolder(ScreenHarness& app) { return app.platform().folders.temporary(); }

private Q_SLOTS:
    void pickCompressAndSave()
    {
        ScreenHarness app;
        // The rows hold a padded header, a whitespace-only row, a cell with a line break, and a
        // third column used only in the last row.
        const QString path = writeWorkbook(inputFolder(app) + "/people.xlsx",
                                           {{" Name ", "Age", ""}, {"   ", "", ""}, {"Ada\nLovelace", "36", ""}, {"Alan", "41", "x"}});
        auto* controller = pick(app, path);
        QVERIFY(controller);
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("people.xlsx"));
        // The first grid row is the column letters after an empty corner. Each later row starts
        // with its number. " Name " is trimmed and the blank row is gone. "Ada\nLovelace" is split
        // over rows 2 and 3, leaving row 3's other cells empty. Column C stays because of "x".
        QTRY_COMPARE(app.sheetCellTexts(), (QStringList{"", "A", "B", "C",
                                              "1", "Name", "Age", "",
                                              "2", "Ada", "36", "",
                                              "3", "Lovelace", "", "",
                                              "4", "Alan", "41", "x"}));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress"));
        // Sizes are kilobytes of 1024 bytes with two decimals, so 2048 bytes gives "2.00 KB".
        const QString originalSize = QString::asprintf("%.2f KB", QFile(path).size() / 1024.0);
        // The log line joins label and size with no separator.
        QCOMPARE(app.platform().debugLog.lines, QStringList{"Original Size" + originalSize});
        app.screenshot("excel-picked");

        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Save Compressed File"));
        QVERIFY(app.waitForFrame());
        const QStringList values = app.textsOf("sizeRowValue");
        // Three size rows are expected, and only the first two are compared.
        QCOMPARE(values.size(), 3);
        QCOMPARE(values[0], originalSize);
        QCOMPARE(values[1], QString::asprintf("%.2f KB", controller->resultBytes() / 1024.0));
        QCOMPARE(app.platform().debugLog.lines.last(), "Compress Size" + values[1]);
        app.screenshot("excel-compressed");

        // A fixed clock makes the saved file's name predictable.
        app.platform().clock.now = 1718000000000;
        app.click(app.find("mainButton"));
        const QString saved = app.platform().folders.downloads().value() + "/Compressed_1718000000000.xlsx";
        QTRY_VERIFY(QFile::exists(saved));
        // Reading the saved file back shows it keeps the split layout: four rows, with "Lovelace"
        // at zero-based row 2.
        const auto table = excel::WorkbookTable::read(saved.toStdString(), ProgressSink::none());
        QCOMPARE(table->rowCount(), std::size_t{4});
        QCOMPARE(table->cell(2, 0), std::string_view("Lovelace"));
    }

    void notAWorkbookFailsAndKeepsItsName()
    {
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        // The file has the .xlsx extension but its contents are plain text.
        auto* controller = pick(app, writeTestFile(inputFolder(app) + "/notes.xlsx", "just some text"));
        QVERIFY(controller);
        QTRY_COMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QCOMPARE(banner.message,
                 QStringLiteral("Excel Processing Error: Excel format unsupported. Only .xlsx files are supported"));
        // A processing error is posted at the top, while the missing-file case below is posted at
        // the bottom.
        QVERIFY(!banner.atBottom);
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("notes.xlsx"));
        QCOMPARE(controller->tableRows()->dataRowCount(), 0);
        app.screenshot("excel-processing-error");
    }

    void aVanishedPickFailsAtTheBottom()
    {
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = pick(app, inputFolder(app) + "/gone.xlsx");
        QVERIFY(controller);
        // The count is checked without QTRY, so the banner must already be posted when pick
        // returns.
        QCOMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QVERIFY2(banner.message.startsWith("Pick Error: "), qPrintable(banner.message));
        QVERIFY(banner.atBottom);
        // The hint still shows, meaning no file was taken.
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Pick an Excel file to optimize."));
        app.screenshot("excel-pick-error");
    }

    // Eight rows of Turkish words narrower than they would be counted in ems, and one
    // wider Latin text: the column is as wide as the Latin text draws.
    void theWidestCellIsNotCut()
    {
        ScreenHarness app;
        std::vector<std::vector<std::string>> rows{{"Name", "x"}};
        for (int row = 0; row < 8; ++row)
            rows.push_back({"Ölçü Güçlü Şöför Ağaç", "y"});
        rows.push_back({"MAXIMUM WAREHOUSE", "z"});
        QVERIFY(pick(app, writeWorkbook(inputFolder(app) + "/turkish.xlsx", rows)));
        app.screenshot("excel-turkish-widths");
        const QList<QQuickItem*> texts = app.findAll(QStringLiteral("cellText"));
        // Ten sheet rows plus the letter row make 11 rows, each with a number cell and two data
        // cells, so at least 33 texts.
        QVERIFY(texts.size() >= 3 * 11);
        QVERIFY(app.sheetCellTexts().contains(QStringLiteral("MAXIMUM WAREHOUSE")));
        for (QQuickItem* text : texts)
            QVERIFY2(!text->property("truncated").toBool(),
                     qPrintable(QStringLiteral("%1: %2 in %3").arg(textOf(text)).arg(text->implicitWidth()).arg(text->width())));
    }

    void aHundredThousandRowsOpenAndScroll()
    {
        ScreenHarness app;
        std::vector<std::vector<std::string>> rows;
        for (int row = 1; row <= 100'000; ++row)
            rows.push_back({"row " + std::to_string(row), std::to_string(row % 977), "2024-01-31T00:00:00.000Z"});
        auto* controller = pick(app, writeWorkbook(inputFolder(app) + "/large.xlsx", rows));
        QVERIFY(controller);
        QCOMPARE(controller->tableRows()->dataRowCount(), 100'000);
        QVERIFY(app.sheetCellTexts().size() < 2000); // only the cells in view exist
        app.screenshot("excel-100k-top");

        // The table needs focus so that Ctrl+End scrolls it to the last row.
        app.find("sheetTable")->forceActiveFocus();
        QTest::keyClick(app.window(), Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(app.sheetCellTexts().contains(QStringLiteral("row 100000")));
        app.screenshot("excel-100k-bottom");

        app.click(app.find("mainButton"));
        // Compressing 100,000 rows is given up to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(controller->hasResult(), 60000);
    }
};

QTEST_MAIN(ExcelScreenTest)
#include "ExcelScreenTest.moc"
