#include "GeneratedSheet.h"
#include "ScreenHarness.h"
#include "controllers/CsvCompressController.h"
#include "platform/Notifier.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::GeneratedSheet;
using compactra::testing::ScreenHarness;
using compactra::testing::textOf;
using compactra::testing::writeTestFile;

class CsvScreenTest : public QObject {
    Q_OBJECT

private:
    static CsvCompressController* pick(ScreenHarness& app, const QString& path)
    {
        return app.openTool(QStringLiteral("tool-card-csv")) ? app.pickFile<CsvCompressController>(path) : nullptr;
    }

    QString inputFolder(ScreenHarness& app) { return app.platform().folders.temporary(); }

    static bool isGridLine(QRgb pixel)
    {
        return std::abs(qRed(pixel) - 0x9E) <= 16 && std::abs(qGreen(pixel) - 0x9E) <= 16 && std::abs(qBlue(pixel) - 0x9E) <= 16;
    }

    // The first data column's cells as drawn in `area`, one image per whole row between
    // two row lines, top to bottom. Fails the test unless every two neighbouring row
    // lines are exactly one row height apart.
    static QList<QImage> rowBands(const QImage& shot, const QRect& area, qreal rowHeight)
    {
        // Column lines run the area's whole height; text never does.
        const int bottom = area.bottom() - 16; // clear of the horizontal scroll bar
        QList<int> columnLines;
        for (int x = area.left(); x < area.right() - 16; ++x) {
            int ink = 0;
            for (int y = area.top(); y < bottom; ++y)
                ink += isGridLine(shot.pixel(x, y)) ? 1 : 0;
            if (ink > (bottom - area.top()) * 9 / 10 && (columnLines.isEmpty() || columnLines.last() != x - 1))
                columnLines << x;
        }
        columnLines.removeIf([&](int x) { return x <= area.left() + 1; });
        columnLines.resize(std::min<qsizetype>(columnLines.size(), 2));
        if (columnLines.size() < 2) {
            qWarning() << "column lines" << columnLines;
            return {};
        }
        // The first column's lines, after the row numbers' (whose left edge may not show).
        const int left = columnLines[0] + 1;
        const int right = columnLines[1];
        QList<int> rowLines;
        for (int y = area.top(); y < bottom; ++y) {
            int ink = 0;
            for (int x = left; x < right; ++x)
                ink += isGridLine(shot.pixel(x, y)) ? 1 : 0;
            if (ink == right - left && (rowLines.isEmpty() || rowLines.last() != y - 1))
                rowLines << y;
        }
        QList<QImage> bands;
        for (qsizetype i = 1; i < rowLines.size(); ++i) {
            if (rowLines[i] - rowLines[i - 1] != qRound(rowHeight)) {
                qWarning() << "row lines" << rowLines;
                return {};
            }
            bands << shot.copy(QRect(left, rowLines[i - 1] + 1, right - left, rowLines[i] - rowLines[i - 1] - 1));
        }
        return bands;
    }

    // No cell in view waits for its row to be read.
    static bool allCellsShown(const ScreenHarness& app)
    {
        const QList<QQuickItem*> cells = app.findAll(QStringLiteral("sheetCell"));
        return !cells.isEmpty()
            && std::none_of(cells.begin(), cells.end(), [](QQuickItem* cell) { return cell->property("loading").toBool(); });
    }

private Q_SLOTS:
    void pickCompressAndSave()
    {
        ScreenHarness app;
        const QString path = writeTestFile(inputFolder(app) + "/people.csv",
                                       "Name , Age ,City,,\r\n  Ada , 36, London ,,\r\n\r\n,,,,\r\nAlan,41,,,\r\n");
        auto* controller = pick(app, path);
        QVERIFY(controller);
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("people.csv"));
        QTRY_COMPARE(app.sheetCellTexts(), (QStringList{"", "A", "B", "C", "D", "E",
                                              "1", "Name", "Age", "City", "", "",
                                              "2", "Ada", "36", "London", "", "",
                                              "3", "", "", "", "", "",
                                              "4", "Alan", "41", "", "", ""}));
        QCOMPARE(textOf(app.find("mainButton")), QStringLiteral("Compress"));
        QCOMPARE(app.platform().debugLog.lines, QStringList{"originalSize 0.06 KB"});
        app.screenshot("csv-picked");

        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Save Compressed File"));
        QVERIFY(app.waitForFrame());
        QCOMPARE(app.textsOf("sizeRowValue"), (QStringList{"0.06 KB", "0.04 KB", "42.86% (0.03 KB saved)"}));
        app.screenshot("csv-compressed");

