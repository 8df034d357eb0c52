#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

// The tools as compactra-cli runs them: each one's pick, compress and download (or
// save) steps through the same engine jobs as the window, for one input.
namespace compactra::cli {

enum class Outcome { Compressed, Unchanged, Failed };

struct ToolResult {
    std::optional<std::filesystem::path> output;
    std::int64_t originalBytes = 0;
    std::int64_t resultBytes = 0;
    double savedPercent = 0;
    Outcome outcome = Outcome::Unchanged;
    std::string message; // the banner text, when there was one
    std::optional<std::string> mode;
};

// What one run shares between its inputs.
class RunContext {
public:
    RunContext(std::filesystem::path outputFolder, std::filesystem::path temporaryFolder,
               std::function<std::int64_t()> clock);

    const std::filesystem::path& outputFolder() const { return m_outputFolder; }
    const std::filesystem::path& temporaryFolder() const { return m_temporaryFolder; }

    // The current time in milliseconds, later than every earlier answer of this run,
    // so that time-stamped names never repeat.
    std::int64_t freshMilliseconds();

    // Reserves `name` in the output folder. Throws Error when this run already wrote
    // that name, so that no input's output replaces another's.
    void claimOutput(const std::string& name);

private:
    std::filesystem::path m_outputFolder;
    std::filesystem::path m_temporaryFolder;
    std::function<std::int64_t()> m_clock;
    std::int64_t m_lastMilliseconds = 0;
    std::set<std::filesystem::path> m_written;
};

using ToolRunner = ToolResult (*)(const std::filesystem::path& input, RunContext& context);

struct CliTool {
    std::string_view name;
    ToolRunner run;
};

// Every subcommand, in the order `--help` lists them.
std::span<const CliTool> cliTools();

} // namespace compactra::cli
