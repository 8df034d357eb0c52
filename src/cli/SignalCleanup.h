#pragma once

#include <csignal>
#include <filesystem>

namespace compactra::cli {

// While it lives, an interrupt, a termination or a hang-up (SIGINT, SIGTERM,
// SIGHUP) first removes `folder` with everything in it, then ends the process by
// that signal as it would have ended anyway. A signal that the process was started
// to ignore (nohup, a background job) stays ignored.
class RemovedOnSignal {
public:
    explicit RemovedOnSignal(std::filesystem::path folder);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
    std::filesystem::path m_folder;
};

// Holds back those signals in the calling thread while it lives: around making a
// folder and watching it, so that none falls between the two.
class SignalsHeldBack {
public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

private:
    sigset_t m_previous;
};

} // namespace compactra::cli
