#include "SignalCleanup.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace compactra::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

sigset_t signalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals)
        sigaddset(&set, signal);
    return set;
}

// The folders to remove, shared by the runs of this process. Never destroyed: the
// watching thread may outlive static destruction.
struct Watched {
    std::mutex mutex;
    std::multiset<fs::path> folders;
};

Watched& watched()
{
    static auto* instance = new Watched;
    return *instance;
}

// A signal handler may do little, so it only tells the watching thread which
// signal came, through a pipe.
int g_signalPipe = -1;

void onSignal(int signal)
{
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe, &number, 1);
    errno = saved;
}

[[noreturn]] void removeAndEnd(int signal)
{
    Watched& state = watched();
    const std::lock_guard lock(state.mutex); // held to the end: no run starts or ends meanwhile
    for (const fs::path& folder : state.folders) {
        // Jobs still running may add files while it goes: try until it has gone.
        std::error_code error;
        for (int attempt = 0; attempt < 100 && fs::exists(fs::symlink_status(folder, error)); ++attempt)
            fs::remove_all(folder, error);
    }
    std::signal(signal, SIG_DFL);
    const sigset_t set = signalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal); // not reached: the default action ends the process
}

void startWatching()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return; // signals keep their default action
    g_signalPipe = ends[1];
    // The watching thread takes no signal itself, so that one held back elsewhere
    // waits for the thread that holds it.
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread([readEnd = ends[0]] {
        for (;;) {
            unsigned char number = 0;
            const ssize_t got = ::read(readEnd, &number, 1);
            if (got == 1)
                removeAndEnd(number);
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
    }).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (const int signal : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

RemovedOnSignal::RemovedOnSignal(fs::path folder)
    : m_folder(std::move(folder))
{
    static std::once_flag once;
    std::call_once(once, startWatching);
    const std::lock_guard lock(watched().mutex);
    watched().folders.insert(m_folder);
}

RemovedOnSignal::~RemovedOnSignal()
{
    Watched& state = watched();
    const std::lock_guard lock(state.mutex);
    state.folders.erase(state.folders.find(m_folder));
}

SignalsHeldBack::SignalsHeldBack()
{
    const sigset_t set = signalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

SignalsHeldBack::~SignalsHeldBack()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace compactra::cli
