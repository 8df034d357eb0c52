// The window program opened with a spreadsheet file, as `compactra FILE` opens it.
// Prints how long the first rows took to show, the longest stretch the interface
// thread spent away from its events from the first frame until the file was read
// (the window's own loading before it is not the file's), and when the reading
// ended, all in milliseconds from the moment the window was made. While the rest of
// the file is read the window is asked for a frame every 16 ms, as an animation or
// a moving pointer would: the time between drawn frames is what a user feels.

#include "shell/WindowProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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
            qint64 lastFrame = -1;
            std::vector<qint64> frameGaps; // while reading
        };
        auto* figures = new Figures;
        auto* frames = new QTimer(&window);
        frames->setInterval(16);
        QObject::connect(frames, &QTimer::timeout, &window, [&window] { window.update(); });
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [clock, figures] {
            const qint64 now = clock->elapsed();
            if (figures->firstRows >= 0 && figures->lastFrame >= 0)
                figures->frameGaps.push_back(now - figures->lastFrame);
            figures->lastFrame = now;
        });
        QObject::connect(ticks, &QTimer::timeout, &window, [&window, clock, figures, frames] {
            const qint64 now = clock->elapsed();
            if (figures->lastTick > 0)
                figures->longestGap = std::max(figures->longestGap, now - figures->lastTick);
            figures->lastTick = now;
            QQuickItem* table = findItem(window.contentItem(), QStringLiteral("sheetTable"));
            if (!table)
                return;
            if (figures->firstRows < 0 && table->property("rows").toInt() > 1) {
                figures->firstRows = now;
                frames->start();
            }
            QQuickItem* button = findItem(window.contentItem(), QStringLiteral("mainButton"));
            if (figures->firstRows >= 0 && button && button->isEnabled() && button->isVisible()) {
                std::vector<qint64> gaps = figures->frameGaps;
                std::sort(gaps.begin(), gaps.end());
                const auto at = [&](double share) {
                    return gaps.empty() ? 0LL : static_cast<long long>(gaps[static_cast<std::size_t>(share * double(gaps.size() - 1))]);
                };
                const auto over = std::count_if(gaps.begin(), gaps.end(), [](qint64 gap) { return gap > 50; });
                std::printf("first rows %lld ms, longest stall %lld ms, read to the end %lld ms; frames while reading %zu: "
                            "median %lld ms, p95 %lld ms, worst %lld ms, %lld over 50 ms\n",
                            static_cast<long long>(figures->firstRows), static_cast<long long>(figures->longestGap),
                            static_cast<long long>(now), gaps.size(), at(0.5), at(0.95), at(1.0), static_cast<long long>(over));
                std::fflush(stdout);
                QCoreApplication::quit();
            }
        });
    });
}
