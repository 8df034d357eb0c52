#pragma once

#include "common/Error.h"
#include "common/MemoryBudget.h"
#include "common/ProgressSink.h"
#include "tools/SizeTarget.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What every tool job takes and gives, and the descriptor through which the window
// and compactra-cli run a tool the same way.
namespace compactra::tools {

// Where and when a job runs. The clock is read by the caller before the job starts,
// so that a job never reaches for a service from its worker thread.
struct JobContext {
    std::filesystem::path temporaryFolder;
    std::int64_t nowMilliseconds = 0;
    ProgressSink* progress = &ProgressSink::none();
    // Debug-log lines; called on the job's own thread.
    std::function<void(const std::string& line)> log = [](const std::string&) {};
    // What unpacking and decoding the input may hold at once (entries, pictures, frames).
    std::uint64_t memoryPerInput = MemoryBudget::kPerInput;
    // The PDF tool keeps text and drawings and shrinks only the pictures.
    bool keepText = false;
    std::optional<SizeTarget> sizeTarget; // a result that cannot fit under it fails the job
};

// A banner that a successful job asks for: the PowerPoint tool's "Info" and
// "Success", the Folder tool's "Error" for each folder it could not pack whole.
struct Notice {
    std::string title;
    std::string text;
};

// The outcome of a compress step, the same for every tool.
struct ToolOutcome {
    std::int64_t originalSize = 0;
    std::int64_t resultSize = 0; // 0 when nothing is offered
    double savedPercent = 0;
    // The picked file itself is the result: nothing smaller came out.
    bool keptOriginal = false;
    // What the download or save step offers: a file, or bytes held in memory (the
    // spreadsheet tools); neither when there is nothing to offer.
    std::filesystem::path resultFile;
    std::shared_ptr<const std::string> resultData;
    std::vector<Notice> notices; // shown in order
    std::string mode; // the PowerPoint tool's chosen candidate
    // Part of the input could not be read, and the result is offered without it
    // (the Folder tool's archive without what it could not read).
    bool incomplete = false;
    // The time the result file's own name carries, for the tools whose download keeps
    // that name (ZIP, Folder): the delivered name's time starts from it.
    std::optional<std::int64_t> resultStamp;
    // How a job with a size target met it.
    std::optional<TargetReport> target;
    // What the job knows it wrote, for the read-back: the CRC-32 of the result file's
    // bytes (jobs that hold them whole) and a PDF's page count.
    std::optional<std::uint32_t> resultCrc;
    std::int64_t resultPages = 0;

    bool offersResult() const { return !resultFile.empty() || resultData != nullptr; }
};

// The picked file offered as the result when it already fits under `target`:
// a size-target job trades nothing away for it. Nothing when it does not fit.
std::optional<ToolOutcome> keptUnderTarget(const std::filesystem::path& picked, std::int64_t size, const SizeTarget& target);

// A failure that belongs to another step than the one running, with that step's
// banner prefix: the CSV tool reads its table when a file is picked, so a run that
// picks and compresses at once can fail in the reading.
class StepError : public Error {
public:
    StepError(std::string_view prefix, const Error& cause)
        : Error(cause.kind(), cause.what())
        , m_prefix(prefix)
    {
    }
    std::string_view prefix() const { return m_prefix; }

private:
    std::string_view m_prefix;
};

// The icon of a file in the ZIP and Folder tools' lists; each tool has its own table.
enum class FileIcon { Generic, Picture, Pdf, Text, Film, Audio, Document, Table, Folder };

// Where a tool's download or save step writes when the system has no Downloads folder.
enum class WithoutDownloads { UseDocuments, Refuse };

// The tools by name: the typed handle through which code that means one tool (its
// controller, its row in the window's catalogue) reaches its descriptor.
enum class ToolId { Image, Pdf, Docx, Pptx, Zip, Folder, Text, Csv, Excel };

// One tool as the window and the CLI run it.
struct ToolDescriptor {
    ToolId key;
    std::string_view id; // "image", "docx", ...: the CLI's tool name
    // Banner prefixes of the tool's steps; the failure's description follows.
    std::string_view pickFailed;
    std::string_view compressFailed;
    std::string_view saveFailed;
    WithoutDownloads withoutDownloads = WithoutDownloads::UseDocuments;
    std::string_view noDownloadsMessage; // the banner text of WithoutDownloads::Refuse

