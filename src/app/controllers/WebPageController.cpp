/*
 * Connects a web page view to the web runtime. start asks the runtime to start only once, on the
 * next turn of the event loop, and marks the page initialized unless the runtime failed or the
 * page was closed meanwhile. The view's loading status drives isLoading, and every failure is
 * written to the debug log.
 */
#include "controllers/WebPageController.h"

#include "platform/PlatformServices.h"
#include "platform/Services.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>

namespace compactra {

WebPageController::WebPageController(QObject* parent)
    : WebPageController(*Services::instance().webRuntime, *Services::instance().debugLog, parent)
{
}

WebPageController::WebPageController(WebRuntime& runtime, DebugLog& log, QObject* parent)
    : QObject(parent)
    , m_runtime(runtime)
    , m_log(log)
{
}

void WebPageController::setAddress(const QUrl& address)
{
    if (m_address == address)
        return;
    m_address = address;
    Q_EMIT addressChanged();
}

void WebPageController::start()
{
    if (m_started)
        return;
    m_started = true;
    // Deferred by a zero timer, so start returns before the runtime is started.
    QTimer::singleShot(0, this, [this] {
        // A failure leaves the page uninitialized and only ends loading.
        if (const std::optional<QString> failure = m_runtime.start()) {
            fail(*failure);
            return;
        }
        // A page closed while the runtime was starting never becomes initialized.
        if (m_closed)
            return;
        m_initialized = true;
        Q_EMIT initializedChanged();
    });
}

void WebPageController::loadingStateChanged(int status)
{
    if (m_closed)
        return;
    // Only the started status counts as loading; any other status ends loading.
    setLoading(status == QWebEngineLoadingInfo::LoadStartedStatus);
}

void WebPageController::fail(const QString& error)
{
    m_log.write(QStringLiteral("Windows WebView error: ") + error);
    if (!m_closed)
        setLoading(false);
}

void WebPageController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

} // namespace compactra
