/*
 * Maps QML-visible class names to factories that build controllers against the process's Services.
 * obtain builds a fresh controller for a known name, passes it to the navigator, and returns
 * whatever the navigator hands back, with C++ ownership so that QML never deletes it.
 */
#include "shell/Controllers.h"

#include "controllers/CsvCompressController.h"
#include "controllers/DocxController.h"
#include "controllers/ImageCompressController.h"
#include "controllers/PptxController.h"
#include "controllers/TxtController.h"
#include "platform/Services.h"
#include "shell/Navigator.h"

#include <functional>
#include <map>
#include <memory>

namespace compactra {

namespace {

using Factory = std::function<std::unique_ptr<QObject>()>;

template<typename Controller>
Factory factory()
{
    // Services::instance() is read when the controller is built, not when the table is.
    return [] { return std::make_unique<Controller>(Services::instance()); };
}

const std::map<QString, Factory>& factories()
{
    // The table is built once, on first use.
    static const std::map<QString, Factory> table = {
        {QStringLiteral("CsvCompressController"), factory<CsvCompressController>()},
        {QStringLiteral("DocxController"), factory<DocxController>()},
        {QStringLiteral("ImageCompressController"), factory<ImageCompressController>()},
        {QStringLiteral("PptxController"), factory<PptxController>()},
        {QStringLiteral("TxtController"), factory<TxtController>()},
    };
    return table;
}

} // namespace

Controllers::Controllers(Navigator& navigator)
    : m_navigator(navigator)
{
}

Controllers* Controllers::create(QQmlEngine* engine, QJSEngine*)
{
    // One per engine; the engine owns it.
    return new Controllers(*Navigator::instance());
    Q_UNUSED(engine)
}

QObject* Controllers::obtain(const QString& type)
{
    const auto it = factories().find(type);
    // An unknown name yields null and builds nothing.
    if (it == factories().end())
        return nullptr;
    // A new controller is constructed on every call; which controller comes back is up to the
    // navigator.
    QObject* controller = m_navigator.obtainController(it->second());
    // The registry owns controllers; QML must never collect one.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

} // namespace compactra
