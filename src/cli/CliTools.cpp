/*
 * Runs one input through a tool descriptor in two steps. compressInput checks the input, finds out
 * whether a kept-name output already stands, and runs the tool's job, filling a ToolResult with
 * sizes, mode, notices and target. deliverInput then writes the output, either under a download
 * name reserved through RunContext::claimOutput or under the kept name after checking the target
 * again. RunContext holds what the inputs of a run share: folders, a clock whose answers only
 * rise, the names already written and the kept-name settings. compressInput only reads the
 * context, while deliverInput changes it and must follow compressInput on the same
 * CompressedInput.
 */
#include "CliTools.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"

#include <algorithm>

namespace compactra::cli {

namespace fs = std::filesystem;

RunContext::RunContext(fs::path outputFolder, fs::path temporaryFolder, std::function<std::int64_t()> clock)
    : m_outputFolder(std::move(outputFolder))
    , m_temporaryFolder(std::move(temporaryFolder))
    , m_clock(std::move(clock))
{
}

// Stores its answer so the next call is at least one higher. For example, a clock that reads 1000
// twice gives 1000, then 1001.
std::int64_t RunContext::freshMilliseconds()
{
    m_lastMilliseconds = nextMilliseconds();
    return m_lastMilliseconds;
}

std::int64_t RunContext::nextMilliseconds() const
{
    // Taking the maximum keeps answers rising even when the clock stands still or steps back. With
    // a last answer of 1000 and a clock reading of 998, the result is 1001.
    return std::max(m_clock(), m_lastMilliseconds + 1);
}

void RunContext::claimOutput(const std::string& name)
{
    // The joined path goes into the set before anything is written, so a second claim of the same
    // name throws and nothing is written for that input.
    const fs::path path = m_outputFolder / name;
    if (!m_written.insert(path).second)
        throw Error(ErrorKind::Unsupported, path.string() + " was already written by an earlier input of this run");
}

void RunContext::keepNames(fs::file_time_type runStart, bool overwrite)
{
    m_keepNames = true;
    m_runStart = runStart;
    m_overwrite = overwrite;
}

fs::path RunContext::keptOutput(const tools::ToolDescriptor& tool, const fs::path& input, const fs::path& subfolder) const
{
    return m_outputFolder / subfolder / tool.keptName(input);
}

void RunContext::sweepOnce(const fs::path& folder)
{
    // Only the most recently swept folder is remembered, so coming back to an earlier folder
    // sweeps it again.
    if (folder == m_swept)
        return;
    sweepLeftovers(folder);
    m_swept = folder;
}

OutputState outputState(const fs::path& target, fs::file_time_type runStart)
{
    std::error_code error;
    // symlink_status looks at a link itself, so a link counts as NotAFile even when it points to a
    // regular file.
    const fs::file_status status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::not_found)
        return OutputState::Free;
    if (status.type() != fs::file_type::regular)
        return OutputState::NotAFile;
    // A file's time can equal the start on a coarse clock: such a file counts as
    // this run's, so that the doubt never lets one input replace another's output.
    const fs::file_time_type written = fs::last_write_time(target, error);
    // If the write time cannot be read, the file counts as this run's, so it is neither skipped
    // nor replaced.
    return !error && written < runStart ? OutputState::DoneBefore : OutputState::WrittenThisRun;
}

namespace {

// `result` as a failure of the step whose banner starts with `prefix`; what was
// already measured stays.
ToolResult failed(ToolResult result, std::string_view prefix, const std::exception& error)
{
    // Only the outcome and message change, so sizes and target already set stay in the report.
    result.outcome = Outcome::Failed;
    result.message = std::string(prefix) + describe(error);
    return result;
}

ToolResult failed(ToolResult result, std::string message)
{
    result.outcome = Outcome::Failed;
    result.message = std::move(message);
    return result;
}

std::string takenMessage(const fs::path& target)
{
    return target.string() + " was already written by another input of this batch";
}

// The download step. A fixed name replaces a file from before the run, as the
// window's download does, but never an output of this run.
std::optional<fs::path> deliver(const tools::ToolDescriptor& tool, const fs::path& input, const tools::ToolOutcome& outcome,
                                RunContext& context)
{
    const std::int64_t now = context.freshMilliseconds();
    // Time-stamped names need no claim because freshMilliseconds never repeats. The same `now`
    // names both the claim and the written file.
    if (!tool.namesByTime(input, outcome))
        context.claimOutput(tool.deliveredName(input, outcome, now));
    return tool.deliver(input, outcome, context.outputFolder(), now);
}

} // namespace

