#include "platform/QtPlatformServices.h"

#include "common/Error.h"
#include "common/ProcessFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcDebugLog, "compactra.debug")

namespace compactra {

std::optional<QString> QtFilePicker::pickFile(const FileDialog& dialog)
{
    QStringList patterns;
    for (const QString& extension : dialog.extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("%1 (%2)").arg(dialog.typesName, patterns.join(u' '));
    const QString path = QFileDialog::getOpenFileName(nullptr, dialog.title, dialog.startFolder, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtFilePicker::pickFolder(const FileDialog& dialog)
{
    const QString path = QFileDialog::getExistingDirectory(nullptr, dialog.title, dialog.startFolder);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QtWellKnownFolders::QtWellKnownFolders()
{
    const QString system = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    try {
        m_temporary = std::make_unique<ProcessFolder>(ProcessFolder::make(system.toStdString(), "compactra"));
    } catch (const Error& error) {
        qCWarning(lcDebugLog) << error.what();
    }
}

QtWellKnownFolders::~QtWellKnownFolders() = default;

QString QtWellKnownFolders::temporary() const
{
    if (m_temporary)
        return QString::fromStdString(m_temporary->path().string());
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/compactra-unavailable");
}

std::optional<QString> QtWellKnownFolders::downloads() const
{
    // Qt falls back to the home folder when there is no Downloads folder; that is not one.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty() || path == QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
        || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

QString QtWellKnownFolders::documents() const
{
    // Qt names the folder whether or not it exists; a download into it must not
    // fail for want of it.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    return path;
}

QString QtWellKnownFolders::pictures() const
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString QtWellKnownFolders::applicationSupport() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

qint64 SystemClock::nowMilliseconds() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void QtDebugLog::write(const QString& line)
{
    qCDebug(lcDebugLog).noquote() << line;
}

bool QtLinkLauncher::open(const QUrl& link, LinkTarget)
{
    // On a desktop both targets are the system's handler for the scheme: the mail
    // program for "mailto:", the browser for a web address.
    return QDesktopServices::openUrl(link);
}

std::optional<QString> QtWebRuntime::start()
{
    // QtWebEngineQuick::initialize() sets this; without it the view cannot share
    // the window's graphics context.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        return QStringLiteral("Qt WebEngine was not initialised at start-up");
    // Qt reads the helper's location from this variable before its own folder.
    QString helper = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (helper.isEmpty())
        helper = QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(QStringLiteral("QtWebEngineProcess"));
    if (!QFileInfo(helper).isExecutable())
        return QStringLiteral("the web engine's helper %1 is missing").arg(helper);
    return std::nullopt;
}

} // namespace compactra
