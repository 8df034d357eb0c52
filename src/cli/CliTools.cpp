#include "CliTools.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "tools/CsvTool.h"
#include "tools/ImageTool.h"
#include "tools/OfficeTool.h"
#include "tools/TextTool.h"

#include <algorithm>
#include <array>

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
    m_lastMilliseconds = std::max(m_clock(), m_lastMilliseconds + 1);
    return m_lastMilliseconds;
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
    result.message = std::string(prefix) + error.what();
    return result;
}

// The pick step every tool starts with: the picked file's length, or that step's failure.
ToolResult picked(const fs::path& input, std::string_view pickFailed)
{
    ToolResult result;
    try {
        result.originalBytes = fileLength(input);
    } catch (const Error& error) {
        return failed(result, pickFailed, error);
    }
    return result;
}

ToolResult runText(const fs::path& input, RunContext& context)
{
    ToolResult result = picked(input, text::kPickFailed);
    if (result.outcome == Outcome::Failed)
        return result;
    text::CompactResult compacted;
    try {
        compacted = text::compactFile(input, context.temporaryFolder());
    } catch (const std::exception& error) {
        return failed(result, text::kCompressionFailed, error);
    }
    // An empty result offers no download.
    if (compacted.size == 0)
        return result;
    try {
        context.claimOutput(text::downloadFileName(compacted.output));
        result.output = text::download(compacted.output, context.outputFolder());
    } catch (const std::exception& error) {
        return failed(result, text::kSaveFailed, error);
    }
    result.resultBytes = compacted.size;
    result.savedPercent = compressionRatio(result.originalBytes, result.resultBytes);
    result.outcome = Outcome::Compressed;
    return result;
}

ToolResult runCsv(const fs::path& input, RunContext& context)
{
    ToolResult result = picked(input, csv::kPickFailed);
    if (result.outcome == Outcome::Failed)
        return result;
    std::shared_ptr<const csv::CsvTable> table;
    try {
        table = csv::CsvTable::read(input);
    } catch (const std::exception& error) {
        return failed(result, csv::kProcessingFailed, error);
    }
    // Without rows, "Compress" does nothing and nothing can be saved.
    if (table->rowCount() == 0)
        return result;
    std::string data;
    try {
        data = csv::compact(*table);
    } catch (const std::exception& error) {
        return failed(result, csv::kCompressionFailed, error);
    }
    try {
        const std::int64_t now = context.freshMilliseconds();
        context.claimOutput(csv::saveFileName(now));
        result.output = csv::save(data, context.outputFolder(), now);
    } catch (const std::exception& error) {
        return failed(result, csv::kSaveFailed, error);
    }
    result.resultBytes = static_cast<std::int64_t>(data.size());
    result.savedPercent = clampedCompressionRatio(result.originalBytes, result.resultBytes);
    result.outcome = Outcome::Compressed;
    return result;
}

ToolResult runImage(const fs::path& input, RunContext& context)
{
    ToolResult result = picked(input, imagetool::kPickFailed);
    if (result.outcome == Outcome::Failed)
        return result;
    imagetool::CompressResult compressed;
    try {
        compressed = imagetool::compressImage(input, {.temporaryFolder = context.temporaryFolder(),
                                                      .nowMilliseconds = [&context] { return context.freshMilliseconds(); },
                                                      .log = [](const std::string&) {}});
    } catch (const std::exception& error) {
        return failed(result, imagetool::kCompressionFailed, error);
    }
    // The download is offered for the fallback too: the picked file under a ".jpg" name.
    try {
        const std::int64_t now = context.freshMilliseconds();
        context.claimOutput(imagetool::downloadFileName(now));
        result.output = imagetool::download(compressed.resultFile, context.outputFolder(), now);
    } catch (const std::exception& error) {
        return failed(result, imagetool::kSaveFailed, error);
    }
    result.resultBytes = compressed.compressedSize;
    result.savedPercent = compressed.savedPercent;
    result.outcome = compressed.resultFile == input ? Outcome::Unchanged : Outcome::Compressed;
    return result;
}

ToolResult runDocx(const fs::path& input, RunContext& context)
{
    ToolResult result = picked(input, office::kPickFailed);
    if (result.outcome == Outcome::Failed)
        return result;
    office::DocxResult compressed;
    try {
        compressed = office::compressDocx(input, context.temporaryFolder(), context.freshMilliseconds());
    } catch (const std::exception& error) {
        return failed(result, office::kCompressionFailed, error);
    }
    try {
        context.claimOutput(office::downloadFileName(input));
        result.output = office::download(compressed.output, input, context.outputFolder());
    } catch (const std::exception& error) {
        return failed(result, office::kSaveFailed, error);
    }
    result.resultBytes = compressed.size;
    result.savedPercent = compressionRatio(result.originalBytes, result.resultBytes);
    result.outcome = Outcome::Compressed;
    return result;
}

ToolResult runPptx(const fs::path& input, RunContext& context)
{
    ToolResult result = picked(input, office::kPickFailed);
    if (result.outcome == Outcome::Failed)
        return result;
    office::PptxResult compressed;
    try {
        compressed = office::compressPptx(input, result.originalBytes, context.temporaryFolder(), context.freshMilliseconds());
    } catch (const std::exception& error) {
        return failed(result, office::kCompressionFailed, error);
    }
    result.mode = std::string(office::candidateName(compressed.mode));
    // Without a shorter candidate the picked file itself is offered for download.
    const fs::path offered = compressed.output.value_or(input);
    result.message = compressed.output ? office::successMessage(compressed.mode, result.originalBytes, compressed.size)
                                       : std::string(office::kNoReduction);
    try {
        context.claimOutput(office::downloadFileName(input));
        result.output = office::download(offered, input, context.outputFolder());
    } catch (const std::exception& error) {
        return failed(result, office::kSaveFailed, error);
    }
    result.resultBytes = compressed.size;
    result.savedPercent = compressionRatio(result.originalBytes, result.resultBytes);
    result.outcome = compressed.output ? Outcome::Compressed : Outcome::Unchanged;
    return result;
}

constexpr std::array kTools = {
    CliTool{"image", runImage},
    CliTool{"docx", runDocx},
    CliTool{"pptx", runPptx},
    CliTool{"text", runText},
    CliTool{"csv", runCsv},
};

} // namespace

std::span<const CliTool> cliTools()
{
    return kTools;
}

} // namespace compactra::cli
