#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace compactra {

class DebugLog;
class WebRuntime;

// One page in the embedded web view: starts the web engine, tells the screen when
// the view may be made, and whether a navigation is under way. The screen owns it,
// so it goes with the screen; after `close` nothing that arrives changes it.
class WebPageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    explicit WebPageController(QObject* parent = nullptr);
    // For tests: explicit services instead of the process's own.
    WebPageController(WebRuntime& runtime, DebugLog& log, QObject* parent = nullptr);

    QUrl address() const { return m_address; }
    void setAddress(const QUrl& address);
    bool initialized() const { return m_initialized; }
    bool isLoading() const { return m_isLoading; }

    // Starts the web engine on the next turn of the event loop, so that the waiting
    // text is drawn first; a failure is logged and lifts the overlay.
    Q_INVOKABLE void start();
    // A loading state of the view (a QWebEngineLoadingInfo status): every state but
    // a started navigation completes one, as a failed or stopped load ends it too.
    Q_INVOKABLE void loadingStateChanged(int status);
    // The view could not be made or stopped working.
    Q_INVOKABLE void fail(const QString& error);
    // The screen is leaving; later states are ignored.
    Q_INVOKABLE void close() { m_closed = true; }

Q_SIGNALS:
    void addressChanged();
    void initializedChanged();
    void isLoadingChanged();

private:
    void setLoading(bool loading);

    WebRuntime& m_runtime;
    DebugLog& m_log;
    QUrl m_address;
    bool m_initialized = false;
    bool m_isLoading = true;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace compactra
