#include "shell/DesignScaler.h"

#include <QTest>

using compactra::DesignScaler;

// The size scaled text is drawn at: n × factor, held at 11 px (or at n, where n is
// smaller) so that a narrow window keeps it readable.
class DesignScalerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scaledFontSize_data()
    {
        QTest::addColumn<qreal>("n");
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("design width") << 14.0 << 1.0 << 14.0;
        QTest::newRow("wide window, unrounded") << 14.0 << 1920.0 / 1366 << 14 * 1920.0 / 1366;
        QTest::newRow("just above the floor") << 14.0 << 0.8 << 11.2;
        QTest::newRow("at the floor") << 22.0 << 0.5 << 11.0;
        QTest::newRow("below the floor") << 18.0 << 760.0 / 1366 << 11.0;
        QTest::newRow("small style keeps its design size") << 8.0 << 760.0 / 1366 << 8.0;
        QTest::newRow("small style still grows") << 8.0 << 1.5 << 12.0;
        QTest::newRow("eleven stays eleven") << 11.0 << 0.6 << 11.0;
    }

    void scaledFontSize()
    {
        QFETCH(qreal, n);
        QFETCH(qreal, factor);
        QFETCH(qreal, expected);
        QCOMPARE(DesignScaler().scaledFontSize(n, factor), expected);
    }
};

QTEST_GUILESS_MAIN(DesignScalerTest)
#include "DesignScalerTest.moc"
