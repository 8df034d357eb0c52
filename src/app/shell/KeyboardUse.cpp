/*
 * Installs itself as an application-wide event filter and sets active on key presses, clears it on
 * mouse or touch presses, emitting only on a real change.
 */
#include "shell/KeyboardUse.h"

#include <QCoreApplication>
#include <QEvent>

namespace compactra {

KeyboardUse::KeyboardUse(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool KeyboardUse::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setActive(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setActive(false);
        break;
    default:
        break;
    }
    // Observes only: every event is passed on unchanged.
    return QObject::eventFilter(watched, event);
}

void KeyboardUse::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace compactra
