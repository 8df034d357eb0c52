/*
 * Resolves a screen id to its route, searching the tool catalogue first and then a fixed table of
 * settings pages.
 */
#include "shell/Routes.h"

#include "controllers/ToolCatalog.h"

#include <algorithm>
#include <array>

namespace compactra {

namespace {

// None of these pages takes a controller, so Navigator pushes them with a null controller.
const std::array kSettingsRoutes = {
    Route{QStringLiteral("SettingsView"), QStringLiteral("settings/SettingsView.qml"), nullptr},
    Route{QStringLiteral("AboutUsView"), QStringLiteral("settings/AboutUsView.qml"), nullptr},
    Route{QStringLiteral("FAQView"), QStringLiteral("settings/FAQView.qml"), nullptr},
    Route{QStringLiteral("SupportView"), QStringLiteral("settings/SupportView.qml"), nullptr},
    Route{QStringLiteral("PrivacyPolicyWindowsView"), QStringLiteral("settings/PrivacyPolicyWindowsView.qml"), nullptr},
    Route{QStringLiteral("TermsConditionWindowsView"), QStringLiteral("settings/TermsConditionWindowsView.qml"), nullptr},
};

} // namespace

const Route* findRoute(const QString& screen)
{
    const auto tools = toolEntries();
    // The catalogue is searched first, so a tool screen sharing an id with a settings page wins.
    const auto tool = std::find_if(tools.begin(), tools.end(), [&](const ToolEntry& entry) { return entry.route.screen == screen; });
    if (tool != tools.end())
        return &tool->route;
    const auto found = std::find_if(kSettingsRoutes.begin(), kSettingsRoutes.end(), [&](const Route& route) { return route.screen == screen; });
    // Pointers into this static array stay valid for the whole run.
    return found == kSettingsRoutes.end() ? nullptr : &*found;
}

} // namespace compactra
