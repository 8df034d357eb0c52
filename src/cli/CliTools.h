#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One input through a tool as compactra-cli runs it: the pick, compress and
// download (or save) steps of the window, through the tool's descriptor.
namespace compactra::cli {

enum class Outcome { Compressed, Unchanged, Failed };

struct ToolResult {
    std::optional<std::filesystem::path> output;
    std::int64_t originalBytes = 0;
    std::int64_t resultBytes = 0;
    double savedPercent = 0;
    Outcome outcome = Outcome::Unchanged;
    std::string message; // the banner text, when there was one
    std::string mode;
    std::vector<tools::Notice> notices; // the banners a successful compress step asked for
    bool incomplete = false;            // the output lacks part of the input
    std::optional<tools::TargetReport> target; // with --max-size: whether it was met, and how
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
    // What freshMilliseconds() would answer now, without taking it: the clock reading
    // of a job, whose own names never leave the run's temporary folder.
    std::int64_t nextMilliseconds() const;

    // Where the jobs' log lines go; nowhere unless set.
    void setLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }
    const std::function<void(const std::string&)>& log() const { return m_log; }

    // --max-size and --allow-low-quality, handed to every job of the run.
    void setSizeTarget(std::optional<tools::SizeTarget> target) { m_sizeTarget = target; }
    const std::optional<tools::SizeTarget>& sizeTarget() const { return m_sizeTarget; }

    // Reserves `name` in the output folder. Throws Error when this run already wrote
    // that name, so that no input's output replaces another's.
    void claimOutput(const std::string& name);

private:
    std::filesystem::path m_outputFolder;
    std::filesystem::path m_temporaryFolder;
    std::function<std::int64_t()> m_clock;
    std::function<void(const std::string&)> m_log = [](const std::string&) {};
    std::optional<tools::SizeTarget> m_sizeTarget;
    std::int64_t m_lastMilliseconds = 0;
    std::set<std::filesystem::path> m_written;
};

// Runs `input` through `tool`; a failed step ends with its banner text in `message`.
ToolResult runTool(const tools::ToolDescriptor& tool, const std::filesystem::path& input, RunContext& context);

} // namespace compactra::cli
