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
    // Reproducible outputs: a fixed clock where the surroundings set one.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    std::optional<std::int64_t> fixedClock;
    if (epoch && *epoch) {
        fixedClock = parseSourceDateEpoch(epoch);
        if (!fixedClock) {
            std::cerr << "compactra-cli: SOURCE_DATE_EPOCH must be a whole number of seconds, not \"" << epoch << "\"\n";
            return 2;
        }
    }
    const Environment environment{
        .temporaryFolder = tmpdir && *tmpdir ? tmpdir : "/tmp",
        .clock = [fixedClock] {
            return fixedClock.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
        },
        .stderrIsTerminal = ::isatty(STDERR_FILENO) != 0,
    };
    return run({argv + 1, argv + argc}, std::cout, std::cerr, environment);
}
