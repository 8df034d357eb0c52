/*
 * Keeps the page stack with home at index 0, sets the registry's current page before each
 * controller is obtained, and releases a page through the registry only when QML reports it
 * disposed, not when it is popped.
 */
#include "shell/Navigator.h"

#include "controllers/HomeController.h"
#include "platform/Services.h"
#include "shell/Routes.h"

namespace compactra {

namespace {
// Set by setInstance; create hands this same pointer to QML, so setInstance must run before QML
// first uses the singleton.
Navigator* g_instance = nullptr;
}

Navigator::Navigator(ControllerRegistry& registry, const Services& services, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_services(services)
{
    m_pages.push_back({QStringLiteral("/"), m_lastPageId});
    m_registry.setCurrentPage(m_lastPageId);
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

Navigator* Navigator::instance()
{
    return g_instance;
}

void Navigator::setInstance(Navigator* navigator)
{
    g_instance = navigator;
}

void Navigator::startHome()
{
    Page& home = m_pages.front();
    if (home.controller)
        return;
    // The home page is never popped, so its controller lives as long as the registry.
    m_registry.setCurrentPage(home.id);
    // Home is made current only for this obtain and the top page restored afterwards, since other
    // pages may already be open when startHome runs.
    home.controller = m_registry.obtain(std::make_unique<HomeController>(*this, *m_services.notifier));
    QJSEngine::setObjectOwnership(home.controller, QJSEngine::CppOwnership);
    m_registry.setCurrentPage(m_pages.back().id);
}

bool Navigator::open(const QString& screen)
{
    const Route* route = findRoute(screen);
    const QString name = QStringLiteral("/") + screen;
    // Only the screen already on top is refused; the same screen lower in the stack can be pushed
    // again.
    if (!route || m_pages.back().name == name)
        return false;
    // Ids only grow, so a popped page's id is not handed out again.
    const int id = ++m_lastPageId;
    m_registry.setCurrentPage(id);
    QObject* controller = route->controller ? m_registry.obtain(route->controller(m_services)) : nullptr;
    m_pages.push_back({name, id, controller});
    // The registry owns controllers; QML must never collect one.
    if (controller)
        QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(route->source, id, controller);
    return true;
}

void Navigator::back()
{
    if (m_pages.size() < 2)
        return;
    m_pages.pop_back();
    m_registry.setCurrentPage(m_pages.back().id);
    Q_EMIT depthChanged();
    Q_EMIT popRequested();
}

void Navigator::pageDisposed(int pageId)
{
    m_registry.releasePage(pageId);
}

} // namespace compactra
