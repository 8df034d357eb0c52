#pragma once

#include "platform/PlatformServices.h"

// The real system facilities, through Qt.
namespace compactra {

class QtFilePicker final : public FilePicker {
public:
    std::optional<QString> pickFile(const QString& title, const QStringList& extensions) override;
    std::optional<QString> pickFolder(const QString& title) override;
};

class QtWellKnownFolders final : public WellKnownFolders {
public:
    QString temporary() const override;
    std::optional<QString> downloads() const override;
    QString documents() const override;
    QString applicationSupport() const override;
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
    bool open(const QUrl& link) override;
};

} // namespace compactra
