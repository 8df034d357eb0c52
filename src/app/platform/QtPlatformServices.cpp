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
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcDebugLog, "compactra.debug")

namespace compactra {

namespace {

// A dialog asked to open in a folder that does not exist (Documents in a new home)
// opens in the nearest one that does.
QString existingFolder(const QString& folder)
{
    QDir at(folder);
    while (!at.exists() && !at.isRoot() && at.cdUp()) { }
    return at.exists() ? at.absolutePath() : QDir::homePath();
}

} // namespace

std::optional<QString> QtFilePicker::pickFile(const FileDialog& dialog)
{
    QStringList patterns;
    for (const QString& extension : dialog.extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString filter = patterns.isEmpty() ? QString() : QStringLiteral("%1 (%2)").arg(dialog.typesName, patterns.join(u' '));
    const QString path = QFileDialog::getOpenFileName(nullptr, dialog.title, existingFolder(dialog.startFolder), filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtFilePicker::pickFolder(const FileDialog& dialog)
{
    const QString path = QFileDialog::getExistingDirectory(nullptr, dialog.title, existingFolder(dialog.startFolder));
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
    // Qt names the folder whether or not it exists; it is made only when a download
    // goes into it, never just for a dialog to open in.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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

WebEngineLaunch WebEngineLaunch::ofThisProcess()
{
    uid_t real = 0, effective = 0, saved = 0;
    gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
    const bool known = getresuid(&real, &effective, &saved) == 0 && getresgid(&realGroup, &effectiveGroup, &savedGroup) == 0;
    WebEngineLaunch launch;
    launch.privileged = !known || real == 0 || real != effective || real != saved || realGroup != effectiveGroup
        || realGroup != savedGroup;
    launch.sandboxDisabled = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        launch.chromiumFlags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    launch.arguments = QCoreApplication::arguments();
    return launch;
}

std::optional<QString> webEngineRefusal(const WebEngineLaunch& launch)
{
    if (!launch.privileged || launch.sandboxDisabled)
        return std::nullopt;
    // Qt hands Chromium either the variable's words or the arguments after
    // "--webEngineArgs", never both.
    QStringList switches;
    if (launch.chromiumFlags) {
        switches = launch.chromiumFlags->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    } else {
        const qsizetype marker = launch.arguments.indexOf(QStringLiteral("--webEngineArgs"));
        if (marker >= 0)
            switches = launch.arguments.mid(marker + 1);
    }
    for (const QString& word : std::as_const(switches)) {
        // Chromium takes no switches after "--"; it reads one or two dashes and ignores a value.
        if (word == QStringLiteral("--"))
            break;
        static const QRegularExpression noSandbox(QStringLiteral("^--?no-sandbox(=.*)?$"));
        if (noSandbox.match(word).hasMatch())
            return std::nullopt;
    }
    return QStringLiteral("Chromium does not run as root (or with changed user ids) with its sandbox on");
}

std::optional<QString> QtWebRuntime::start()
{
    if (std::optional<QString> refusal = webEngineRefusal(WebEngineLaunch::ofThisProcess()))
        return refusal;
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
