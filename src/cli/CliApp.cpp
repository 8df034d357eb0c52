/*
 * Parses compactra-cli's arguments, makes a run folder and drives a batch through runInInputOrder.
 * run checks the options, makes a process folder registered for removal on signals, builds a
 * RunContext and picks the job and thread counts; for the progress line it counts the inputs with
 * a separate InputWalk. Each input goes through next (which numbers it, gives it a temporary
 * subfolder and a timestamp), then work (compressInput on a pool thread), then consume
 * (deliverInput, clean-up, tally and output on the calling thread). Text or JSON lines go to the
 * output stream; notices, failures, progress and the summary go to the error stream.
 */
#include "CliApp.h"

#include "Batch.h"
#include "CliTools.h"
#include "SignalCleanup.h"
#include "Version.h"
#include "common/Error.h"
#include "common/ParallelFor.h"
#include "common/ProcessFolder.h"
#include "common/SizeText.h"

#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace compactra::cli {

namespace fs = std::filesystem;

namespace {

// Exit status for bad options or arguments; failed inputs and an unusable temporary folder give 1
// instead.
constexpr int kUsageError = 2;
// Every input gave its output, but one at least lacks part of its input.
constexpr int kIncomplete = 3;

void printUsage(std::ostream& stream)
{
    stream << "Usage: compactra-cli TOOL [-o DIR] [-j N] [-r] [--keep-names [--overwrite]] [--json] [--quiet]\n"
              "                    [--verbose] [--keep-text] [--max-size SIZE [--allow-low-quality]]\n"
              "                    INPUT...\n"
              "Makes each INPUT smaller with the tool's engine, exactly as the Compactra window does,\n"
              "and writes the file its download would write into DIR (default: the current folder).\n\n"
              "Tools:";
    // The tool ids are listed in the order toolDescriptors gives them.
    for (const tools::ToolDescriptor& tool : tools::toolDescriptors())
        stream << ' ' << tool.id;
    stream << "\n\nOptions:\n"
              "  -o DIR        write outputs into DIR\n"
              "  -j N          run N inputs at once (default: one per core); lines stay in input order\n"
              "  -r            a folder INPUT of a file tool stands for every file in it, at any depth,\n"
              "                that the tool takes\n"
              "  --keep-names  name each output after its input (photo.jpg, logo.png.jpg), under the\n"
              "                walked folder's name and path; an output already there is kept and its\n"
              "                input skipped, so an interrupted batch run again goes on where it stopped\n"
              "  --overwrite   with --keep-names: replace outputs already there instead\n"
              "  --json        one JSON object per input instead of a text line (printed even with --quiet)\n"
              "  --quiet       no text lines, progress or summary; failures still go to standard error\n"
              "  --verbose     the jobs' log lines (such as why a picture attempt failed) on standard error\n"
              "  --keep-text   pdf only: keep text, links and outline, shrink only the pictures\n"
              "  --max-size SIZE  (image, pdf, docx, pptx, zip) the best-looking result of at most SIZE,\n"
              "                or a failure with nothing written; SIZE in bytes or with K, KB, M, MB, G, GB\n"
              "                (powers of 1000) or KiB, MiB, GiB (powers of 1024): 900K, 10MB, 1.5MiB.\n"
              "                Never below JPEG quality 30 and 800 px on the longer side (with --keep-text,\n"
              "                72 pixels per inch of page), unless --allow-low-quality\n"
              "  --allow-low-quality  let --max-size go below that floor\n"
              "  --help        show this help\n"
              "  --version     show the version\n\n"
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
    // Example: byte 0x9c appends "9c", the high four bits first, then the low four.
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
            // The lead byte gives the sequence length: 0xC2 to 0xDF two, 0xE0 to 0xEF three, 0xF0
            // and above four. Bytes 0x80 to 0xC1 start no sequence and get escaped, as do leads
            // above 0xF4 through the check below.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            bool valid = length > 0 && i + length <= text.size() && c <= 0xF4;
            // Each following byte must have the form 10xxxxxx. A short or broken sequence escapes
            // only its lead byte, and the bytes after it are looked at afresh.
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
    case Outcome::Skipped:
        return "skipped";
    }
    // Reached only for a value outside the four named ones.
    return "failed";
}

