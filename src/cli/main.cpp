#include "CliApp.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[])
{
    using namespace compactra::cli;
    // The temporary folder as POSIX names it: TMPDIR, else /tmp. One that cannot be
    // used fails the run under its own name rather than falling back elsewhere.
    const char* tmpdir = std::getenv("TMPDIR");
    const Environment environment{
        .temporaryFolder = tmpdir && *tmpdir ? tmpdir : "/tmp",
        .clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        },
        .stderrIsTerminal = ::isatty(STDERR_FILENO) != 0,
    };
    return run({argv + 1, argv + argc}, std::cout, std::cerr, environment);
}
