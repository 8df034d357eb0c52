#include "shell/WindowProgram.h"

#include "controllers/HomeController.h"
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
#include <QThreadPool>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <algorithm>

namespace compactra {

void openArgumentFile(QQuickWindow& window, const QStringList& arguments)
{
    // `compactra FILE` (an "Open with" from a file manager) opens the tool that
    // takes the file, with it picked; without one the home screen stays.
    // Options (the web engine's, say) are not files.
    const QStringList given = arguments.mid(1);
    const auto file = std::find_if(given.begin(), given.end(), [](const QString& a) { return !a.startsWith('-'); });
    if (file != given.end())
        if (auto* home = window.findChild<HomeController*>())
            home->openFile(QFileInfo(*file).absoluteFilePath());
}

int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow)
{
    // The web view shares the window's graphics context, which must be arranged
    // before the application object exists.
    QtWebEngineQuick::initialize();
    // The system file dialogs need a widgets application.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Compactra"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setOrganizationName(QStringLiteral("Compactra"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/images/app_icon_%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    QtFilePicker filePicker;
    QtWellKnownFolders folders;
    SystemClock clock;
    QtDebugLog debugLog;
    QtLinkLauncher linkLauncher;
    QtWebRuntime webRuntime;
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
        openArgumentFile(*window, QApplication::arguments());
        status = QApplication::exec();
    }
    // The controllers are gone and have asked their jobs to stop; each ends at its
    // next picture, entry or block and removes what it wrote, before the temporary
    // folder goes with `folders`.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}

} // namespace compactra
