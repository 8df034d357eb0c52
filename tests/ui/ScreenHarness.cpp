/*
 * Runs the QML window in-process for screen tests. The constructor builds the shell from the fake
 * platform, loads the window and waits until it is shown. Every later query walks the visible item
 * tree from the window's content item. find() and findAll() share one depth-first walk that skips
 * hidden branches; findAll() then sorts its matches by scene position, and textsOf(),
 * sheetCellTexts() and findObject() keep that order. Input helpers send synthetic mouse, key and
 * drag events straight to the window, and the wait helpers poll for page transitions, controller
 * idleness or a swapped frame.
 */
#include "ScreenHarness.h"

#include <QDropEvent>
#include <QMimeData>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace compactra::testing {

namespace {

void collect(QQuickItem* item, const QString& prefix, bool exact, QList<QQuickItem*>& out)
{
    // Returning here also skips the item's children, so matches come only from visible branches.
    if (!item->isVisible())
        return;
    // exact is true for find() and false for findAll(); an empty prefix matches every visible
    // item, which findObject() relies on.
    if (exact ? item->objectName() == prefix : item->objectName().startsWith(prefix))
        out << item;
    // The web view's own items are Chromium's, built without type information: none
    // of them is ours to find, and a call into them is one that UBSan cannot check.
    if (item->inherits("QQuickWebEngineView"))
        return;
    // Pre-order recursion puts a parent in out before its children, so find() returns the first
    // match in this depth-first order.
    for (QQuickItem* child : item->childItems())
        collect(child, prefix, exact, out);
}

} // namespace

// m_platform is declared before m_shell, so its services already exist when they are handed over
// here; the shell gets the caller's web runtime when one is given, else the fake one.
ScreenHarness::ScreenHarness(WebRuntime* webRuntime)
    : m_shell({m_platform.filePicker, m_platform.folders, m_platform.clock, m_platform.debugLog,
               m_platform.linkLauncher, webRuntime ? *webRuntime : m_platform.webRuntime})
{
    m_shell.loadFonts(AppShell::interSources(m_platform.folders));
    AppShell::loadWindow(m_engine);
    // Only the first root object is used, and qobject_cast leaves m_window null when that object
    // is not a window.
    if (!m_engine.rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().constFirst());
    // Without a window no test can go on; stop here rather than fail on a null later.
    if (!m_window)
        qFatal("The window did not load");
    if (!QTest::qWaitForWindowExposed(m_window))
        qFatal("The window was never shown");
}

