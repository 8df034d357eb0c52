#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace compactra::cli {

// What the command line reads from its surroundings, so that tests can set it.
struct Environment {
    std::filesystem::path temporaryFolder;
    std::function<std::int64_t()> clock;
    bool stderrIsTerminal = false;
};

// compactra-cli TOOL [-o DIR] [--json] [--quiet] INPUT...
// Returns the exit status: 0 all inputs succeeded, 1 some failed, 2 usage error.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Environment& environment);

} // namespace compactra::cli
