#include "ScreenHarness.h"
#include "shell/DesignScaler.h"
#include "shell/WindowGeometry.h"

#include <QScreen>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

using namespace compactra;
using compactra::testing::ScreenHarness;

namespace {

QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The layout that a card lays its content out in.
QQuickItem* contentLayout(const QQuickItem* card)
{
    const QList<QQuickItem*> children = card->childItems();
    const auto found = std::find_if(children.begin(), children.end(),
                                    [](const QQuickItem* child) { return child->inherits("QQuickColumnLayout"); });
    return found == children.end() ? nullptr : *found;
}

} // namespace

// The window from its minimum size up: nothing overlaps, nothing leaves the window.
class WindowSizeScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cards' height follows their width, which drops each time the grid gains a
    // column: the widths just past those steps are where a card is shortest.
    void homeScrollBarShowsCardsOutOfSight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("design size, last row cut") << 768 << true;
        QTest::newRow("tall enough for every card") << 1100 << false;
    }

    // The scroll bar is drawn, without any scrolling first, exactly when some cards lie
    // out of sight.
    void homeScrollBarShowsCardsOutOfSight()
    {
        QFETCH(int, height);
        QFETCH(bool, drawn);
        ScreenHarness app;
        app.resize(1366, height);
        QVERIFY(app.waitForFrame());
        QQuickItem* grid = app.find(QStringLiteral("toolGrid"));
        QVERIFY(grid);
        QCOMPARE(grid->property("contentHeight").toReal() > grid->height(), drawn);
        // The strip right of the cards, where the bar runs, over the grid's height.
        const QRect strip = grid->mapRectToScene(QRectF(grid->width() - 12, 0, 12, grid->height())).toAlignedRect();
        const QImage frame = app.grab().copy(strip);
        const QRgb background = frame.pixel(0, 0);
        int marked = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                marked += frame.pixel(x, y) != background;
        }
        QCOMPARE(marked > 0, drawn);
        app.screenshot(QStringLiteral("home-scrollbar-") + QString::number(height));
    }

    void homeCardsHoldTheirContent_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("minimum") << kMinimumWindowSize;
        QTest::newRow("full HD at scale 2") << QSize(936, 526);
        QTest::newRow("four columns begin") << QSize(1051, 600);
        QTest::newRow("design") << QSize(1366, 768);
        QTest::newRow("five columns begin") << QSize(1385, 700);
        QTest::newRow("six columns begin") << QSize(1719, 900);
    }

    void homeCardsHoldTheirContent()
    {
        QFETCH(QSize, size);
        ScreenHarness app;
        app.resize(size.width(), size.height());
        QVERIFY(app.waitForFrame());
        app.screenshot(QStringLiteral("home-%1x%2").arg(size.width()).arg(size.height()));

        const QRectF window(QPointF(0, 0), QSizeF(size));
        for (const char* name : {"settingsButton", "searchField", "homeTitle"}) {
            QQuickItem* item = app.find(name);
            QVERIFY2(item && window.contains(sceneRect(item)), name);
        }
        const QList<QQuickItem*> cards = app.findAll("tool-card-");
        QVERIFY(!cards.isEmpty());
        for (QQuickItem* card : cards) {
            QQuickItem* layout = contentLayout(card);
            QVERIFY(layout);
            // A layout given less height than its content needs lets its last row,
            // the Open button, slide under the next card.
            QVERIFY2(layout->implicitHeight() <= layout->height(),
                     qPrintable(QStringLiteral("%1 needs %2, has %3")
                                    .arg(card->objectName()).arg(layout->implicitHeight()).arg(layout->height())));
        }
    }

    // A tool's header keeps its title, file name and action button apart at the
    // smallest width.
    void toolHeaderAtTheMinimum()
    {
        ScreenHarness app;
        app.resize(kMinimumWindowSize.width(), kMinimumWindowSize.height());
        QVERIFY(app.openTool("tool-card-pptx"));
        QVERIFY(app.waitForFrame());
        app.screenshot("pptx-minimum");
        QQuickItem* back = app.find("backButton");
        QQuickItem* title = app.find("shellTitle");
        QQuickItem* action = app.find("shellAction");
        QVERIFY(back && title && action);
        QVERIFY(sceneRect(back).right() <= sceneRect(title).left());
        QVERIFY(sceneRect(title).right() <= sceneRect(action).left());
        QVERIFY(sceneRect(action).right() <= kMinimumWindowSize.width());
    }

    // The program's own sizing, on the offscreen screen (800 × 600, no frame).
    void fitsTheScreenAndKeepsTheMinimum()
    {
        ScreenHarness app;
        QQuickWindow& window = *app.window();
        fitToScreen(window, QSize(DesignScaler::kDesignWidth, DesignScaler::kDesignHeight));
        QCOMPARE(window.minimumSize(), kMinimumWindowSize);
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(available.contains(window.frameGeometry()));
        QCOMPARE(window.size(), initialWindowSize(available, window.frameMargins(), QSize(1366, 768)));
    }
};

QTEST_MAIN(WindowSizeScreenTest)
#include "WindowSizeScreenTest.moc"
