#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The system facilities that controllers use, behind interfaces so that tests can
// replace each of them with a fake.
namespace compactra {

// What an open dialog shows: its title, the folder it opens in, and its filter.
struct FileDialog {
    QString title;
    QString startFolder;
    QString typesName;      // "Images"
    QStringList extensions; // without dots
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen file or folder, or nothing when the user cancelled.
    virtual std::optional<QString> pickFile(const FileDialog& dialog) = 0;
    virtual std::optional<QString> pickFolder(const FileDialog& dialog) = 0;

    // The folder of the last file or folder picked in this run, by any tool and by
    // dialog, drop or command line: the next dialog opens there.
    QString lastFolder;
};

class WellKnownFolders {
public:
    virtual ~WellKnownFolders() = default;
    virtual QString temporary() const = 0;
    // Not every system has a Downloads folder.
    virtual std::optional<QString> downloads() const = 0;
    virtual QString documents() const = 0;
    virtual QString pictures() const = 0;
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
