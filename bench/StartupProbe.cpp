// The window program, ended at its first frame. It prints the wall-clock time of
// that frame in nanoseconds so that `bench/run startup` can subtract the moment it
// started the process.

#include "shell/WindowProgram.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

int main(int argc, char* argv[])
{
    return compactra::runWindowProgram(argc, argv, [](QQuickWindow& window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }, Qt::SingleShotConnection);
    });
}
