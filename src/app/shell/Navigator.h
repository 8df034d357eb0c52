#pragma once

#include "shell/ControllerRegistry.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <vector>

namespace compactra {

struct Services;

// The page stack as the program sees it. Main.qml's StackView draws what this
// decides: it pushes on `pushRequested`, pops on `popRequested` and reports each
// popped page back through `pageDisposed` once its exit transition has ended.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString topName READ topName NOTIFY depthChanged)
    Q_PROPERTY(int transitionMs READ transitionMs CONSTANT)
    Q_PROPERTY(QObject* homeController READ homeController CONSTANT)

public:
    Navigator(ControllerRegistry& registry, const Services& services, QObject* parent = nullptr);
    static Navigator* create(QQmlEngine*, QJSEngine*);
    static Navigator* instance();
    static void setInstance(Navigator* navigator);

    int depth() const { return static_cast<int>(m_pages.size()); }
    // "/" followed by the screen's type name; "/" for the home page.
    QString topName() const { return m_pages.back().name; }
    int transitionMs() const { return 300; }

    // Gives the home page its controller through the registry, as every page gets its
    // own; once the services it needs are in place.
    void startHome();
    // The home page's HomeController; null before startHome().
    QObject* homeController() const { return m_pages.front().controller; }

    // Opens the route `screen` as a new page, with a fresh controller when the route
    // has one, unless it is already on top or unknown; true when it did.
    Q_INVOKABLE bool open(const QString& screen);
    // Pops the top page; the home page is never popped.
    Q_INVOKABLE void back();
    Q_INVOKABLE void pageDisposed(int pageId);

    ControllerRegistry& registry() { return m_registry; }
    // The controller of the page on top; null for a screen without one.
    QObject* topController() const { return m_pages.back().controller; }

Q_SIGNALS:
    // `source` relative to Main.qml; `controller` null for a screen without one.
    void pushRequested(const QString& source, int pageId, QObject* controller);
    void popRequested();
    void depthChanged();

private:
    struct Page {
        QString name;
        int id;
        QObject* controller = nullptr;
    };

    ControllerRegistry& m_registry;
    const Services& m_services;
    std::vector<Page> m_pages;
    int m_lastPageId = 0;
};

} // namespace compactra
