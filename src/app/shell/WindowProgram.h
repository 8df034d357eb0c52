#pragma once

#include <QStringList>

#include <functional>

class QQuickWindow;

namespace compactra {

// The window program from start to exit: the application, the Qt services, the
// fonts and the window. `onWindow`, when given, sees the window once it is loaded
// (the start-up benchmark listens for its first frame).
int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow = {});

// `arguments` as the program was started with them, its own name first: the first
// one that is not an option names a file or folder (relative to the working folder)
// to open in the tool that takes it, with it picked.
void openArgumentFile(QQuickWindow& window, const QStringList& arguments);

} // namespace compactra
