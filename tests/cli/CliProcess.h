#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace compactra::cli {

// Starts the real compactra-cli in `cwd` with TMPDIR set to `tmpdir` and its
// output streams into files; returns its process id.
inline pid_t startCli(const std::vector<std::string>& arguments, const std::filesystem::path& cwd, const std::string& tmpdir,
                      const std::filesystem::path& out, const std::filesystem::path& err)
{
    // Everything the child needs is made before the fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> argv{COMPACTRA_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    std::vector<std::string> variables{"TMPDIR=" + tmpdir};
    for (char** variable = environ; *variable; ++variable)
        if (std::string_view(*variable).substr(0, 7) != "TMPDIR=")
            variables.emplace_back(*variable);
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    env.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Whatever the test runner ignores, the program starts as a shell starts it.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::chdir(cwd.c_str()) != 0 || outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0)
            ::_exit(127);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    return child;
}

} // namespace compactra::cli