// Without this body, members would go in reverse declaration order. Here the placed items go
// first, then the window, then deferred deletions, all before m_engine is destroyed.
ScreenHarness::~ScreenHarness()
{
    // Pages report their disposal to the navigator while the engine tears down.
    m_placed.clear();
    delete m_window.data();
    // Runs the deleteLater() requests that the teardown posted now, while m_engine and m_shell
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* ScreenHarness::find(const QString& objectName) const
{
    QList<QQuickItem*> found;
    collect(m_window->contentItem(), objectName, true, found);
    // value(0) gives null when nothing matched.
    return found.value(0);
}

QList<QQuickItem*> ScreenHarness::findAll(const QString& prefix) const
{
    QList<QQuickItem*> found;
    collect(m_window->contentItem(), prefix, false, found);
    // Sorts by top-left corner in scene coordinates, row first: (y 40, x 300) comes before (y 80,
    // x 24). std::sort is not stable, so items sharing a corner have no set order.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene({0, 0});
        const QPointF pb = b->mapToScene({0, 0});
        return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    return found;
}

QStringList ScreenHarness::textsOf(const QString& prefix) const
{
    QStringList texts;
    for (QQuickItem* item : findAll(prefix))
        texts << textOf(item);
    return texts;
}

QQuickItem* ScreenHarness::place(const QByteArray& qml)
{
    QQmlComponent component(&m_engine);
    // The three imports are put in front, so a snippet starts directly with its root type.
    component.setData("import QtQuick\nimport QtQuick.Layouts\nimport Compactra\n" + qml, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    // When creation fails, or the root is not a QQuickItem, the errors are logged and null is
    // returned; tests check for this with QVERIFY.
    if (!item) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    // m_placed owns the item. setParentItem() only makes it a visual child, and the destructor
    // deletes these items before the window.
    m_placed.emplace_back(item);
    item->setParentItem(m_window->contentItem());
    // Raised above the window's own content, so the placed component is drawn on top in grabs.
    item->setZ(100);
    return item;
}

void ScreenHarness::resize(int width, int height)
{
    m_window->resize(width, height);
    // A short pause to process events; it does not wait for a frame, which waitForFrame() does.
    QTest::qWait(50);
}

void ScreenHarness::click(QQuickItem* item)
{
    // On a null item this fails the running test and returns from this helper.
    QVERIFY2(item, "nothing to click");
    // As a user would: scroll the nearest scrolling view until the item is in sight.
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        // Only the nearest Flickable ancestor is adjusted; the break below ends the walk after it,
        // whether it scrolled or not.
        if (!parent->inherits("QQuickFlickable"))
            continue;
        // The item's rectangle in the view's own coordinates, so 0 and parent->height() bound the
        // visible part.
        const QRectF inView = item->mapRectToItem(parent, QRectF(0, 0, item->width(), item->height()));
        if (inView.top() < 0 || inView.bottom() > parent->height()) {
            const qreal contentY = parent->property("contentY").toReal();
            const qreal most = std::max<qreal>(0, parent->property("contentHeight").toReal() - parent->height());
            // Centres the item in the view, clamped to the scrollable range. Example: contentY 0,
            // a 600 px view, content 2000 px high and an item centred at 900 give contentY 900 -
            // 300 = 600, within 0..1400.
            parent->setProperty("contentY", std::clamp(contentY + inView.center().y() - parent->height() / 2, 0.0, most));
            // Waits for a frame after scrolling, so that the click lands on what the scrolled view
            // draws.
            QVERIFY(waitForFrame());
        }
        break;
    }
    // The item's centre in window coordinates, taken after any scroll.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.data(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

bool ScreenHarness::drop(const QList<QUrl>& urls)
{
    dragIn(urls);
    return release();
}

Qt::DropAction ScreenHarness::dragIn(const QList<QUrl>& urls)
{
    // Kept in m_dragged rather than on the stack because release() later sends the drop with the
    // same data; each dragIn() replaces earlier data.
    m_dragged = std::make_unique<QMimeData>();
    m_dragged->setUrls(urls);
    const QPoint middle(m_window->width() / 2, m_window->height() / 2);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(middle, offered, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.data(), &enter);
    QDragMoveEvent move(middle, offered, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.data(), &move);
    // Only the move event's answer decides the result; the enter event's answer is not read.
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

bool ScreenHarness::release()
{
    const QPoint middle(m_window->width() / 2, m_window->height() / 2);
    QDropEvent dropped(middle, Qt::CopyAction | Qt::MoveAction, m_dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.data(), &dropped);
    // Freed once the drop has been handled, since sendEvent() returns only after the window has
    // processed it.
    m_dragged.reset();
    return dropped.isAccepted();
}

void ScreenHarness::typeText(const QString& text)
{
    // QTest types whole strings only into widgets; a window takes one key at a time.
    for (const QChar c : text)
        QTest::keyClick(m_window.data(), c.toLatin1());
}

bool ScreenHarness::openTool(const QString& card)
{
    click(find(card));
    // True only if the page transition ends within settle()'s three seconds.
    return settle();
}

bool ScreenHarness::waitUntilIdle(const FileToolController& controller)
{
    // Polls for up to 60 s until the controller is neither loading nor in its Reading stage; gives
    // false on timeout.
    return QTest::qWaitFor(
        [&controller] { return !controller.isLoading() && controller.stage() != FileToolController::Stage::Reading; }, 60000);
}

QStringList ScreenHarness::sheetCellTexts() const
{
    QStringList texts;
    // Reads each cell's display property, not text, in findAll()'s reading order.
    for (QQuickItem* cell : findAll(QStringLiteral("sheetCell")))
        texts << cell->property("display").toString();
    return texts;
}

bool ScreenHarness::settle()
{
    QQuickItem* stack = find(QStringLiteral("pageStack"));
    // Polls the page stack's busy property for up to 3 s.
    return QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }, 3000);
}

bool ScreenHarness::waitForFrame()
{
    // The spy is connected before update() is called, so a frame swapped right after the request
    // is still counted.
    QSignalSpy frames(m_window.data(), &QQuickWindow::frameSwapped);
    m_window->update();
    return frames.wait(3000);
}

void ScreenHarness::screenshot(const QString& name) const
{
    // Makes the screenshot folder on each call, then writes name.png into it; a failed save is not
    // reported.
    QDir().mkpath(QStringLiteral(COMPACTRA_SCREENSHOT_DIR));
    grab().save(QDir(QStringLiteral(COMPACTRA_SCREENSHOT_DIR)).filePath(name + QStringLiteral(".png")));
}

QString textOf(QQuickItem* item)
{
    // A null item yields the marker, so a missing item shows up as a readable QCOMPARE mismatch.
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

QRect sceneRectOf(QQuickItem* item)
{
    // toAlignedRect() rounds outward: an item at x 0.25 with width 10.5 covers pixels 0 to 10, so
    // its width is 11.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

QRect inkBounds(const QImage& shot, const QRect& area, const std::function<bool(const QColor&)>& isInk)
{
    QRect bounds;
    // The area is clipped to the image first, so pixels outside the image are never read.
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // The first ink pixel replaces the starting null rect, and each later one widens it;
            // an area without ink returns a null rect.
            if (isInk(shot.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QColor darkestIn(const QImage& shot, const QRect& area)
{
    // Starts at white, so an empty area, or one with nothing darker than white, gives white. On
    // ties the first pixel found, row by row, is kept.
    QColor darkest = Qt::white;
    const QRect inside = area & shot.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = shot.pixelColor(x, y);
            if (qGray(seen.rgb()) < qGray(darkest.rgb()))
                darkest = seen;
        }
    }
    return darkest;
}

QString writeTestFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed open skips the write, but the path is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace compactra::testing
