#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <deque>

namespace compactra {

// One notification banner. The defaults are the banner's house style.
struct Banner {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(bool atBottom MEMBER atBottom)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(int durationMs MEMBER durationMs)
    QML_VALUE_TYPE(banner)

public:
    QString title;
    QString message;
    bool atBottom = false;
    QColor background = QColor::fromRgba(0x339E9E9E); // grey #FF9E9E9E at 20 %
    QColor textColor = QColor::fromRgba(0xDD000000);
    int durationMs = 3000;

    bool operator==(const Banner&) const = default;
};

// Shows banners one at a time from a queue. A banner is `showing` for its duration,
// then slides out; the next one starts when the slide has ended.
class Notifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(compactra::Banner current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)

public:
    static constexpr int kSlideMs = 1000;

    // Not default-constructible on purpose: Qt 6.4 builds a QML singleton with the
    // default constructor when there is one, bypassing `create`.
    explicit Notifier(QObject* parent);
    // The process's notifier, from `Services`.
    static Notifier* create(QQmlEngine*, QJSEngine*);

    void show(const Banner& banner);
    // While held, banners wait in the queue and no banner's time runs: a window not
    // yet on screen would let a banner pass unseen.
    void setHeld(bool held);

    Banner current() const { return m_current; }
    bool showing() const { return m_showing; }
    int queued() const { return static_cast<int>(m_queue.size()); }
    // Whether `banner` is on screen or waiting to be.
    bool pending(const Banner& banner) const;

Q_SIGNALS:
    void currentChanged();
    void showingChanged();
    // Every banner, when it is queued; what tests and the log listen to.
    void posted(const compactra::Banner& banner);

private:
    void showNext();
    void hide();

    std::deque<Banner> m_queue;
    Banner m_current;
    bool m_showing = false;
    bool m_busy = false; // a banner is on screen or sliding out
    bool m_held = false;
    QTimer m_timer;
};

} // namespace compactra