        app.platform().clock.now = 1718000000000;
        app.click(app.find("mainButton"));
        const QString saved = app.platform().folders.downloads().value() + "/Compressed_1718000000000.csv";
        QTRY_VERIFY(QFile::exists(saved));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Name,Age,City\nAda,36,London\nAlan,41,"));
    }

    // A reading that fails empties the rows and keeps the column letters of the last
    // file read.
    void latin1FileFailsAndKeepsItsName_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("first pick") << QByteArray() << QStringList{""};
        QTest::newRow("after three columns") << QByteArray("a,b,c\n1,2,3\n") << QStringList{"", "A", "B", "C"};
    }

    void latin1FileFailsAndKeepsItsName()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, cells);
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        const QString latin1 = writeTestFile(inputFolder(app) + "/latin1.csv", "name\ncaf\xE9");
        CsvCompressController* controller = nullptr;
        if (before.isEmpty()) {
            controller = pick(app, latin1);
        } else {
            controller = pick(app, writeTestFile(inputFolder(app) + "/good.csv", before));
            QVERIFY(controller);
            app.platform().filePicker.answers.push_back(latin1);
            app.click(app.find(QStringLiteral("shellAction")));
            QTRY_VERIFY(!controller->isLoading());
            QVERIFY(app.waitForFrame());
        }
        QVERIFY(controller);
        QTRY_COMPARE(banners.count(), 1);
        QVERIFY(banners.first().first().value<Banner>().message.startsWith("CSV Processing Error: "));
        QCOMPARE(textOf(app.find("shellSubtitle")), QStringLiteral("latin1.csv"));
        QCOMPARE(controller->tableRows()->dataRowCount(), 0);
        QCOMPARE(controller->columnCount(), cells.size() - 1);
        QTRY_COMPARE(app.sheetCellTexts(), cells);
        app.screenshot(QStringLiteral("csv-processing-error-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    // Another program shortens the shown file: rows not read back yet cannot be shown,
    // and the screen says why and empties the table rather than crashing.
    void aFileShortenedWhileShownGivesAnError()
    {
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        QByteArray rows;
        for (int row = 1; row <= 5000; ++row)
            rows += "row " + QByteArray::number(row) + ",value\n";
        const QString path = writeTestFile(inputFolder(app) + "/rows.csv", rows);
        CsvCompressController* controller = pick(app, path);
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->stage() == FileToolController::Stage::Picked, 30000);
        QVERIFY(QFile::resize(path, 100));

        QQuickItem* grid = app.find("sheetTable");
        grid->setProperty("contentY", grid->property("contentHeight").toReal() - grid->height());
        QTRY_COMPARE(banners.count(), 1);
        QCOMPARE(banners.first().first().value<Banner>().message,
                 QStringLiteral("CSV Processing Error: The file changed while it was shown"));
        QCOMPARE(controller->tableRows()->dataRowCount(), 0);
        QVERIFY(app.waitForFrame());
        app.screenshot("csv-shortened-while-shown");
    }

    void aVanishedPickFailsAtTheBottom()
    {
        ScreenHarness app;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = pick(app, inputFolder(app) + "/gone.csv");
        QVERIFY(controller);
        QCOMPARE(banners.count(), 1);
        const auto banner = banners.first().first().value<Banner>();
        QVERIFY2(banner.message.startsWith("CSV Pick Error: Cannot measure"), qPrintable(banner.message));
        QVERIFY(banner.atBottom);
        QCOMPARE(controller->pickedPath(), QString());
        QCOMPARE(textOf(app.find("toolHint")), QStringLiteral("Pick a CSV file to optimize empty cells and columns."));
    }

    void saveWithoutDownloadsFolderFails()
    {
        ScreenHarness app;
        app.platform().folders.hasDownloads = false;
        QSignalSpy banners(&app.shell().notifier(), &Notifier::posted);
        auto* controller = pick(app, writeTestFile(inputFolder(app) + "/a.csv", "a,b"));
        QVERIFY(controller);
        app.click(app.find("mainButton"));
        QTRY_COMPARE(textOf(app.find("mainButton")), QStringLiteral("Save Compressed File"));
        app.click(app.find("mainButton"));
        QTRY_COMPARE(banners.count(), 1);
        QCOMPARE(banners.first().first().value<Banner>().message, QStringLiteral("Save Error: Downloads folder not found"));
    }

    void aHundredColumns()
    {
        ScreenHarness app;
        QByteArray content;
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < 100; ++column)
                content += (column ? "," : "") + QByteArray::number(row * 100 + column);
            content += '\n';
        }
        auto* controller = pick(app, writeTestFile(inputFolder(app) + "/wide.csv", content));
        QVERIFY(controller);
        QCOMPARE(controller->columnCount(), 100);
        const QAbstractItemModel* model = controller->tableRows();
        QCOMPARE(model->data(model->index(0, 100)).toString(), QStringLiteral("CV"));
        QCOMPARE(model->data(model->index(0, 30)).toString(), QStringLiteral("AD"));
        QVERIFY(app.sheetCellTexts().contains(QStringLiteral("A")));
        QVERIFY(!app.sheetCellTexts().contains(QStringLiteral("CV"))); // far right, not built yet
        app.screenshot("csv-100-columns");

        QQuickItem* grid = app.find("sheetTable");
        grid->setProperty("contentX", grid->property("contentWidth").toReal() - grid->width());
        QTRY_VERIFY(app.sheetCellTexts().contains(QStringLiteral("CV")));
        app.screenshot("csv-100-columns-scrolled-right");
    }

    // Every column is as wide as its widest cell as drawn, so no cell is cut: wide
    // letters behind many longer narrow texts, a bold heading wider than its column's
    // cells, characters beyond ASCII, a letter wider than its cells.
    void noCellIsCut_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("cells");
        QByteArray mixed = "Letters,A HEADING WIDER THAN ITS CELLS,Mixed,,x\n";
        for (int row = 0; row < 12; ++row)
            mixed += QByteArray(14 + row % 3, 'i') + ",short,abc,,\n";
        mixed += "WWWWWWWWWWWW,ok,\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99,,\n";
        QTest::newRow("mixed 1366") << 1366 << mixed << 6 * 15;
        QTest::newRow("mixed 1920") << 1920 << mixed << 6 * 15;
        QTest::newRow("mixed 800") << 800 << mixed << 6 * 15;
        // Turkish words narrower than counted in ems, and one wider Latin text.
        QByteArray turkish = "Name,x\n";
        for (int row = 0; row < 8; ++row)
            turkish += "Ölçü Güçlü Şöför Ağaç,y\n";
        turkish += "MAXIMUM WAREHOUSE,z\n";
        QTest::newRow("turkish 1366") << 1366 << turkish << 3 * 11;
        QTest::newRow("turkish 800") << 800 << turkish << 3 * 11;
    }

    void noCellIsCut()
    {
        QFETCH(int, width);
        QFETCH(QByteArray, content);
        QFETCH(int, cells);
        ScreenHarness app;
        app.resize(width, 768);
        QVERIFY(pick(app, writeTestFile(inputFolder(app) + "/widths.csv", content)));
        QTRY_VERIFY(allCellsShown(app));
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("csv-column-widths-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        const QList<QQuickItem*> texts = app.findAll(QStringLiteral("cellText"));
        QVERIFY(texts.size() >= cells);
        for (QQuickItem* text : texts)
            QVERIFY2(!text->property("truncated").toBool(),
                     qPrintable(QStringLiteral("%1: %2 in %3").arg(textOf(text)).arg(text->implicitWidth()).arg(text->width())));
    }

    // Each grid line is drawn once: across the line between two empty cells there is
    // one line's grey, where two cell borders side by side drew two. (The software
    // renderer of the tests snaps a half-pixel line to one pixel.)
    void gridLinesAreDrawnOnce()
    {
        ScreenHarness app;
        QVERIFY(pick(app, writeTestFile(inputFolder(app) + "/blank.csv", "a,b,c\n,,\n,,\n,,\n")));
        QQuickItem* cell = nullptr;
        for (QQuickItem* item : app.findAll(QStringLiteral("sheetCell"))) {
            if (item->property("row").toInt() == 2 && item->property("column").toInt() == 2)
                cell = item;
        }
        QVERIFY(cell);
        app.screenshot(QStringLiteral("csv-grid-lines"));
        const QImage shot = app.grab();
        const QColor line(0x9E, 0x9E, 0x9E);
        // The grey drawn across the edge, in pixels of full line colour.
        const auto inkAcross = [&](QPointF edge, QPointF step) {
            qreal ink = 0;
            for (int i = -3; i <= 3; ++i) {
                const QColor seen = shot.pixelColor((edge + step * i).toPoint());
                ink += qreal(255 - seen.green()) / (255 - line.green());
            }
            return ink;
        };
        const QPointF bottom = cell->mapToScene({cell->width() / 2, cell->height()});
        const QPointF right = cell->mapToScene({cell->width(), cell->height() / 2});
        for (const qreal ink : {inkAcross(bottom, {0, 1}), inkAcross(right, {1, 0})})
            QVERIFY2(ink > 0.3 && ink < 1.5, qPrintable(QString::number(ink)));
    }

    // Rows deep in a sheet of 24 million rows are drawn where they belong: the grid's
    // row lines are evenly spaced by the row height, and each row's first cell is drawn
    // exactly as the same text is drawn near the top of a small sheet. Item positions
    // past about 2^24 px would draw rows overlapping, shifted and doubled.
    void deepRowsOfAHugeSheetAreDrawnInPlace_data()
    {
        QTest::addColumn<bool>("toTheEnd");
        QTest::newRow("end, by Ctrl+End") << true;
        QTest::newRow("middle, by the scroll bar") << false;
    }

    void deepRowsOfAHugeSheetAreDrawnInPlace()
    {
        QFETCH(bool, toTheEnd);
        constexpr std::size_t kRows = 24'000'000;
        ScreenHarness app;
        CsvCompressController* controller = pick(app, writeTestFile(inputFolder(app) + "/small.csv", "a,b\n"));
        QVERIFY(controller);
        SheetTableModel* model = controller->tableRows();
        model->setTable(std::make_shared<GeneratedSheet>(kRows, 2));
        QVERIFY(app.waitForFrame());
        QQuickItem* grid = app.find("sheetTable");
        const qreal rowHeight = grid->property("rowHeight").toReal();

        if (toTheEnd) {
            grid->forceActiveFocus();
            QTest::keyClick(app.window(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(app.window(), Qt::Key_Home); // back to the first column, in the last rows
        } else {
            // The handle dragged from the top to the middle of its track.
            QQuickItem* scroller = app.find("sheetScroller");
            const auto handle = scroller->property("contentItem").value<QQuickItem*>();
            QVERIFY(handle);
            QPointF at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
            const qreal to = scroller->mapToScene(QPointF(0, scroller->height() / 2)).y();
            QTest::mouseMove(app.window(), at.toPoint());
            QTest::mousePress(app.window(), Qt::LeftButton, {}, at.toPoint());
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(app.window(), QPointF(at.x(), at.y() + (to - at.y()) * step / 10).toPoint());
            QTest::mouseRelease(app.window(), Qt::LeftButton, {}, QPointF(at.x(), to).toPoint());
        }
        QVERIFY(app.waitForFrame());
        QVERIFY(app.waitForFrame());
        const double sheetY = grid->property("sheetY").toDouble();
        const auto topRow = static_cast<std::size_t>(sheetY / rowHeight); // of the sheet, 0 the header row
        if (toTheEnd)
            QCOMPARE(static_cast<std::size_t>((sheetY + grid->height() - 1) / rowHeight), kRows);
        else
            QVERIFY2(topRow > kRows * 2 / 5 && topRow < kRows * 3 / 5, qPrintable(QString::number(topRow)));
        app.screenshot(toTheEnd ? "csv-24m-rows-end" : "csv-24m-rows-middle");
        const QRect area = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height())).toRect();
        const QList<QImage> deep = rowBands(app.grab(), area, rowHeight);
        QVERIFY2(deep.size() >= 10, qPrintable(QString::number(deep.size())));

        // The same texts near the top of a small sheet, at the same offset within a row:
        // its third row shows the text of the deep sheet's top row.
        const std::size_t shift = topRow - 3;
        model->setTable(std::make_shared<GeneratedSheet>(200, 2, shift));
        QVERIFY(app.waitForFrame());
        grid->setProperty("contentX", 0);
        grid->setProperty("contentY", 3 * rowHeight + (sheetY - static_cast<double>(topRow) * rowHeight));
        QVERIFY(app.waitForFrame());
        app.screenshot(toTheEnd ? "csv-24m-rows-end-reference" : "csv-24m-rows-middle-reference");
        const QList<QImage> near = rowBands(app.grab(), area, rowHeight);
        QCOMPARE(near.size(), deep.size());
        for (qsizetype band = 0; band < deep.size(); ++band)
            QVERIFY2(deep[band] == near[band], qPrintable(QStringLiteral("row %1 from the top").arg(band)));
    }

    void aMillionRowsOpenAndScroll()
    {
        ScreenHarness app;
        const QString path = inputFolder(app) + "/million.csv";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray chunk;
            for (int row = 1; row <= 1'000'000; ++row) {
                chunk += "row " + QByteArray::number(row) + ", value " + QByteArray::number(row % 977) + " ,x\n";
                if (chunk.size() > (1 << 20)) {
                    file.write(chunk);
                    chunk.clear();
                }
            }
            file.write(chunk);
        }
        app.click(app.find(QStringLiteral("tool-card-csv")));
        QVERIFY(app.settle());
        app.platform().filePicker.answers.push_back(path);
        app.click(app.find(QStringLiteral("shellAction")));
        auto* controller = app.shell().registry().find<CsvCompressController>();
        QSignalSpy grown(controller->tableRows(), &SheetTableModel::sheetRowsChanged);
        // The first rows show while the rest of the file is read; Compress waits for its end.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isLoading(), 60000);
        QVERIFY(controller->tableRows()->dataRowCount() > 0);
        if (controller->stage() == FileToolController::Stage::Reading) {
            // The button says why it waits.
            QVERIFY(!app.find("mainButton")->isEnabled());
            QVERIFY2(textOf(app.find("mainButton")).startsWith(QStringLiteral("Reading the file\u2026 ")),
                     qPrintable(textOf(app.find("mainButton"))));
            app.screenshot("csv-million-reading");
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller->stage() == FileToolController::Stage::Picked, 60000);
        // The count grew past the first rows at least once; a fast disk reads the whole
        // file within one update period, so there may be just one.
        QVERIFY(grown.count() >= 1);
        QVERIFY(app.find("mainButton")->isEnabled());
        QCOMPARE(controller->tableRows()->dataRowCount(), 1'000'000);
        QTRY_VERIFY(!app.sheetCellTexts().isEmpty());
        // Only the cells in view exist.
        QVERIFY(app.sheetCellTexts().size() < 2000);
        app.screenshot("csv-million-top");

        app.find("sheetTable")->forceActiveFocus();
        QTest::keyClick(app.window(), Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(app.sheetCellTexts().contains(QStringLiteral("1000000")));
        QTRY_VERIFY(app.sheetCellTexts().contains(QStringLiteral("row 1000000"))); // brought in by the worker
        QVERIFY(app.sheetCellTexts().size() < 2000);
        app.screenshot("csv-million-bottom");

        app.click(app.find("mainButton"));
        QTRY_VERIFY_WITH_TIMEOUT(controller->hasResult(), 60000);
        QVERIFY(controller->resultBytes() < controller->originalBytes());
    }
};

QTEST_MAIN(CsvScreenTest)
#include "CsvScreenTest.moc"
