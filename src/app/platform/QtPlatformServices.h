#pragma once

#include "platform/PlatformServices.h"

#include <memory>

// The real system facilities, through Qt.
namespace compactra {

class ProcessFolder;

class QtFilePicker final : public FilePicker {
public:
    std::optional<QString> pickFile(const FileDialog& dialog) override;
    std::optional<QString> pickFolder(const FileDialog& dialog) override;
};

class QtWellKnownFolders final : public WellKnownFolders {
public:
    QtWellKnownFolders();
    ~QtWellKnownFolders() override;

    // A folder of this process's own inside the system's temporary folder, removed
    // when the program ends; when it cannot be made, a path that does not exist, so
    // that the tools fail and say where.
    QString temporary() const override;
    std::optional<QString> downloads() const override;
    QString documents() const override;
    QString pictures() const override;
    QString applicationSupport() const override;

private:
    std::unique_ptr<ProcessFolder> m_temporary;
};

class SystemClock final : public Clock {
public:
    qint64 nowMilliseconds() const override;
};

// Lines go to Qt's logging under the category "compactra.debug".
class QtDebugLog final : public DebugLog {
public:
    void write(const QString& line) override;
};

class QtLinkLauncher final : public LinkLauncher {
public:
    bool open(const QUrl& link, LinkTarget target) override;
};

// How Qt WebEngine would be started in this process: who runs it and which of its
// settings turn Chromium's sandbox off.
struct WebEngineLaunch {
    // Root, or real, effective and saved ids that differ (a setuid start).
    bool privileged = false;
    // QTWEBENGINE_DISABLE_SANDBOX is set, to any value.
    bool sandboxDisabled = false;
    // QTWEBENGINE_CHROMIUM_FLAGS, when set; it replaces the arguments' switches.
    std::optional<QString> chromiumFlags;
    // The program's arguments, its name first; Chromium's follow "--webEngineArgs".
    QStringList arguments;

    static WebEngineLaunch ofThisProcess();
};

// Why Chromium would end the whole process when the first web view starts it, or
// nothing: it refuses to run privileged with its sandbox on, and exits instead of
// failing.
std::optional<QString> webEngineRefusal(const WebEngineLaunch& launch);

// Qt WebEngine: it must have been initialised before the application object, its
// helper process must be installed, and Chromium must not refuse to start.
class QtWebRuntime final : public WebRuntime {
public:
    std::optional<QString> start() override;
};

} // namespace compactra
