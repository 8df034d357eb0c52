/*
 * Installs the platform's services and its own notifier as the process's Services, publishes the
 * navigator and opens the home screen; the destructor undoes both. It also loads the fonts and the
 * QML window.
 */
#include "shell/AppShell.h"

#include "InterFaces.h"
#include "platform/AppSettings.h"
#include "platform/PlatformServices.h"
#include "platform/Services.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>

namespace compactra {

AppShell::AppShell(Platform platform)
    : m_platform(platform)
    , m_notifier(nullptr)
    , m_navigator(m_registry, Services::instance())
{
    // Platform holds references, so these are the addresses of the caller's objects, not of
    // copies.
    Services::instance() = Services{
        .filePicker = &platform.filePicker,
        .folders = &platform.folders,
        .clock = &platform.clock,
        .debugLog = &platform.debugLog,
        .linkLauncher = &platform.linkLauncher,
        .notifier = &m_notifier,
        .webRuntime = &platform.webRuntime,
    };
    Navigator::setInstance(&m_navigator);
    m_navigator.startHome();
}

AppShell::~AppShell()
{
    Navigator::setInstance(nullptr);
    // Emptying Services keeps pointers to the shell's notifier and platform from outliving them.
    Services::instance() = {};
}

FontSources AppShell::interSources(const WellKnownFolders& folders)
{
    return FontSources{
        .shippedFolder = QStringLiteral(":/fonts"),
        .cacheFolder = QDir(folders.applicationSupport()).filePath(QStringLiteral("fonts")),
        .server = QUrl(settings::fontServer),
        .faces = interFaces(),
    };
}

void AppShell::loadFonts(const FontSources& sources)
{
    // Calling this again replaces the earlier provider.
    m_fonts = std::make_unique<FontProvider>(sources, m_platform.debugLog);
    m_fonts->load();
    // A negative id means the icon font failed; that is only logged and loading goes on.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/icons/MaterialIcons-Regular.ttf")) < 0)
        m_platform.debugLog.write(QStringLiteral("Icon font could not be loaded"));
}

void AppShell::loadWindow(QQmlApplicationEngine& engine)
{
    // Qt 6.4 places the module under ":/Compactra" but does not search ":/" for imports.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Compactra/qml/Main.qml")));
}

} // namespace compactra
