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

// Skipped: a batch that keeps the inputs' names found the output from an earlier run.
enum class Outcome { Compressed, Unchanged, Failed, Skipped };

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

    // The PDF tool's mode that keeps text and shrinks only pictures.
    void setKeepText(bool keepText) { m_keepText = keepText; }
    bool keepText() const { return m_keepText; }

    // What a job of this run is given: its temporary folder and clock reading, and
    // the run's log and modes.
    tools::JobContext job(const std::filesystem::path& temporaryFolder, std::int64_t nowMilliseconds) const
    {
        return {.temporaryFolder = temporaryFolder, .nowMilliseconds = nowMilliseconds, .log = m_log, .keepText = m_keepText, .sizeTarget = m_sizeTarget};
    }

    // --max-size and --allow-low-quality, handed to every job of the run.
    void setSizeTarget(std::optional<tools::SizeTarget> target) { m_sizeTarget = target; }
    const std::optional<tools::SizeTarget>& sizeTarget() const { return m_sizeTarget; }

    // Reserves `name` in the output folder. Throws Error when this run already wrote
    // that name, so that no input's output replaces another's.
    void claimOutput(const std::string& name);

    // Outputs under the inputs' own names (ToolDescriptor::keptName) inside
    // `subfolder` of the output folder, rather than the download's names. A file
    // from before `runStart` is the output of an earlier run of the batch, and is
    // kept, unless `overwrite`; one written since is another input's.
    void keepNames(std::filesystem::file_time_type runStart, bool overwrite);
    bool keepsNames() const { return m_keepNames; }
    bool overwrites() const { return m_overwrite; }
    std::filesystem::file_time_type runStart() const { return m_runStart; }
    // Removes what killed writers left in `folder`, unless it was the last folder
    // swept: a walk delivers a folder's files one after another, so each folder is
    // swept about once rather than once per file.
    void sweepOnce(const std::filesystem::path& folder);
    std::filesystem::path keptOutput(const tools::ToolDescriptor& tool, const std::filesystem::path& input,
                                     const std::filesystem::path& subfolder) const;

private:
    std::filesystem::path m_outputFolder;
    std::filesystem::path m_temporaryFolder;
    std::function<std::int64_t()> m_clock;
    std::function<void(const std::string&)> m_log = [](const std::string&) {};
    std::optional<tools::SizeTarget> m_sizeTarget;
    std::int64_t m_lastMilliseconds = 0;
    bool m_keepText = false;
    std::set<std::filesystem::path> m_written;
    bool m_keepNames = false;
    bool m_overwrite = false;
    std::filesystem::file_time_type m_runStart;
    std::filesystem::path m_swept; // the output folder last cleared of killed writers' files
};

// What stands under an output name of a batch that keeps the inputs' names.
enum class OutputState {
    Free,
    DoneBefore,     // a file written before the run started: a finished output
    WrittenThisRun, // a file written since: another input's output of this batch
    NotAFile,       // a folder or anything else: never replaced
};
OutputState outputState(const std::filesystem::path& target, std::filesystem::file_time_type runStart);

// One input after its compress step, which may run on any thread; deliverInput()
// then writes its output, one input at a time in input order, so that names and
// the choice between two inputs of one name do not depend on the threads.
struct CompressedInput {
    ToolResult result;
    tools::ToolOutcome outcome;
    std::filesystem::path keptOutput; // empty unless the run keeps names
    bool finished = false;            // failed, skipped, or nothing to write
};

CompressedInput compressInput(const tools::ToolDescriptor& tool, const std::filesystem::path& input,
                              const std::filesystem::path& subfolder, const RunContext& context, const tools::JobContext& job);
ToolResult deliverInput(const tools::ToolDescriptor& tool, const std::filesystem::path& input, CompressedInput& compressed,
                        RunContext& context);

// Runs `input` through `tool`; a failed step ends with its banner text in `message`.
ToolResult runTool(const tools::ToolDescriptor& tool, const std::filesystem::path& input, RunContext& context);

} // namespace compactra::cli
