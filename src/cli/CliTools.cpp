#include "CliTools.h"

#include "common/Error.h"
#include "common/Files.h"

#include <algorithm>

namespace compactra::cli {

namespace fs = std::filesystem;

RunContext::RunContext(fs::path outputFolder, fs::path temporaryFolder, std::function<std::int64_t()> clock)
    : m_outputFolder(std::move(outputFolder))
    , m_temporaryFolder(std::move(temporaryFolder))
    , m_clock(std::move(clock))
{
}

std::int64_t RunContext::freshMilliseconds()
{
    m_lastMilliseconds = nextMilliseconds();
    return m_lastMilliseconds;
}

std::int64_t RunContext::nextMilliseconds() const
{
    return std::max(m_clock(), m_lastMilliseconds + 1);
}

void RunContext::claimOutput(const std::string& name)
{
    const fs::path path = m_outputFolder / name;
    if (!m_written.insert(path).second)
        throw Error(ErrorKind::Unsupported, path.string() + " was already written by an earlier input of this run");
}

namespace {

// `result` as a failure of the step whose banner starts with `prefix`; what was
// already measured stays.
ToolResult failed(ToolResult result, std::string_view prefix, const std::exception& error)
{
    result.outcome = Outcome::Failed;
    result.message = std::string(prefix) + describe(error);
    return result;
}

// The download step. A fixed name replaces a file from before the run, as the
// window's download does, but never an output of this run.
std::optional<fs::path> deliver(const tools::ToolDescriptor& tool, const fs::path& input, const tools::ToolOutcome& outcome,
                                RunContext& context)
{
    const std::int64_t now = context.freshMilliseconds();
    if (!tool.namesByTime(input, outcome))
        context.claimOutput(tool.deliveredName(input, outcome, now));
    return tool.deliver(input, outcome, context.outputFolder(), now);
}

} // namespace

ToolResult runTool(const tools::ToolDescriptor& tool, const fs::path& input, RunContext& context)
{
    ToolResult result;
    if (context.sizeTarget())
        result.target = tools::TargetReport{.maxBytes = context.sizeTarget()->maxBytes}; // not met until the job says so
    try {
        if (!tool.picksFolder)
            result.originalBytes = fileLength(input);
        else if (!fs::is_directory(input))
            throw Error(ErrorKind::Unsupported, input.string() + " is not a folder");
    } catch (const Error& error) {
        return failed(result, tool.pickFailed, error);
    }

    tools::ToolOutcome outcome;
    try {
        outcome = tool.run(input, {.temporaryFolder = context.temporaryFolder(),
                                        .nowMilliseconds = context.nextMilliseconds(),
                                        .log = context.log(),
                                        .sizeTarget = context.sizeTarget()});
    } catch (const tools::StepError& error) {
        return failed(result, error.prefix(), error);
    } catch (const std::exception& error) {
        return failed(result, tool.compressFailed, error);
    }
    if (tool.picksFolder)
        result.originalBytes = outcome.originalSize; // the folder's total, found by the walk
    result.mode = outcome.mode;
    result.notices = outcome.notices;
    result.incomplete = outcome.incomplete;
    if (outcome.target)
        result.target = outcome.target;
    for (const tools::Notice& notice : outcome.notices)
        result.message += (result.message.empty() ? "" : "; ") + notice.text;
    if (!outcome.offersResult())
        return result; // nothing to download: unchanged, without an output

    try {
        result.output = deliver(tool, input, outcome, context);
    } catch (const std::exception& error) {
        return failed(result, tool.saveFailed, error);
    }
    result.resultBytes = outcome.resultSize;
    result.savedPercent = outcome.savedPercent;
    result.outcome = outcome.keptOriginal ? Outcome::Unchanged : Outcome::Compressed;
    return result;
}

} // namespace compactra::cli
