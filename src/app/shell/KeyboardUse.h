#pragma once

#include <QObject>
#include <QQmlEngine>

namespace compactra {

// Whether the person at the window works with the keyboard: the last key press or
// mouse press decides. A new page hands its first control the focus, ring and all,
// only to keyboard users: under the mouse the window looks as it always did, and no
// control holds a focus that nobody sees and a stray Space would press.
class KeyboardUse : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    // Watches every event of the application.
    explicit KeyboardUse(QObject* parent = nullptr);

    bool active() const { return m_active; }

Q_SIGNALS:
    void activeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);

    bool m_active = false;
};

} // namespace compactra
