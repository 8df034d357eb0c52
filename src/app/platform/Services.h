#pragma once

namespace compactra {

class Clock;
class DebugLog;
class FilePicker;
class LinkLauncher;
class Notifier;
class WebRuntime;
class WellKnownFolders;

// The services of this process. The program fills it with the Qt implementations
// before the interface loads; tests fill it with fakes. Nothing here owns them.
struct Services {
    FilePicker* filePicker = nullptr;
    WellKnownFolders* folders = nullptr;
    Clock* clock = nullptr;
    DebugLog* debugLog = nullptr;
    LinkLauncher* linkLauncher = nullptr;
    Notifier* notifier = nullptr;
    WebRuntime* webRuntime = nullptr;

    static Services& instance();
};

} // namespace compactra
