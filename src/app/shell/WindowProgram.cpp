#include "shell/WindowProgram.h"

#include "controllers/HomeController.h"
#include "platform/Notifier.h"
#include "platform/QtPlatformServices.h"
#include "shell/AppShell.h"
#include "shell/DesignScaler.h"
#include "shell/WindowGeometry.h"
#include "Version.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QUrl>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace compactra {

namespace {

int quitSignalPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int)
{
    // Only what is safe in a signal handler: the event loop reads the byte and quits.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalPipe[1], &byte, 1);
}

// SIGTERM (the session ending) and SIGINT (Ctrl+C in a terminal) quit the program as
// closing its window does, so that its jobs stop and its temporary folder goes.
class QuitOnSignals {
public:
    QuitOnSignals()
    {
        if (::pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_reader = std::make_unique<QSocketNotifier>(quitSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, [] {
            char bytes[16];
            while (::read(quitSignalPipe[0], bytes, sizeof bytes) > 0) { }
            QApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
    }
    ~QuitOnSignals()
    {
        if (!m_reader)
            return;
        // A second signal during the clean-up ends the program at once.
        for (const int signal : kSignals)
            std::signal(signal, SIG_DFL);
        m_reader.reset();
        for (int& end : quitSignalPipe)
            ::close(std::exchange(end, -1));
    }
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGTERM, SIGINT};
    std::unique_ptr<QSocketNotifier> m_reader;
};

const QString kUsage = QStringLiteral(
    "Usage: compactra [FILE]\n"
    "Opens the Compactra window. With FILE (a path or a file:// URL), opens the tool\n"
    "that takes it, with the file or folder picked.\n\n"
    "Options:\n"
    "  -h, --help     show this help\n"
    "  -v, --version  show the version\n\n"
    "compactra-cli runs the same tools from a shell.\n");

} // namespace

std::optional<QString> answerWithoutWindow(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--"))
            break;
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))
            return kUsage;
        if (argument == QStringLiteral("--version") || argument == QStringLiteral("-v"))
            return QStringLiteral("compactra %1\n").arg(QString::fromLatin1(kVersion));
    }
    return std::nullopt;
}

void openArgumentFile(AppShell& shell, const QStringList& arguments)
{
    // `compactra FILE` (an "Open with" from a file manager) opens the tool that
    // takes the file, with it picked; without one the home screen stays.
    // Options (the web engine's, say) are not files.
    const QStringList given = arguments.mid(1);
    const auto file = std::find_if(given.begin(), given.end(), [](const QString& a) { return !a.startsWith('-'); });
    if (file == given.end())
        return;
    QString path = *file;
    if (path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    if (auto* home = shell.registry().find<HomeController>())
        home->openFile(QFileInfo(path).absoluteFilePath());
}

void holdBannersUntilShown(QQuickWindow& window, Notifier& notifier)
{
    notifier.setHeld(true);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &notifier, [&notifier] { notifier.setHeld(false); },
                     Qt::SingleShotConnection);
}

int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Asked from a shell, perhaps with no display at all.
    if (const std::optional<QString> answer = answerWithoutWindow(arguments)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The web view shares the window's graphics context, which must be arranged
    // before the application object exists.
    QtWebEngineQuick::initialize();
    // Qt would keep compiled shaders in ~/.cache between runs; the program keeps nothing.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // The system file dialogs need a widgets application.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Compactra"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setOrganizationName(QStringLiteral("Compactra"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/images/app_icon_%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // Before the temporary folder is made, so that a signal can no longer leave it behind.
    QuitOnSignals quitOnSignals;
    QtFilePicker filePicker;
    QtWellKnownFolders folders;
    SystemClock clock;
    QtDebugLog debugLog;
    QtLinkLauncher linkLauncher;
    QtWebRuntime webRuntime;
    // Qt's file dialog writes its history into the user's settings; it is kept for this
    // run only, in the program's temporary folder, as the program keeps nothing else.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folders.temporary());
    int status = 1;
    {
        AppShell shell({filePicker, folders, clock, debugLog, linkLauncher, webRuntime});
        shell.loadFonts(AppShell::interSources(folders));

        QQmlApplicationEngine engine;
        AppShell::loadWindow(engine);
        auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return 1;
        fitToScreen(*window, QSize(DesignScaler::kDesignWidth, DesignScaler::kDesignHeight));
        if (onWindow)
            onWindow(*window);
        holdBannersUntilShown(*window, shell.notifier());
        openArgumentFile(shell, QApplication::arguments());
        status = QApplication::exec();
    }
    // The controllers are gone and have asked their jobs to stop; each ends at its
    // next picture, entry or block and removes what it wrote, before the temporary
    // folder goes with `folders`.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}

} // namespace compactra
