// The window program opened with a spreadsheet file, as `compactra FILE` opens it.
// Prints how long the first rows took to show, the longest stretch the interface
// thread spent away from its events from the first frame until the file was read
// (the window's own loading before it is not the file's), and when the reading
// ended, all in milliseconds from the moment the window was made.

#include "shell/WindowProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

namespace {

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    return compactra::runWindowProgram(argc, argv, [](QQuickWindow& window) {
        auto* clock = new QElapsedTimer;
        clock->start();
        auto* ticks = new QTimer(&window);
        ticks->setInterval(5);
        QObject::connect(&window, &QQuickWindow::frameSwapped, ticks, [ticks] { ticks->start(); }, Qt::SingleShotConnection);
        struct Figures {
            qint64 lastTick = 0;
            qint64 longestGap = 0;
            qint64 firstRows = -1;
        };
        auto* figures = new Figures;
        QObject::connect(ticks, &QTimer::timeout, &window, [&window, clock, figures] {
            const qint64 now = clock->elapsed();
            if (figures->lastTick > 0)
                figures->longestGap = std::max(figures->longestGap, now - figures->lastTick);
            figures->lastTick = now;
            QQuickItem* table = findItem(window.contentItem(), QStringLiteral("sheetTable"));
            if (!table)
                return;
            if (figures->firstRows < 0 && table->property("rows").toInt() > 1)
                figures->firstRows = now;
            QQuickItem* button = findItem(window.contentItem(), QStringLiteral("mainButton"));
            if (figures->firstRows >= 0 && button && button->isEnabled() && button->isVisible()) {
                std::printf("first rows %lld ms, longest stall %lld ms, read to the end %lld ms\n",
                            static_cast<long long>(figures->firstRows), static_cast<long long>(figures->longestGap),
                            static_cast<long long>(now));
                std::fflush(stdout);
                QCoreApplication::quit();
            }
        });
    });
}
