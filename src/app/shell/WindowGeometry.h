#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QQuickWindow;

namespace compactra {

// The smallest window in which nothing on any screen overlaps: below it the home
// cards' buttons slide under the next row and the tool headers run into each other.
inline constexpr QSize kMinimumWindowSize{760, 440};

// The window's first size, without its frame: `design` when it fits in `available`
// together with `frame` (title bar and borders), else the largest 16:9 size that does.
QSize initialWindowSize(const QRect& available, const QMargins& frame, const QSize& design);

// Gives a window that has just been loaded its minimum size and its first size on
// its screen, and keeps its frame on the screen's available area. The frame is only
// known once the window manager has framed the window, so this runs again at the
// first frame and resizes when the frame changes the answer.
void fitToScreen(QQuickWindow& window, const QSize& design);

} // namespace compactra
