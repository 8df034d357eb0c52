#include "CliApp.h"

#include "CliTools.h"
#include "SignalCleanup.h"
#include "Version.h"
#include "common/Error.h"
#include "common/ProcessFolder.h"
#include "common/SizeText.h"

#include <optional>
#include <ostream>

namespace compactra::cli {

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;
// Every input gave its output, but one at least lacks part of its input.
constexpr int kIncomplete = 3;

void printUsage(std::ostream& stream)
{
    stream << "Usage: compactra-cli TOOL [-o DIR] [--json] [--quiet] [--verbose] [--max-size SIZE] INPUT...\n"
              "Makes each INPUT smaller with the tool's engine, exactly as the Compactra window does,\n"
              "and writes the file its download would write into DIR (default: the current folder).\n\n"
              "Tools:";
    for (const tools::ToolDescriptor& tool : tools::toolDescriptors())
        stream << ' ' << tool.id;
    stream << "\n\nOptions:\n"
              "  -o DIR      write outputs into DIR\n"
              "  --json      one JSON object per input instead of a text line (printed even with --quiet)\n"
              "  --quiet     no text lines and no progress; failures still go to standard error\n"
              "  --verbose   the jobs' log lines (such as why a picture attempt failed) on standard error\n"
              "  --max-size SIZE  (image, pdf) the best-looking result of at most SIZE, or a failure with\n"
              "              nothing written; SIZE in bytes or with K, KB, M, MB, G, GB (powers of 1000)\n"
              "              or KiB, MiB, GiB (powers of 1024): 900K, 10MB, 1.5MiB. Never below JPEG\n"
              "              quality 30 and 800 px on the longer side, unless --allow-low-quality\n"
              "  --allow-low-quality  let --max-size go below that floor\n"
              "  --help      show this help\n"
              "  --version   show the version\n\n"
              "Exit status: 0 when every input succeeded, 1 when any failed, 2 for a usage error,\n"
              "3 when none failed but an output lacks part of its input (a folder with files that\n"
              "could not be read); every notice the window would show goes to standard error.\n";
}

int usageError(std::ostream& err, const std::string& message)
{
    err << "compactra-cli: " << message << "\nTry 'compactra-cli --help'.\n";
    return kUsageError;
}

void appendHex(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
}

// Appends `text` as a JSON string. Bytes that are not UTF-8 (possible in file
// names) become the escapes \udc80 to \udcff, as Python's "surrogateescape" reads
// them, so that the name can be turned back into the very bytes.
void appendJsonString(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            out += "\\u00";
            appendHex(out, c);
            ++i;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length > 0 && i + length <= text.size() && c <= 0xF4;
            for (std::size_t k = 1; valid && k < length; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out += "\\udc";
                appendHex(out, c);
                ++i;
            }
        }
    }
    out.push_back('"');
}

const char* outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Compressed:
        return "compressed";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Failed:
        return "failed";
    }
    return "failed";
}

std::string jsonLine(std::string_view tool, const std::string& input, const ToolResult& result)
{
    std::string line = "{\"tool\":";
    appendJsonString(line, tool);
    line += ",\"input\":";
    appendJsonString(line, input);
    line += ",\"output\":";
    if (result.output)
        appendJsonString(line, result.output->string());
    else
        line += "null";
    line += ",\"original_bytes\":" + std::to_string(result.originalBytes);
    line += ",\"result_bytes\":" + std::to_string(result.resultBytes);
    line += ",\"saved_percent\":" + formatFixed(result.savedPercent, 2);
    line += ",\"outcome\":\"" + std::string(outcomeName(result.outcome)) + "\"";
    if (!result.mode.empty()) {
        line += ",\"mode\":";
        appendJsonString(line, result.mode);
    }
    if (!result.message.empty()) {
        line += ",\"message\":";
        appendJsonString(line, result.message);
    }
    if (result.incomplete)
        line += ",\"incomplete\":true";
    if (result.target) {
        line += ",\"max_bytes\":" + std::to_string(result.target->maxBytes);
        line += std::string(",\"target_met\":") + (result.target->met ? "true" : "false");
        if (result.target->chosen) {
            line += ",\"jpeg_quality\":" + std::to_string(result.target->chosen->jpegQuality);
            line += ",\"longer_side\":" + std::to_string(result.target->chosen->longerSide);
        }
        // Attempts are known only from a job that finished.
        if (result.target->met)
            line += ",\"attempts\":" + std::to_string(result.target->attempts);
    }
    return line + "}";
}