std::string jsonLine(std::string_view tool, const std::string& input, const ToolResult& result)
{
    // The fields come in a fixed order. Mode, message, incomplete and the target fields are left
    // out when they are empty, false or absent, while output is written as null.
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
            // Only the lever the target uses is reported: pixels per inch for that lever, else the
            // longer side.
            if (result.target->lever == tools::SizeLever::PixelsPerInch)
                line += ",\"pixels_per_inch\":" + std::to_string(result.target->chosen->pixelsPerInch);
            else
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
        // DEL (0x7F) is escaped too; bytes from 0x80 up pass through unchanged, so UTF-8 names
        // stay readable.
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
    // A failed line carries no sizes; consume writes the reason to standard error.
    if (result.outcome == Outcome::Failed)
        return line + "failed";
    // A Skipped result is expected to carry its output, the file already there, and the line names
    // it.
    if (result.outcome == Outcome::Skipped)
        return line + "skipped\t" + printable(result.output->string());
    line += formatBytes(result.originalBytes) + "\t" + formatBytes(result.resultBytes) + "\t"
        + formatPercent(result.savedPercent) + "\t";
    // Otherwise four tab-separated fields follow the name: the original size, the result size, the
    // percent saved and the output path.
    return line + (result.output ? printable(result.output->string()) : std::string("(no output)"));
}

// What a batch has done so far: the progress line's and the summary's figures.
struct BatchTally {
    std::size_t done = 0;
    std::size_t compressed = 0;
    std::size_t unchanged = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::int64_t bytesIn = 0;
    std::int64_t bytesOut = 0;

    void add(const ToolResult& result)
    {
        // A failure counts as done but returns before the byte totals, so it never weighs in the
        // saved figure.
        ++done;
        switch (result.outcome) {
        case Outcome::Compressed:
            ++compressed;
            break;
        case Outcome::Unchanged:
            ++unchanged;
            break;
        case Outcome::Skipped:
            ++skipped;
            break;
        case Outcome::Failed:
            ++failed;
            return;
        }
        // Only results with an output add their bytes, so the in and out totals always cover the
        // same files.
        if (result.output) {
            bytesIn += result.originalBytes;
            bytesOut += result.resultBytes;
        }
    }
};

void printSummary(std::ostream& err, const BatchTally& tally, std::size_t otherFiles)
{
    // The skipped count is reported as "done before", the inputs whose output was already there.
    err << "compactra-cli: " << tally.done << (tally.done == 1 ? " file: " : " files: ") << tally.compressed
        << " compressed, " << tally.unchanged << " unchanged, " << tally.skipped << " done before, " << tally.failed
        << " failed";
    // otherFiles are the entries a walk passed over; they are not part of done.
    if (otherFiles > 0)
        err << "; " << otherFiles << " other " << (otherFiles == 1 ? "file" : "files") << " not taken";
    err << "; " << formatBytes(tally.bytesIn) << " in, " << formatBytes(tally.bytesOut) << " out, "
        << formatBytes(tally.bytesIn - tally.bytesOut) << " saved ("
        << formatPercent(compressionRatio(tally.bytesIn, tally.bytesOut)) << ")\n";
}

// Shares the cores out between the jobs of a run while it lives.
class CoresShared {
public:
    // setCoresPerJob gets the per-job thread count on construction and 0 on destruction, so the
    // sharing lasts exactly as long as this object.
    explicit CoresShared(unsigned threads) { setCoresPerJob(threads); }
    ~CoresShared() { setCoresPerJob(0); }
    CoresShared(const CoresShared&) = delete;
    CoresShared& operator=(const CoresShared&) = delete;
};

std::optional<unsigned> parseJobs(std::string_view text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // Rejects empty text, trailing characters such as "4x", values too large for unsigned and 0.
    // from_chars takes no sign for an unsigned type, so "-2" and "+2" fail too.
    if (error != std::errc() || end != text.data() + text.size() || jobs == 0)
        return std::nullopt;
    return jobs;
}

} // namespace

std::optional<std::int64_t> parseSourceDateEpoch(std::string_view seconds)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // The explicit '-' check is needed because from_chars accepts a sign for int64. The bound
    // keeps the times-1000 from overflowing, e.g. "12" gives 12000.
    if (seconds.empty() || seconds.front() == '-' || error != std::errc() || end != seconds.data() + seconds.size()
        || value > std::numeric_limits<std::int64_t>::max() / 1000)
        return std::nullopt;
    return value * 1000;
}

