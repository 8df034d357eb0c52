/*
 * Queues banners and shows them one at a time with a single reused timer that alternates two
 * phases: showNext shows the front banner for its durationMs, then hide slides it out for
 * kSlideMs, then showNext runs again. With the default 3000 ms, the next banner appears 4000 ms
 * after the previous one. m_busy covers both phases.
 */
#include "platform/Notifier.h"

#include "platform/Services.h"

#include <algorithm>

namespace compactra {

Notifier::Notifier(QObject* parent)
    : QObject(parent)
{
    // Each phase arms the timer again, so it must not repeat by itself.
    m_timer.setSingleShot(true);
}

Notifier* Notifier::create(QQmlEngine*, QJSEngine*)
{
    // CppOwnership keeps the QML engine from deleting the shared notifier.
    Notifier* notifier = Services::instance().notifier;
    QJSEngine::setObjectOwnership(notifier, QJSEngine::CppOwnership);
    return notifier;
}

void Notifier::show(const Banner& banner)
{
    m_queue.push_back(banner);
    Q_EMIT posted(banner);
    if (!m_busy && !m_held)
        showNext();
}

bool Notifier::pending(const Banner& banner) const
{
    // Banners are compared by value, so an equal banner posted earlier also counts.
    return (m_showing && m_current == banner) || std::find(m_queue.begin(), m_queue.end(), banner) != m_queue.end();
}

void Notifier::setHeld(bool held)
{
    m_held = held;
    if (!m_held && !m_busy)
        showNext();
}

void Notifier::showNext()
{
    if (m_queue.empty() || m_held) {
        // Clearing busy lets the next show or setHeld(false) start the queue again.
        m_busy = false;
        return;
    }
    m_busy = true;
    m_current = m_queue.front();
    m_queue.pop_front();
    Q_EMIT currentChanged();
    m_showing = true;
    Q_EMIT showingChanged();
    // Without disconnecting, the timeout would call both hide and showNext.
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, &Notifier::hide);
    m_timer.start(m_current.durationMs);
}

void Notifier::hide()
{
    m_showing = false;
    Q_EMIT showingChanged();
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, &Notifier::showNext);
    m_timer.start(kSlideMs);
}

} // namespace compactra