// `name` with its control characters (a newline in a file name, say) as \xNN, so
// that one input stays one line.
std::string printable(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            appendHex(out, byte);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string textLine(const std::string& input, const ToolResult& result)
{
    std::string line = printable(input) + "\t";
    if (result.outcome == Outcome::Failed)
        return line + "failed";
    line += formatBytes(result.originalBytes) + "\t" + formatBytes(result.resultBytes) + "\t"
        + formatPercent(result.savedPercent) + "\t";
    return line + (result.output ? printable(result.output->string()) : std::string("(no output)"));
}

void showProgress(std::ostream& err, std::size_t done, std::size_t total, const std::string& current)
{
    constexpr std::size_t kWidth = 24;
    const std::size_t filled = total ? done * kWidth / total : kWidth;
    err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done << '/' << total
        << ' ' << current << "\x1b[K" << std::flush;
}

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Environment& environment)
{
    const tools::ToolDescriptor* tool = nullptr;
    fs::path outputFolder = ".";
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    std::optional<tools::SizeTarget> sizeTarget;
    bool allowLowQuality = false;
    std::vector<std::string> inputs;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--help") {
            printUsage(out);
            return 0;
        }
        if (!optionsEnded && argument == "--version") {
            out << "compactra-cli " << kVersion << "\n";
            return 0;
        }
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--json") {
            json = true;
        } else if (!optionsEnded && argument == "--quiet") {
            quiet = true;
        } else if (!optionsEnded && argument == "--verbose") {
            verbose = true;
        } else if (!optionsEnded && argument == "--max-size") {
            if (++i == arguments.size())
                return usageError(err, "option --max-size needs a size");
            try {
                sizeTarget = tools::SizeTarget{.maxBytes = tools::parseByteSize(arguments[i])};
            } catch (const Error& error) {
                return usageError(err, error.what());
            }
        } else if (!optionsEnded && argument == "--allow-low-quality") {
            allowLowQuality = true;
        } else if (!optionsEnded && argument == "-o") {
            if (++i == arguments.size())
                return usageError(err, "option -o needs a folder");
            outputFolder = arguments[i];
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return usageError(err, "unknown option " + argument);
        } else if (!tool) {
            tool = tools::findTool(argument);
            if (!tool)
                return usageError(err, "unknown tool " + argument);
        } else {
            inputs.push_back(argument);
        }
    }
    if (!tool)
        return usageError(err, "no tool given");
    if (inputs.empty())
        return usageError(err, "no input given");
    if (sizeTarget && !tool->takesSizeTarget)
        return usageError(err, "--max-size is not available for the " + std::string(tool->id) + " tool");
    if (allowLowQuality && !sizeTarget)
        return usageError(err, "--allow-low-quality goes with --max-size");
    if (sizeTarget)
        sizeTarget->allowLowQuality = allowLowQuality;
    std::error_code error;
    if (!fs::exists(outputFolder, error))
        return usageError(err, "output folder " + outputFolder.string() + " does not exist");
    if (!fs::is_directory(outputFolder, error))
        return usageError(err, "output folder " + outputFolder.string() + " is not a folder");

    // Intermediate files live in a folder of the run's own, removed at the end, or
    // on an interrupt: they never meet another run's, nor a file of the user's in
    // the temporary folder. The guard outlives the folder.
    std::optional<RemovedOnSignal> removedOnSignal;
    std::optional<ProcessFolder> temporary;
    try {
        const SignalsHeldBack heldBack;
        temporary.emplace(ProcessFolder::make(environment.temporaryFolder, "compactra-cli"));
        removedOnSignal.emplace(temporary->path());
    } catch (const Error& error) {
        // Not a usage error: the surroundings are at fault.
        err << "compactra-cli: " << error.what() << "; set TMPDIR to a folder you can write to\n";
        return 1;
    }
    RunContext context(outputFolder, temporary->path(), environment.clock);
    context.setSizeTarget(sizeTarget);
    if (verbose)
        context.setLog([&err](const std::string& line) { err << line << '\n'; });
    const bool progress = environment.stderrIsTerminal && !quiet;
    bool anyFailed = false;
    bool anyIncomplete = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (progress)
            showProgress(err, i, inputs.size(), inputs[i]);
        const ToolResult result = runTool(*tool, inputs[i], context);
        if (progress)
            err << "\r\x1b[K" << std::flush;
        // The window's banners; with --quiet only those that say what the output lacks.
        for (const tools::Notice& notice : result.notices) {
            if (!quiet || result.incomplete)
                err << inputs[i] << ": " << notice.text << '\n';
        }
        anyIncomplete = anyIncomplete || result.incomplete;
        if (result.outcome == Outcome::Failed) {
            anyFailed = true;
            err << inputs[i] << ": " << result.message << '\n';
        }
        if (json)
            out << jsonLine(tool->id, inputs[i], result) << '\n' << std::flush;
        else if (!quiet)
            out << textLine(inputs[i], result) << '\n' << std::flush;
    }
    return anyFailed ? 1 : anyIncomplete ? kIncomplete : 0;
}

} // namespace compactra::cli
