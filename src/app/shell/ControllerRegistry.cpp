#include "shell/ControllerRegistry.h"

namespace compactra {

namespace {

// Screens may still read the controller while their page is torn down, so it goes
// at the next turn of the event loop rather than at once.
void deleteLater(QObject* controller)
{
    controller->deleteLater();
}

} // namespace

// At the end of the program no event loop turns any more, so a later deletion would
// never come: the controllers go at once, and with them their running jobs, which
// they ask to stop. The screens that read them are gone by then.
ControllerRegistry::~ControllerRegistry()
{
    for (auto& [type, entry] : m_entries)
        delete entry.controller.release();
}

QObject* ControllerRegistry::obtain(std::unique_ptr<QObject> fresh)
{
    const std::string type = fresh->metaObject()->className();
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        it = m_entries.emplace(type, Entry{{fresh.release(), deleteLater}, false}).first;
    return start(type, it->second);
}

QObject* ControllerRegistry::find(const QMetaObject& type)
{
    const auto it = m_entries.find(type.className());
    if (it == m_entries.end())
        return nullptr;
    return start(it->first, it->second);
}

QObject* ControllerRegistry::start(const std::string& type, Entry& entry)
{
    if (!entry.started) {
        entry.started = true;
        m_typesByPage[m_currentPage].push_back(type);
    }
    return entry.controller.get();
}

void ControllerRegistry::releasePage(int pageId)
{
    const auto page = m_typesByPage.find(pageId);
    if (page == m_typesByPage.end())
        return;
    for (const std::string& type : page->second)
        m_entries.erase(type);
    m_typesByPage.erase(page);
}

} // namespace compactra
