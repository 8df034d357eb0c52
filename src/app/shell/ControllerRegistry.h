#pragma once

#include <QMetaObject>
#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace compactra {

// Holds at most one controller per type. A controller belongs to the page that was
// current when it was first handed out and is released when that page is disposed,
// so every visit to a tool starts empty.
class ControllerRegistry {
public:
    ControllerRegistry() = default;
    ControllerRegistry(const ControllerRegistry&) = delete;
    ControllerRegistry& operator=(const ControllerRegistry&) = delete;
    ~ControllerRegistry();

    // Registers `fresh` when its type has no controller yet, otherwise drops it;
    // returns the registered controller of that type.
    QObject* obtain(std::unique_ptr<QObject> fresh);

    template<typename Controller>
    Controller* obtain(std::unique_ptr<Controller> fresh)
    {
        return static_cast<Controller*>(obtain(std::unique_ptr<QObject>(fresh.release())));
    }

    // The registered controller of `type`, or null.
    QObject* find(const QMetaObject& type);

    template<typename Controller>
    Controller* find()
    {
        return static_cast<Controller*>(find(Controller::staticMetaObject));
    }

    void setCurrentPage(int pageId) { m_currentPage = pageId; }
    int currentPage() const { return m_currentPage; }

    // Discards the controllers first handed out while `pageId` was current.
    void releasePage(int pageId);

private:
    struct Entry {
        std::unique_ptr<QObject, void (*)(QObject*)> controller;
        bool started = false;
    };

    QObject* start(const std::string& type, Entry& entry);

    std::map<std::string, Entry> m_entries;
    std::map<int, std::vector<std::string>> m_typesByPage;
    int m_currentPage = 0;
};

} // namespace compactra
