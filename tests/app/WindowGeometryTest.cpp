#include "shell/WindowGeometry.h"

#include <QTest>

using namespace compactra;

// The first window size on the screens people have: the design size where it fits
// with its frame, else the largest 16:9 size that does.
class WindowGeometryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialSize_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("expected");
        const QMargins titleBar(1, 29, 1, 1);
        QTest::newRow("full HD with a panel") << QRect(0, 0, 1920, 1040) << titleBar << QSize(1366, 768);
        QTest::newRow("exactly the design size and frame") << QRect(0, 0, 1368, 798) << titleBar << QSize(1366, 768);
        // The bare design size fits, the title bar does not.
        QTest::newRow("1366 x 768 laptop") << QRect(0, 0, 1366, 768) << titleBar << QSize(1312, 738);
        QTest::newRow("one pixel too narrow") << QRect(0, 0, 1367, 798) << titleBar << QSize(1365, 767);
        QTest::newRow("laptop with a panel") << QRect(0, 32, 1366, 736) << titleBar << QSize(1255, 705);
        // 1920 x 1080 at scale factors 1.25, 1.5 and 2, in device-independent pixels.
        QTest::newRow("full HD at 1.25") << QRect(0, 0, 1536, 864) << QMargins(1, 22, 1, 3) << QSize(1366, 768);
        QTest::newRow("full HD at 1.5") << QRect(0, 0, 1280, 720) << QMargins(1, 15, 1, 3) << QSize(1248, 702);
        QTest::newRow("full HD at 2") << QRect(0, 0, 960, 540) << QMargins(1, 11, 1, 2) << QSize(936, 526);
        QTest::newRow("portrait: the width limits") << QRect(0, 0, 1080, 1920) << titleBar << QSize(1078, 606);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1280, 1024) << titleBar << QSize(1278, 718);
        QTest::newRow("no frame (Wayland, offscreen)") << QRect(0, 0, 1366, 768) << QMargins() << QSize(1366, 768);
        QTest::newRow("frame larger than the screen") << QRect(0, 0, 20, 20) << QMargins(0, 30, 0, 0) << QSize(0, 0);
    }

    void initialSize()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, expected);
        const QSize size = initialWindowSize(available, frame, QSize(1366, 768));
        QCOMPARE(size, expected);
        // Whatever the screen, the framed window fits on it, and a size other than
        // the design's is 16:9 to the pixel.
        if (size.isNull())
            return;
        QVERIFY(size.width() + frame.left() + frame.right() <= available.width());
        QVERIFY(size.height() + frame.top() + frame.bottom() <= available.height());
        if (size != QSize(1366, 768))
            QVERIFY(std::abs(size.width() * 9 - size.height() * 16) < 16);
    }
};

QTEST_GUILESS_MAIN(WindowGeometryTest)
#include "WindowGeometryTest.moc"
