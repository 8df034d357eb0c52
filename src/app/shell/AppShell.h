#pragma once

#include "platform/Notifier.h"
#include "shell/ControllerRegistry.h"
#include "shell/FontProvider.h"
#include "shell/Navigator.h"

class QQmlApplicationEngine;
class QQmlEngine;

#include <memory>

namespace compactra {

class Clock;
class DebugLog;
class FilePicker;
class LinkLauncher;
class WebRuntime;
class WellKnownFolders;

// Everything the window needs before its QML loads: the services, the notifier,
// the controller registry and the navigator. The program builds it with the Qt
// services, the screen tests with fakes.
class AppShell {
public:
    struct Platform {
        FilePicker& filePicker;
        WellKnownFolders& folders;
        Clock& clock;
        DebugLog& debugLog;
        LinkLauncher& linkLauncher;
        WebRuntime& webRuntime;
    };

    explicit AppShell(Platform platform);
    ~AppShell();

    // The Inter faces from the resources, the cache or the font server, and the icon font.
    void loadFonts(const FontSources& sources);
    static FontSources interSources(const WellKnownFolders& folders);

    // Loads the window into `engine`.
    static void loadWindow(QQmlApplicationEngine& engine);

    Notifier& notifier() { return m_notifier; }
    Navigator& navigator() { return m_navigator; }
    ControllerRegistry& registry() { return m_registry; }
    FontProvider* fonts() { return m_fonts.get(); }

private:
    Platform m_platform;
    Notifier m_notifier;
    ControllerRegistry m_registry;
    Navigator m_navigator;
    std::unique_ptr<FontProvider> m_fonts;
};

} // namespace compactra
