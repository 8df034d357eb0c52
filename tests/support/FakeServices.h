#pragma once

#include "platform/PlatformServices.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <optional>

// Fakes of the platform services for controller and screen tests.
namespace compactra::testing {

// Answers each pick with the next queued answer; an empty queue is a cancel.
class FakeFilePicker final : public FilePicker {
public:
    std::optional<QString> pickFile(const FileDialog& dialog) override
    {
        last = dialog;
        return next();
    }
    std::optional<QString> pickFolder(const FileDialog& dialog) override
    {
        last = dialog;
        return next();
    }

    std::deque<std::optional<QString>> answers;
    FileDialog last; // what the latest dialog showed

private:
    std::optional<QString> next()
    {
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer.swap(answers.front());
            answers.pop_front();
        }
        return answer;
    }
};

// Every folder lives inside one temporary folder of the test.
class FakeFolders final : public WellKnownFolders {
public:
    FakeFolders()
    {
        for (const char* name : {"tmp", "Downloads", "Documents", "support"})
            QDir(m_root.path()).mkpath(QString::fromLatin1(name));
    }
    QString temporary() const override { return path("tmp"); }
    std::optional<QString> downloads() const override
    {
        if (!hasDownloads)
            return std::nullopt;
        return path("Downloads");
    }
    QString documents() const override { return path("Documents"); }
    QString pictures() const override { return path("Pictures"); }
    QString applicationSupport() const override { return path("support"); }

    bool hasDownloads = true;

private:
    QString path(const char* name) const { return QDir(m_root.path()).filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_root;
};

class FixedClock final : public Clock {
public:
    qint64 nowMilliseconds() const override { return now; }
    qint64 now = 1'700'000'000'000;
};

class RecordingDebugLog final : public DebugLog {
public:
    void write(const QString& line) override { lines << line; }
    QStringList lines;
};

class RecordingLinkLauncher final : public LinkLauncher {
public:
    bool open(const QUrl& link, LinkTarget target) override
    {
        opened << link;
        targets << target;
        return succeeds;
    }
    QList<QUrl> opened;
    QList<LinkTarget> targets;
    bool succeeds = true;
};

// Starts, or fails with `failure`.
class FakeWebRuntime final : public WebRuntime {
public:
    std::optional<QString> start() override { return failure; }
    std::optional<QString> failure;
};

// All fakes at once, in the shape AppShell takes.
struct FakePlatform {
    FakeFilePicker filePicker;
    FakeFolders folders;
    FixedClock clock;
    RecordingDebugLog debugLog;
    RecordingLinkLauncher linkLauncher;
    FakeWebRuntime webRuntime;
};

} // namespace compactra::testing
