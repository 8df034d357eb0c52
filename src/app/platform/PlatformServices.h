#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The system facilities that controllers use, behind interfaces so that tests can
// replace each of them with a fake.
namespace compactra {

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file, or nothing when the user cancelled. `extensions` without dots.
    virtual std::optional<QString> pickFile(const QString& title, const QStringList& extensions) = 0;
    virtual std::optional<QString> pickFolder(const QString& title) = 0;
};

class WellKnownFolders {
public:
    virtual ~WellKnownFolders() = default;
    virtual QString temporary() const = 0;
    // Not every system has a Downloads folder.
    virtual std::optional<QString> downloads() const = 0;
    virtual QString documents() const = 0;
    virtual QString applicationSupport() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual qint64 nowMilliseconds() const = 0;
};

class DebugLog {
public:
    virtual ~DebugLog() = default;
    virtual void write(const QString& line) = 0;
};

// How a link is opened: by whatever the system has registered for its scheme (a
// mail link), or in an application outside the program (a web page in the browser,
// never inside the window).
enum class LinkTarget { SystemDefault, ExternalApplication };

class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    // False when the system has nothing that opens the link.
    virtual bool open(const QUrl& link, LinkTarget target) = 0;
};

// The engine behind the embedded web view.
class WebRuntime {
public:
    virtual ~WebRuntime() = default;
    // Nothing when a web view can be created, else why it cannot.
    virtual std::optional<QString> start() = 0;
};

} // namespace compactra
