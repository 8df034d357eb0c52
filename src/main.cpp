#include "platform/QtPlatformServices.h"
#include "shell/AppShell.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

int main(int argc, char* argv[])
{
    using namespace compactra;

    // The system file dialogs need a widgets application.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Compactra"));
    QApplication::setOrganizationName(QStringLiteral("Compactra"));

    QtFilePicker filePicker;
    QtWellKnownFolders folders;
    SystemClock clock;
    QtDebugLog debugLog;
    QtLinkLauncher linkLauncher;
    AppShell shell({filePicker, folders, clock, debugLog, linkLauncher});
    shell.loadFonts(AppShell::interSources(folders));

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    AppShell::loadWindow(engine);
    return QApplication::exec();
}
