#pragma once

#include "shell/ControllerRegistry.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <vector>

namespace compactra {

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

public:
    explicit Navigator(ControllerRegistry& registry, QObject* parent = nullptr);
    static Navigator* create(QQmlEngine*, QJSEngine*);
    static Navigator* instance();
    static void setInstance(Navigator* navigator);

    int depth() const { return static_cast<int>(m_pages.size()); }
    // "/" followed by the screen's type name; "/" for the home page.
    QString topName() const { return m_pages.back().name; }
    int transitionMs() const { return 300; }

    // Opens `screen` as a new page unless it is already on top; true when it did.
    Q_INVOKABLE bool open(const QString& screen);
    // Pops the top page; the home page is never popped.
    Q_INVOKABLE void back();
    Q_INVOKABLE void pageDisposed(int pageId);

    // Hands out the registered controller for `fresh`'s type, as the current page.
    QObject* obtainController(std::unique_ptr<QObject> fresh) { return m_registry.obtain(std::move(fresh)); }
    ControllerRegistry& registry() { return m_registry; }

Q_SIGNALS:
    void pushRequested(const QString& screen, int pageId);
    void popRequested();
    void depthChanged();

private:
    struct Page {
        QString name;
        int id;
    };

    ControllerRegistry& m_registry;
    std::vector<Page> m_pages;
    int m_lastPageId = 0;
};

} // namespace compactra
