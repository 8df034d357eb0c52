#pragma once

#include <functional>

class QQuickWindow;

namespace compactra {

// The window program from start to exit: the application, the Qt services, the
// fonts and the window. `onWindow`, when given, sees the window once it is loaded
// (the start-up benchmark listens for its first frame).
int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow = {});

} // namespace compactra
