#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace compactra {

class Navigator;

// How a screen gets its controller: it asks by type name, a fresh controller is
// built and handed to the registry, and the screen works with whatever instance
// the registry returns.
class Controllers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Controllers(Navigator& navigator);
    static Controllers* create(QQmlEngine*, QJSEngine*);

    // The registered controller of `type` ("TxtController", ...), or null for an unknown type.
    Q_INVOKABLE QObject* obtain(const QString& type);

private:
    Navigator& m_navigator;
};

} // namespace compactra
