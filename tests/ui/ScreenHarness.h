#pragma once

#include "FakeServices.h"
#include "controllers/FileToolController.h"
#include "shell/AppShell.h"

#include <QColor>
#include <QMimeData>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace compactra::testing {

// The window program as the screen tests see it: the real Main.qml with fake
// services, and ways to find, press and photograph what it shows.
class ScreenHarness {
public:
    // `webRuntime`, when given, replaces the fake one (the real web engine, say).
    explicit ScreenHarness(WebRuntime* webRuntime = nullptr);
    ~ScreenHarness();

    QQuickWindow* window() const { return m_window; }
    FakePlatform& platform() { return m_platform; }
    AppShell& shell() { return m_shell; }
    QQmlEngine& engine() { return m_engine; }

    // The first visible item with this object name, or null.
    QQuickItem* find(const QString& objectName) const;
    // Every visible item whose object name starts with `prefix`, top to bottom, left to right.
    QList<QQuickItem*> findAll(const QString& prefix) const;
    // The texts of those items, in the same order (the rows of a metrics card, say).
    QStringList textsOf(const QString& prefix) const;
    // The first object of type T that a visible item holds.
    template<typename T>
    T* findObject() const
    {
        for (QQuickItem* item : findAll(QString())) {
            if (T* found = item->findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
                return found;
        }
        return nullptr;
    }

    // Builds `qml` (which may use the Compactra module) and lays it over the window,
    // for looking at one component on its own.
    QQuickItem* place(const QByteArray& qml);

    void resize(int width, int height);
    void click(QQuickItem* item);
    void typeText(const QString& text);
    // Drags `urls` in from outside and drops them on the middle of the window, as a
    // file manager does; true when the window took the drop.
    bool drop(const QList<QUrl>& urls);
    bool drop(const QUrl& url) { return drop(QList<QUrl>{url}); }
    // Drags `urls` in over the middle of the window and holds them there, offering to
    // copy or move them as a file manager does; the action the window took, or
    // Qt::IgnoreAction when it refused them.
    Qt::DropAction dragIn(const QList<QUrl>& urls);
    // Releases what dragIn() holds; true when the window took the drop.
    bool release();
    // Until no page transition runs.
    [[nodiscard]] bool settle();
    // Until the window has drawn a new frame, so that layouts are in place.
    [[nodiscard]] bool waitForFrame();
    void screenshot(const QString& name) const;
    QImage grab() const { return m_window->grabWindow(); }

    // Opens a tool from its home card ("tool-card-csv").
    [[nodiscard]] bool openTool(const QString& card);
    // Picks `path` through the tool's header button and waits for the pick's work to
    // end and a frame to be drawn; null when the controller is missing or stays busy.
    template<typename Controller>
    Controller* pickFile(const QString& path)
    {
        m_platform.filePicker.answers.push_back(path);
        click(find(QStringLiteral("shellAction")));
        auto* controller = m_shell.registry().find<Controller>();
        if (!controller || !waitUntilIdle(*controller))
            return nullptr;
        return waitForFrame() ? controller : nullptr;
    }
    // The texts of the spreadsheet preview's cells in view, top to bottom, left to right.
    QStringList sheetCellTexts() const;

private:
    static bool waitUntilIdle(const FileToolController& controller);

    FakePlatform m_platform;
    AppShell m_shell;
    QQmlApplicationEngine m_engine;
    QPointer<QQuickWindow> m_window;
    std::vector<std::unique_ptr<QObject>> m_placed;
    std::unique_ptr<QMimeData> m_dragged;
};

// The `text` property of a found item, or a marker when the item is missing.
QString textOf(QQuickItem* item);

// Where `item` lies in the window's frame, in whole pixels.
QRect sceneRectOf(QQuickItem* item);
// The smallest rectangle holding every pixel of `area` in `shot` that `isInk` takes,
// empty when there is none: what a text or an icon really draws.
QRect inkBounds(const QImage& shot, const QRect& area, const std::function<bool(const QColor&)>& isInk);
// The darkest pixel of `area` in `shot`: the full colour of a text drawn there.
QColor darkestIn(const QImage& shot, const QRect& area);

// Writes `content` to `path` and returns the path, for files a test picks.
QString writeTestFile(const QString& path, const QByteArray& content);

} // namespace compactra::testing