CompressedInput compressInput(const tools::ToolDescriptor& tool, const fs::path& input, const fs::path& subfolder,
                              const RunContext& context, const tools::JobContext& job)
{
    CompressedInput compressed;
    ToolResult& result = compressed.result;
    // Marks the input finished so deliverInput returns this result untouched. It moves
    // `compressed` out, so nothing may use it afterwards.
    const auto finish = [&](ToolResult with) {
        compressed.result = std::move(with);
        compressed.finished = true;
        return std::move(compressed);
    };
    if (context.sizeTarget())
        result.target = tools::TargetReport{.maxBytes = context.sizeTarget()->maxBytes}; // not met until the job says so
    try {
        // Only Error is caught here, and any other exception leaves the function. A folder tool's
        // size comes later, from the walk.
        if (!tool.picksFolder)
            result.originalBytes = fileLength(input);
        else if (!fs::is_directory(input))
            throw Error(ErrorKind::Unsupported, input.string() + " is not a folder");
    } catch (const Error& error) {
        return finish(failed(result, tool.pickFailed, error));
    }

    // The name is checked before the job runs, so a finished or taken output costs no compression.
    if (context.keepsNames()) {
        compressed.keptOutput = context.keptOutput(tool, input, subfolder);
        switch (outputState(compressed.keptOutput, context.runStart())) {
        case OutputState::Free:
            break;
        case OutputState::DoneBefore:
            if (context.overwrites())
                break;
            // Finished by an earlier run of the batch: not done again.
            result.outcome = Outcome::Skipped;
            result.output = compressed.keptOutput;
            result.resultBytes = fileLength(compressed.keptOutput);
            result.savedPercent = compressionRatio(result.originalBytes, result.resultBytes);
            return finish(result);
        case OutputState::WrittenThisRun:
            return finish(failed(result, takenMessage(compressed.keptOutput)));
        case OutputState::NotAFile:
            return finish(failed(result, compressed.keptOutput.string() + " exists and is not a file"));
        }
    }

    tools::ToolOutcome& outcome = compressed.outcome;
    try {
        // StepError is caught first so that a step's own banner prefix is used. Anything else gets
        // compressFailed.
        outcome = tool.run(input, job);
    } catch (const tools::StepError& error) {
        return finish(failed(result, error.prefix(), error));
    } catch (const std::exception& error) {
        return finish(failed(result, tool.compressFailed, error));
    }
    if (tool.picksFolder)
        result.originalBytes = outcome.originalSize; // the folder's total, found by the walk
    result.mode = outcome.mode;
    result.notices = outcome.notices;
    result.incomplete = outcome.incomplete;
    if (outcome.target)
        result.target = outcome.target;
    // Notices are joined with "; ", so notices "a" and "b" give "a; b".
    for (const tools::Notice& notice : outcome.notices)
        result.message += (result.message.empty() ? "" : "; ") + notice.text;
    // Nothing to download: unchanged, without an output.
    compressed.finished = !outcome.offersResult();
    return compressed;
}

ToolResult deliverInput(const tools::ToolDescriptor& tool, const fs::path& input, CompressedInput& compressed, RunContext& context)
{
    ToolResult& result = compressed.result;
    // Failed, skipped or empty inputs come back as compressInput left them.
    if (compressed.finished)
        return result;
    const tools::ToolOutcome& outcome = compressed.outcome;
    try {
        // An empty keptOutput means the run uses the download's names.
        if (compressed.keptOutput.empty()) {
            result.output = deliver(tool, input, outcome, context);
        } else {
            const fs::path folder = compressed.keptOutput.parent_path();
            // The folder is created and then cleared of leftovers before the name is checked and
            // written.
            fs::create_directories(folder);
            context.sweepOnce(folder);
            // Looked at again: an earlier input of this batch may have taken the name
            // since the compress step began.
            const OutputState state = outputState(compressed.keptOutput, context.runStart());
            if (state == OutputState::WrittenThisRun || (state == OutputState::DoneBefore && !context.overwrites()))
                return failed(result, takenMessage(compressed.keptOutput));
            result.output = tool.deliverTo(input, outcome, compressed.keptOutput, context.overwrites());
        }
    } catch (const Error& error) {
        // Exists here means another writer took the name after the check, which is reported the
        // same way as a taken name.
        if (error.kind() == ErrorKind::Exists)
            return failed(result, takenMessage(compressed.keptOutput));
        return failed(result, tool.saveFailed, error);
    } catch (const std::exception& error) {
        return failed(result, tool.saveFailed, error);
    }
    result.resultBytes = outcome.resultSize;
    result.savedPercent = outcome.savedPercent;
    // keptOriginal yields Unchanged even though an output file was written.
    result.outcome = outcome.keptOriginal ? Outcome::Unchanged : Outcome::Compressed;
    return result;
}

ToolResult runTool(const tools::ToolDescriptor& tool, const fs::path& input, RunContext& context)
{
    CompressedInput compressed
        = compressInput(tool, input, {}, context, context.job(context.temporaryFolder(), context.nextMilliseconds()));
    return deliverInput(tool, input, compressed, context);
}

} // namespace compactra::cli
