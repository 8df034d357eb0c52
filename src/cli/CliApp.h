#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compactra::cli {

// What the command line reads from its surroundings, so that tests can set it.
struct Environment {
    std::filesystem::path temporaryFolder;
    std::function<std::int64_t()> clock;
    bool stderrIsTerminal = false;
};

// SOURCE_DATE_EPOCH as the run's clock in milliseconds: whole seconds, digits only.
// A fixed clock makes two runs over the same inputs write the same bytes (archive
// entries carry the run's time). Nothing for anything else.
std::optional<std::int64_t> parseSourceDateEpoch(std::string_view seconds);

// compactra-cli TOOL [-o DIR] [--json] [--quiet] INPUT...
// Returns the exit status: 0 all inputs succeeded, 1 some failed, 2 usage error.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Environment& environment);

} // namespace compactra::cli
