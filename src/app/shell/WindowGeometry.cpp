#include "shell/WindowGeometry.h"

#include <QScreen>
#include <QQuickWindow>

#include <algorithm>

namespace compactra {

QSize initialWindowSize(const QRect& available, const QMargins& frame, const QSize& design)
{
    const int roomWidth = std::max(0, available.width() - frame.left() - frame.right());
    const int roomHeight = std::max(0, available.height() - frame.top() - frame.bottom());
    if (design.width() <= roomWidth && design.height() <= roomHeight)
        return design;
    const int width = std::min(roomWidth, roomHeight * 16 / 9);
    return {width, width * 9 / 16};
}

namespace {

void placeOnScreen(QWindow& window, const QSize& design)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    window.resize(initialWindowSize(available, window.frameMargins(), design));
    // A window that was too big may have been placed with its title bar off the
    // screen; move it back inside, centred where it overflows.
    const QRect frame = window.frameGeometry();
    if (available.contains(frame))
        return;
    QPoint topLeft = frame.topLeft();
    if (frame.left() < available.left() || frame.right() > available.right())
        topLeft.setX(available.left() + std::max(0, (available.width() - frame.width()) / 2));
    if (frame.top() < available.top() || frame.bottom() > available.bottom())
        topLeft.setY(available.top() + std::max(0, (available.height() - frame.height()) / 2));
    window.setFramePosition(topLeft);
}

} // namespace

void fitToScreen(QQuickWindow& window, const QSize& design)
{
    window.setMinimumSize(kMinimumWindowSize);
    placeOnScreen(window, design);
    const QMargins assumed = window.frameMargins();
    // The first frame may be drawn on the render thread; the context makes the call queued.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window, design, assumed] {
            if (window.frameMargins() != assumed)
                placeOnScreen(window, design);
        },
        Qt::SingleShotConnection);
}

} // namespace compactra