    // The input is a folder rather than a file (the Folder tool).
    bool picksFolder = false;

    // The compress step searches its levers for a result under JobContext::sizeTarget.
    bool takesSizeTarget = false;

    // A result file that has gone since the compress step makes the download do
    // nothing, rather than fail (the Image tool).
    bool silentWhenResultGone = false;

    // The file types its open dialog offers, lower case without the dot, and their
    // name in the dialog's filter ("Images").
    std::span<const std::string_view> extensions = {};
    std::string_view typesName = {};
    // Where its dialog opens before anything was picked in this run.
    bool startsInPictures = false;

    // The compress step for a picked file; throws Error (or StepError).
    ToolOutcome (*compress)(const std::filesystem::path& picked, const JobContext& context);
    // The compress step followed by the read-back of what it wrote: the one entry of
    // the window and the CLI. A result that does not read back is removed and the
    // step fails (Error); the picked file is never touched. `beforeReadBack` is for
    // tests that damage the written result.
    ToolOutcome run(const std::filesystem::path& picked, const JobContext& context,
                    const std::function<void(const ToolOutcome&)>& beforeReadBack = {}) const;
    // The read-back alone, for a compress step that starts elsewhere (the window's
    // spreadsheet tools compress the table they hold): a result that fails is removed.
    void readBack(const ToolOutcome& outcome) const;

    // The name the download or save step gives the offered result in its folder, for
    // a name that carries a time: `stamp`.
    std::string (*deliveredName)(const std::filesystem::path& picked, const ToolOutcome& outcome, std::int64_t stamp);

    // Whether the delivered name of `outcome` carries a time.
    bool namesByTime(const std::filesystem::path& picked, const ToolOutcome& outcome) const;

    // The download or save step: writes the offered result (a copy of its file, or
    // its bytes) into `folder` with the picked file's permission bits at most, and
    // returns its path; nothing when the result has gone and the tool is silent about
    // it. A name without a time replaces a file of that name. A name with a time
    // (the result's, else `nowMilliseconds`) never does: another run may have written
    // that millisecond's name, so the next free millisecond is taken instead.
    std::optional<std::filesystem::path> deliver(const std::filesystem::path& picked, const ToolOutcome& outcome,
                                                 const std::filesystem::path& folder, std::int64_t nowMilliseconds) const;

    // The download step under a name the caller chose rather than deliveredName(),
    // written as deliver() writes; a file of that name is replaced only when
    // `replace`, else Error(Exists). Leftovers of killed writers in its folder are
    // the caller's to sweep, once per folder rather than once per file.
    std::optional<std::filesystem::path> deliverTo(const std::filesystem::path& picked, const ToolOutcome& outcome,
                                                   const std::filesystem::path& target, bool replace) const;

    // The name `picked`'s output keeps in a batch that keeps the inputs' names: the
    // picked name itself when the tool's output is of its type ("IMG_1.JPG"), else
    // that name with the output's extension added ("logo.png.jpg"), so that no two
    // files of one folder ever share an output name.
    std::string keptName(const std::filesystem::path& picked) const;

    // Whether `path` is what the tool picks: a folder for the Folder tool, else a
    // file whose extension, in any case, its dialog offers.
    bool takes(const std::filesystem::path& path) const;
    // Why the tool does not take `path`, naming what it is, for the pick-failure
    // banner of a refused drop or name: "archive.rar is of type RAR; this tool takes
    // Word documents".
    std::string refusal(const std::filesystem::path& path) const;
};

// The name `path` is known by: its last part, and a folder's own name for
// "Photos/", "." or "..".
std::string ownName(const std::filesystem::path& path);

// Every tool with a job, in the order the CLI's help lists them.
std::span<const ToolDescriptor> toolDescriptors();
const ToolDescriptor& descriptor(ToolId tool);
// The tool the CLI names `id`, or null.
const ToolDescriptor* findTool(std::string_view id);
// The tool that takes `path` (a file dropped or named on the command line), or null.
const ToolDescriptor* findToolFor(const std::filesystem::path& path);

} // namespace compactra::tools
