#include "shell/WindowProgram.h"

#include "controllers/HomeController.h"
#include "platform/QtPlatformServices.h"
#include "shell/AppShell.h"
#include "Version.h"

#include <QApplication>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThreadPool>

namespace compactra {

int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow)
{
    // The system file dialogs need a widgets application.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Compactra"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setOrganizationName(QStringLiteral("Compactra"));

    QtFilePicker filePicker;
    QtWellKnownFolders folders;
    SystemClock clock;
    QtDebugLog debugLog;
    QtLinkLauncher linkLauncher;
    int status = 1;
    {
        AppShell shell({filePicker, folders, clock, debugLog, linkLauncher});
        shell.loadFonts(AppShell::interSources(folders));

        QQmlApplicationEngine engine;
        AppShell::loadWindow(engine);
        auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return 1;
        if (onWindow)
            onWindow(*window);
        // `compactra FILE` (an "Open with" from a file manager) opens the tool that
        // takes the file, with it picked; without one the home screen stays.
        const QStringList arguments = QApplication::arguments();
        if (arguments.size() > 1)
            if (auto* home = window->findChild<HomeController*>())
                home->openFile(QFileInfo(arguments.at(1)).absoluteFilePath());
        status = QApplication::exec();
    }
    // The controllers are gone and have asked their jobs to stop; each ends at its
    // next picture, entry or block and removes what it wrote, before the temporary
    // folder goes with `folders`.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}

} // namespace compactra
