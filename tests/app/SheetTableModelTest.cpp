#include "GeneratedSheet.h"
#include "controllers/SheetTableModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace compactra;
using compactra::testing::GeneratedSheet;

class SheetTableModelTest : public QObject {
    Q_OBJECT

private:
    static QString display(const QAbstractItemModel& model, int row, int column)
    {
        return model.data(model.index(row, column)).toString();
    }

private Q_SLOTS:
    // A cell whose row is not in memory shows as loading, is brought by a worker
    // thread (never the interface thread) and then fills in.
    void cellsNotInMemoryFillInFromAWorker()
    {
        SheetTableModel model;
        QAbstractItemModelTester tester(&model);
        auto sheet = std::make_shared<GeneratedSheet>(100, 2, 0, true);
        model.setTable(sheet);
        const QModelIndex cell = model.index(6, 1);
        QCOMPARE(model.data(cell, SheetTableModel::LoadingRole).toBool(), true);
        QCOMPARE(display(model, 6, 1), QString());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QTRY_COMPARE(display(model, 6, 1), QStringLiteral("r6 c1"));
        QCOMPARE(model.data(cell, SheetTableModel::LoadingRole).toBool(), false);
        QVERIFY(!changed.isEmpty());
        QVERIFY(!sheet->bringingThreads().empty());
        QVERIFY(!sheet->bringingThreads().contains(QThread::currentThread()));
        // Headers never wait.
        QCOMPARE(display(model, 0, 2), QStringLiteral("B"));
        QCOMPARE(display(model, 6, 0), QStringLiteral("6"));
        QCOMPARE(model.data(model.index(6, 0), SheetTableModel::LoadingRole).toBool(), false);
    }

    // The model shows a window of the sheet's rows around the row asked for, of a
    // fixed size, never past either end.
    void theWindowFollowsTheRowAskedFor_data()
    {
        QTest::addColumn<int>("dataRows");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("modelRows");
        constexpr int window = SheetTableModel::kWindowRows;
        QTest::newRow("small sheet") << 5 << 3 << 0 << 6;
        QTest::newRow("one window exactly") << window - 1 << window - 1 << 0 << window;
        QTest::newRow("near the top") << 24'000'000 << 100 << 0 << window;
        QTest::newRow("middle") << 24'000'000 << 12'000'000 << 12'000'000 - window / 2 << window;
        QTest::newRow("last row") << 24'000'000 << 24'000'000 << 24'000'001 - window << window;
        QTest::newRow("past the end") << 24'000'000 << 30'000'000 << 24'000'001 - window << window;
    }

    void theWindowFollowsTheRowAskedFor()
    {
        QFETCH(int, dataRows);
        QFETCH(int, row);
        QFETCH(int, first);
        QFETCH(int, modelRows);
        SheetTableModel model;
        QAbstractItemModelTester tester(&model);
        model.setTable(std::make_shared<GeneratedSheet>(dataRows, 2));
        QCOMPARE(model.sheetRows(), dataRows + 1);
        QCOMPARE(model.moveWindowTo(row), first);
        QCOMPARE(model.firstRow(), first);
        QCOMPARE(model.rowCount(), modelRows);
        // The model's rows show the sheet's rows from the first on: the row number and the cells.
        const int last = modelRows - 1;
        QCOMPARE(display(model, last, 0), QString::number(first + last));
        QCOMPARE(display(model, last, 2), QString::fromStdString(GeneratedSheet::text(first + last - 1, 1)));
        QCOMPARE(model.data(model.index(0, 1), SheetTableModel::HeaderRole).toBool(), first == 0);
        QCOMPARE(model.data(model.index(1, 1), SheetTableModel::HeadingRole).toBool(), first == 0);
        // Back to the top.
        QCOMPARE(model.moveWindowTo(0), -first);
        QCOMPARE(display(model, 0, 1), QStringLiteral("A"));
    }

    // A sheet still being read grows the window up to its size; rows beyond change
    // only the sheet's count.
    void rowsBeyondTheWindowChangeOnlyTheCount()
    {
        SheetTableModel model;
        QAbstractItemModelTester tester(&model);
        auto sheet = std::make_shared<GeneratedSheet>(10, 3);
        model.setTable(sheet);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy counted(&model, &SheetTableModel::sheetRowsChanged);
        sheet->growTo(50'000);
        model.grow();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 11);
        QCOMPARE(inserted.first().at(2).toInt(), SheetTableModel::kWindowRows - 1);
        QCOMPARE(model.rowCount(), SheetTableModel::kWindowRows);
        QCOMPARE(model.sheetRows(), 50'001);
        sheet->growTo(90'000);
        model.grow();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(counted.count(), 2);
        QCOMPARE(model.sheetRows(), 90'001);
        QCOMPARE(model.moveWindowTo(90'000), 90'001 - SheetTableModel::kWindowRows);
        QCOMPARE(display(model, SheetTableModel::kWindowRows - 1, 0), QStringLiteral("90000"));
    }
};

QTEST_MAIN(SheetTableModelTest)
#include "SheetTableModelTest.moc"