namespace {

// One input of a batch on its way through.
struct BatchItem {
    BatchInput input;
    std::filesystem::path temporaryFolder; // the job's own, so that jobs never share a name
    // Taken when next makes the item, on the calling thread, so the stamps follow input order.
    std::int64_t nowMilliseconds = 0;
};

} // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, const Environment& environment)
{
    const tools::ToolDescriptor* tool = nullptr;
    fs::path outputFolder = ".";
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool recursive = false;
    bool keepNames = false;
    bool overwrite = false;
    bool keepText = false;
    unsigned jobs = 0; // one per core
    std::optional<tools::SizeTarget> sizeTarget;
    bool allowLowQuality = false;
    std::vector<std::string> inputs;
    bool optionsEnded = false;

    // The first word that is not an option names the tool and every later one is an input. After
    // "--", words starting with '-', even "--help", are inputs, and a lone "-" is always an input.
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
        } else if (!optionsEnded && argument == "-r") {
            recursive = true;
        } else if (!optionsEnded && argument == "--keep-names") {
            keepNames = true;
        } else if (!optionsEnded && argument == "--overwrite") {
            overwrite = true;
        } else if (!optionsEnded && argument.starts_with("-j")) {
            // -j takes its count either as the next argument (-j 4) or joined to it (-j4); any
            // other word starting with -j, such as -jx, fails parseJobs.
            if (argument == "-j" && ++i == arguments.size())
                return usageError(err, "option -j needs a number of jobs");
            const std::optional<unsigned> count = parseJobs(argument == "-j" ? arguments[i] : argument.substr(2));
            if (!count)
                return usageError(err, "option -j needs a number of jobs of at least 1");
            jobs = *count;
        } else if (!optionsEnded && argument == "--keep-text") {
            keepText = true;
        } else if (!optionsEnded && argument == "--max-size") {
            if (++i == arguments.size())
                return usageError(err, "option --max-size needs a size");
            try {
                // When parseByteSize rejects a size by throwing Error, the error's message becomes
                // the usage error.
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
    if (overwrite && !keepNames)
        return usageError(err, "--overwrite applies only with --keep-names");
    if (keepText && tool->key != tools::ToolId::Pdf)
        return usageError(err, "--keep-text applies to the pdf tool only");
    if (sizeTarget && !tool->takesSizeTarget)
        return usageError(err, "--max-size is not available for the " + std::string(tool->id) + " tool");
    if (allowLowQuality && !sizeTarget)
        return usageError(err, "--allow-low-quality goes with --max-size");
    // Set only after the pairing check, since without --max-size there is no target to carry it.
    if (sizeTarget)
        sizeTarget->allowLowQuality = allowLowQuality;
    std::error_code error;
    // With an error_code, exists returns false on failure, so a folder that cannot be checked is
    // reported as not existing.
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
    // The context holds the output folder, the run folder and the clock for every job, and the
    // option setters follow before any job starts.
    RunContext context(outputFolder, temporary->path(), environment.clock);
    context.setKeepText(keepText);
    context.setSizeTarget(sizeTarget);
    // The run's folder was made just now: what was written before it is from before the run.
    if (keepNames)
        context.keepNames(fs::last_write_time(temporary->path()), overwrite);
    std::mutex logLock; // jobs log from their own threads
    if (verbose) {
        // The log callback exists only with --verbose. Job lines share logLock with the result
        // lines and the progress line, so no two of them mix within a line.
        context.setLog([&err, &logLock](const std::string& line) {
            const std::lock_guard guard(logLock);
            err << line << '\n';
        });
    }

    // hardware_concurrency may give 0 when the count is unknown; one core is assumed then.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Inputs named one by one are counted; a walked folder's are not known yet.
    const unsigned jobCount = jobsToRun(jobs, cores, recursive ? std::nullopt : std::optional<std::size_t>(inputs.size()));
    // Example: -j 3 on 8 cores gives each job 2 threads; with -r and no -j, 8 jobs of 1 thread
    // each.
    const CoresShared shared(threadsPerJob(jobCount, cores));

    // Progress shows only when standard error is a terminal and --quiet is off, so a file or pipe
    // on standard error gets no carriage returns or escape codes.
    const bool progress = environment.stderrIsTerminal && !quiet;
    std::size_t total = 0;
    if (progress) {
        // A walk of its own for the count: only the count is kept.
        InputWalk counting(*tool, inputs, recursive);
        // Folders are walked twice, once here and once for the run; total stays 0 when there is no
        // progress line.
        while (counting.next())
            ++total;
    }
    BatchTally tally;
    const auto started = std::chrono::steady_clock::now();
    // Starting a second in the past lets the first unforced call draw at once.
    auto lastShown = started - std::chrono::seconds(1);
    const auto showProgress = [&](bool force) {
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms unless forced, so many small files do not flood the
        // terminal.
        if (!force && now - lastShown < std::chrono::milliseconds(100))
            return;
        lastShown = now;
        // The figures can only be told where they are not filling standard error.
        const std::lock_guard guard(logLock);
        // The \r goes back to the start of the line, and ESC[K clears whatever a longer earlier
        // line left behind.
        err << '\r' << progressLine(tally.done, total, tally.bytesIn, tally.bytesOut,
                                    std::chrono::duration<double>(now - started).count())
            << "\x1b[K" << std::flush;
    };

    InputWalk walk(*tool, inputs, recursive);
    bool anyIncomplete = false;
    std::size_t taken = 0;
    const std::function<std::optional<BatchItem>()> next = [&]() -> std::optional<BatchItem> {
        std::optional<BatchInput> input = walk.next();
        if (!input)
            return std::nullopt;
        // `taken` numbers the items in the order next is called, so each job gets a folder name of
        // its own: 0, 1, 2 and so on.
        BatchItem item{.input = std::move(*input),
                       .temporaryFolder = temporary->path() / std::to_string(taken++),
                       .nowMilliseconds = context.nextMilliseconds()};
        return item;
    };
    const std::function<CompressedInput(const BatchItem&)> work = [&](const BatchItem& item) {
        // An input the walk could not reach fails without running the tool; its message starts
        // with the tool's pickFailed text.
        if (!item.input.failure.empty()) {
            CompressedInput failed;
            failed.result.outcome = Outcome::Failed;
            failed.result.message = std::string(tool->pickFailed) + item.input.failure;
            failed.finished = true;
            return failed;
        }
        std::error_code ignored;
        // The job's folder lives inside the run folder, so it goes with the run even if consume
        // never reaches it.
        fs::create_directory(item.temporaryFolder, ignored);
        return compressInput(*tool, item.input.path, item.input.subfolder, context,
                             context.job(item.temporaryFolder, item.nowMilliseconds));
    };
    const std::function<void(BatchItem&, CompressedInput&)> consume = [&](BatchItem& item, CompressedInput& compressed) {
        // deliverInput runs on the calling thread in input order, so delivering outputs never runs
        // in parallel.
        const ToolResult result = deliverInput(*tool, item.input.path, compressed, context);
        compressed = {}; // lets go of a result held in memory before its files go
        std::error_code ignored;
        // The job's folder goes as soon as its result is delivered, so temporary space is held
        // only for the items in the window.
        fs::remove_all(item.temporaryFolder, ignored);
        const std::string name = item.input.path.string();
        tally.add(result);
        anyIncomplete = anyIncomplete || result.incomplete;
        {
            const std::lock_guard guard(logLock);
            // The progress line is cleared first, so the lines below start at column zero and
            // progress is redrawn under them.
            if (progress)
                err << "\r\x1b[K";
            // The window's banners; with --quiet only those that say what the output lacks.
            for (const tools::Notice& notice : result.notices) {
                if (!quiet || result.incomplete)
                    err << name << ": " << notice.text << '\n';
            }
            // Failures go to standard error even with --quiet; the text or JSON line records them
            // as well.
            if (result.outcome == Outcome::Failed)
                err << name << ": " << result.message << '\n';
            // JSON takes precedence over text and ignores --quiet. Each line is flushed, so a
            // reader sees it at once.
            if (json)
                out << jsonLine(tool->id, name, result) << '\n' << std::flush;
            else if (!quiet)
                out << textLine(name, result) << '\n' << std::flush;
        }
        if (progress)
            showProgress(tally.done == total);
    };
    // Shows 0 of the total before the first result arrives.
    if (progress)
        showProgress(true);
    // A few inputs per job wait their turn, so that no job idles while one slow
    // input holds the lines back, and memory still depends only on the jobs.
    runInInputOrder<BatchItem, CompressedInput>(jobCount, 4 * std::size_t{jobCount}, next, work, consume);
    // Where the progress line stood, the summary stays; a script reads the lines.
    if (progress) {
        // The last progress line is wiped, and the summary, with the walk's count of files not
        // taken, is printed in its place.
        err << "\r\x1b[K";
        printSummary(err, tally, walk.skipped());
    }
    // Failed inputs outweigh incomplete ones: one failure beside one incomplete output still gives
    // 1, not 3.
    return tally.failed > 0 ? 1 : anyIncomplete ? kIncomplete : 0;
}

} // namespace compactra::cli
