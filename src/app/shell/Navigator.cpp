#include "shell/Navigator.h"

namespace compactra {

namespace {
Navigator* g_instance = nullptr;
}

Navigator::Navigator(ControllerRegistry& registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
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

bool Navigator::open(const QString& screen)
{
    const QString name = QStringLiteral("/") + screen;
    if (m_pages.back().name == name)
        return false;
    const int id = ++m_lastPageId;
    m_pages.push_back({name, id});
    m_registry.setCurrentPage(id);
    Q_EMIT depthChanged();
    Q_EMIT pushRequested(screen, id);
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
