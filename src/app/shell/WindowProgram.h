#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class QQuickWindow;

namespace compactra {

class AppShell;
class Notifier;

// The window program from start to exit: the application, the Qt services, the
// fonts and the window. `onWindow`, when given, sees the window once it is loaded
// (the start-up benchmark listens for its first frame).
int runWindowProgram(int argc, char* argv[], const std::function<void(QQuickWindow&)>& onWindow = {});

// What `compactra --help` (or -h) and `compactra --version` (or -v) print instead of
// opening the window, or nothing when the window is asked for. `arguments` as the
// program was started with them, its own name first.
std::optional<QString> answerWithoutWindow(const QStringList& arguments);

// `arguments` as the program was started with them, its own name first: the first
// one that is not an option names a file or folder (relative to the working folder,
// or a file:// URL, as file managers pass them) to open in the tool that takes it,
// with it picked.
void openArgumentFile(AppShell& shell, const QStringList& arguments);

// Banners posted before `window` has drawn its first frame (the failed pick of a file
// named on the command line) wait for it, so that their time runs while they show.
void holdBannersUntilShown(QQuickWindow& window, Notifier& notifier);

} // namespace compactra
