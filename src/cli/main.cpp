#include "CliApp.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <unistd.h>

int main(int argc, char* argv[])
{
    using namespace compactra::cli;
    std::error_code error;
    const Environment environment{
        .temporaryFolder = std::filesystem::temp_directory_path(error),
        .clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        },
        .stderrIsTerminal = ::isatty(STDERR_FILENO) != 0,
    };
    return run({argv + 1, argv + argc}, std::cout, std::cerr, environment);
}
