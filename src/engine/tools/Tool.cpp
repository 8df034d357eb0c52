/*
 * Holds the table of tool descriptors, one row per ToolId, and the steps every tool shares:
 * matching a path to a tool, explaining a refusal, running the compress step with its read-back,
 * and delivering the result into a folder. Each row pairs a tool's messages and file types with
 * two function pointers, compress and deliveredName. run() calls compress, then readBack(), which
 * deletes a result that fails its check and rethrows. deliver() and deliverTo() copy the result
 * file, or its held bytes, into an AtomicFile and commit it. deliver() asks namesByTime() whether
 * deliveredName varies with the stamp, and so either replaces a fixed name or searches for a free
 * millisecond.
 */
#include "tools/Tool.h"

#include "common/AsciiCase.h"
#include "common/Files.h"
#include "tools/CsvTool.h"
#include "tools/ExcelTool.h"
#include "tools/FolderTool.h"
#include "tools/ImageTool.h"
#include "tools/OfficeTool.h"
#include "tools/PdfTool.h"
#include "tools/ReadBack.h"
#include "tools/TextTool.h"
#include "tools/ZipTool.h"

#include <algorithm>
#include <array>
#include <span>

namespace compactra::tools {

namespace fs = std::filesystem;

namespace {

// The Word and PowerPoint tools deliver under the picked file's name.
std::string officeName(const fs::path& picked, const ToolOutcome&, std::int64_t)
{
    // Ignores the outcome and the stamp, so namesByTime() sees one name for every stamp and
    // deliver() replaces any file already under that name.
    return office::downloadFileName(picked);
}

// A taken time-stamped name moves on by a millisecond, at most this many times.
constexpr int kStampAttempts = 1000;

// Entries are lower case without the dot, because takes() compares them against the lower-cased
// extension with its dot removed; an upper-case entry here would never match.
constexpr std::array<std::string_view, 7> kImageTypes{"jpg", "jpeg", "png", "svg", "webp", "heic", "bmp"};
constexpr std::array<std::string_view, 1> kPdfTypes{"pdf"};
constexpr std::array<std::string_view, 2> kWordTypes{"docx", "doc"};
constexpr std::array<std::string_view, 2> kPowerPointTypes{"pptx", "ppt"};
constexpr std::array<std::string_view, 1> kZipTypes{"zip"};
constexpr std::array<std::string_view, 2> kTextTypes{"txt", "text"};
constexpr std::array<std::string_view, 1> kCsvTypes{"csv"};
constexpr std::array<std::string_view, 1> kExcelTypes{"xlsx"};

// Row order must follow ToolId (checked by the static_assert below), and it is also the order in
// which findToolFor tries the rows; fields left out take ToolDescriptor's defaults, such as
// WithoutDownloads::UseDocuments and silentWhenResultGone false.
constexpr std::array kTools = {
    ToolDescriptor{
        .key = ToolId::Image,
        .id = "image",
        .pickFailed = imagetool::kPickFailed,
        .compressFailed = imagetool::kCompressionFailed,
        .saveFailed = imagetool::kSaveFailed,
        .withoutDownloads = WithoutDownloads::Refuse,
        .noDownloadsMessage = imagetool::kDownloadsUnavailable,
        .takesSizeTarget = true,
        .silentWhenResultGone = true,
        .extensions = kImageTypes,
        .typesName = "Images",
        .startsInPictures = true,
        .compress = imagetool::compressImage,
        .deliveredName = [](const fs::path&, const ToolOutcome&, std::int64_t now) { return imagetool::downloadFileName(now); },
    },
    ToolDescriptor{
        .key = ToolId::Pdf,
        .id = "pdf",
        .pickFailed = pdftool::kPickFailed,
        .compressFailed = pdftool::kCompressionFailed,
        .saveFailed = pdftool::kSaveFailed,
        .withoutDownloads = WithoutDownloads::Refuse,
        .noDownloadsMessage = pdftool::kDownloadsUnavailable,
        .takesSizeTarget = true,
        .extensions = kPdfTypes,
        .typesName = "PDF documents",
        .compress = [](const fs::path& picked, const JobContext& context) { return pdftool::compressPdf(picked, context); },
        .deliveredName = [](const fs::path&, const ToolOutcome&, std::int64_t now) { return pdftool::downloadFileName(now); },
    },
    ToolDescriptor{
        .key = ToolId::Docx,
        .id = "docx",
        .pickFailed = office::kPickFailed,
        .compressFailed = office::kCompressionFailed,
        .saveFailed = office::kSaveFailed,
        .takesSizeTarget = true,
        .extensions = kWordTypes,
        .typesName = "Word documents",
        .compress = office::compressDocx,
        .deliveredName = officeName,
    },
    ToolDescriptor{
        .key = ToolId::Pptx,
        .id = "pptx",
        .pickFailed = office::kPickFailed,
        .compressFailed = office::kCompressionFailed,
        .saveFailed = office::kSaveFailed,
        .takesSizeTarget = true,
        .extensions = kPowerPointTypes,
        .typesName = "PowerPoint presentations",
        .compress = office::compressPptx,
        .deliveredName = officeName,
    },
    ToolDescriptor{
        .key = ToolId::Zip,
        .id = "zip",
        .pickFailed = ziptool::kPickFailed,
        .compressFailed = ziptool::kCompressionFailed,
        .saveFailed = ziptool::kSaveFailed,
        .takesSizeTarget = true,
        .extensions = kZipTypes,
        .typesName = "ZIP archives",
        .compress = ziptool::compressZip,
        .deliveredName = [](const fs::path&, const ToolOutcome& outcome, std::int64_t stamp) {
            // A kept original is offered under its own file name with the prefix, which ignores
            // the stamp; a new archive gets the prefixed time-stamped name, e.g. stamp 1700 gives
            // the prefix plus "recompressed_1700.zip", so only new archives go through deliver()'s
            // search for a free millisecond.
            return outcome.keptOriginal ? ziptool::downloadFileName(outcome) : "Zestpak_" + ziptool::outputFileName(stamp);
        },
    },
    ToolDescriptor{
        .key = ToolId::Folder,
        .id = "folder",
        .pickFailed = foldertool::kPickFailed,
        .compressFailed = foldertool::kCompressionFailed,
        .saveFailed = foldertool::kSaveFailed,
        .picksFolder = true,
        .compress = foldertool::compressFolder,
        // The archive keeps its own name, without a prefix.
        .deliveredName = [](const fs::path& picked, const ToolOutcome&, std::int64_t stamp) {
            // Whether this name carries a time is up to foldertool::outputFileName; namesByTime()
            // finds out by calling it with two stamps.
            return foldertool::outputFileName(picked, stamp);
        },
    },
    ToolDescriptor{
        .key = ToolId::Text,
        .id = "text",
        .pickFailed = text::kPickFailed,
        .compressFailed = text::kCompressionFailed,
        .saveFailed = text::kSaveFailed,
        .extensions = kTextTypes,
        .typesName = "Text files",
        .compress = text::compactFile,
        .deliveredName = [](const fs::path&, const ToolOutcome& outcome, std::int64_t) {
            // Derived from the result file alone, so the name never varies with the stamp and
            // deliver() replaces a file of that name.
            return text::downloadFileName(outcome.resultFile);
        },
    },
    ToolDescriptor{
        .key = ToolId::Csv,
        .id = "csv",
        .pickFailed = csv::kPickFailed,
        .compressFailed = csv::kCompressionFailed,
        .saveFailed = csv::kSaveFailed,
        .withoutDownloads = WithoutDownloads::Refuse,
        .noDownloadsMessage = csv::kNoDownloads,
        .extensions = kCsvTypes,
        .typesName = "CSV files",
        .compress = csv::compressCsv,
        .deliveredName = [](const fs::path&, const ToolOutcome&, std::int64_t now) { return csv::saveFileName(now); },
    },
    ToolDescriptor{
        .key = ToolId::Excel,
        .id = "excel",
        .pickFailed = excel::kPickFailed,
        .compressFailed = excel::kCompressionFailed,
        .saveFailed = excel::kDownloadFailed,
        .withoutDownloads = WithoutDownloads::Refuse,
        .noDownloadsMessage = excel::kNoDownloads,
        .extensions = kExcelTypes,
        .typesName = "Excel workbooks",
        .compress = excel::compressWorkbook,
        .deliveredName = [](const fs::path&, const ToolOutcome&, std::int64_t now) { return excel::downloadFileName(now); },
    },
};

// descriptor() finds a tool's row at the place its key names.
static_assert([] {
    // Evaluated at compile time: row i must carry key ToolId(i), so a reordered table, or a new
    // enumerator without a row in the same place, stops the build.
    for (std::size_t i = 0; i < kTools.size(); ++i)
        if (kTools[i].key != static_cast<ToolId>(i))
            return false;
    return true;
}());

} // namespace

// Only a size strictly above maxBytes is refused; a 500-byte file against maxBytes 500 is kept,
// reported as met, with savedPercent left at 0.
std::optional<ToolOutcome> keptUnderTarget(const fs::path& picked, std::int64_t size, const SizeTarget& target)
{
    if (size > target.maxBytes)
        return std::nullopt;
    return ToolOutcome{.originalSize = size,
                       .resultSize = size,
                       .keptOriginal = true,
                       .resultFile = picked,
                       .target = TargetReport{.maxBytes = target.maxBytes, .met = true}};
}

std::span<const ToolDescriptor> toolDescriptors()
{
    // A view of the static table, valid for the life of the program.
    return kTools;
}

const ToolDescriptor& descriptor(ToolId tool)
{
    // at() throws std::out_of_range for a value outside the enumerators; the static_assert
    // guarantees that an in-range value lands on its own row.
    return kTools.at(static_cast<std::size_t>(tool));
}

const ToolDescriptor* findTool(std::string_view id)
{
    // Exact, case-sensitive comparison; the first row with that id wins.
    const auto found = std::find_if(kTools.begin(), kTools.end(), [&](const ToolDescriptor& tool) { return tool.id == id; });
    return found == kTools.end() ? nullptr : &*found;
}

const ToolDescriptor* findToolFor(const fs::path& path)
{
    // The first row that takes the path wins; in this table no two extension lists overlap and
    // only the Folder row takes directories, so at most one row matches.
    const auto found = std::find_if(kTools.begin(), kTools.end(), [&](const ToolDescriptor& tool) { return tool.takes(path); });
    return found == kTools.end() ? nullptr : &*found;
}

bool ToolDescriptor::takes(const fs::path& path) const
{
    std::error_code error;
    // The error_code overload never throws: a missing or unreadable path counts as not a folder
    // and falls through to the extension test.
    if (fs::is_directory(path, error))
        return picksFolder;
    const std::string extension = path.extension().string();
    // The Folder tool refuses every non-directory, and a name with no extension, such as "README",
    // matches no tool.
    if (picksFolder || extension.empty())
        return false;
    // substr(1) drops the dot, so "Photo.JPEG" is looked up as "jpeg".
    return std::find(extensions.begin(), extensions.end(), asciiLower(extension.substr(1))) != extensions.end();
}

std::string ToolDescriptor::refusal(const fs::path& path) const
{
    // A folder dropped from a file manager may end in a separator.
    const fs::path named = path.has_filename() ? path : path.parent_path();
    const std::string name = named.filename().string();
    const std::string taken = picksFolder ? std::string("folders") : std::string(typesName);
    std::error_code error;
    if (fs::is_directory(path, error))
        return name + " is a folder; this tool takes " + taken;
    std::string extension = named.extension().string();
    // An extension of size 1 is the bare dot of a name like "notes.", which is treated the same as
    // having no extension.
    if (extension.size() < 2)
        return name + " has no type extension; this tool takes " + taken;
    extension.erase(0, 1);
    // Going through unsigned char keeps std::toupper defined for bytes above 127; "archive.rar"
    // yields "RAR".
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name + " is of type " + extension + "; this tool takes " + taken;
}

ToolOutcome ToolDescriptor::run(const fs::path& picked, const JobContext& context,
                                const std::function<void(const ToolOutcome&)>& beforeReadBack) const
{
    // A throw from compress ends the run before the hook or the read-back; the hook runs first so
    // that a test can damage the file the read-back then checks.
    ToolOutcome outcome = compress(picked, context);
    if (beforeReadBack)
        beforeReadBack(outcome);
    readBack(outcome);
    return outcome;
}

void ToolDescriptor::readBack(const ToolOutcome& outcome) const
{
    try {
        // Any Error from the check removes the result file and rethrows the same exception;
        // exceptions of other types pass through without the removal.
        readBackResult(key, outcome);
    } catch (const Error&) {
        // keptOriginal results are never checked, so this is never the picked file.
        std::error_code ignored;
        // The error_code overload keeps a failed removal from replacing the error being rethrown.
        fs::remove(outcome.resultFile, ignored);
        throw;
    }
}

bool ToolDescriptor::namesByTime(const fs::path& picked, const ToolOutcome& outcome) const
{
    // Probes the name with stamps 0 and 1: a name that uses the stamp differs between them
    // ("…recompressed_0.zip" against "…recompressed_1.zip"), while one that ignores it is equal.
    return deliveredName(picked, outcome, 0) != deliveredName(picked, outcome, 1);
}

namespace {

// Bytes held in memory are read back as they are written: they have no file of
// their own that the job's read-back could check.
void writeResult(AtomicFile& file, const ToolOutcome& outcome, ToolId tool)
{
    // Held bytes take precedence over resultFile when both are set.
    if (outcome.resultData) {
        const auto bytes = std::as_bytes(std::span(outcome.resultData->data(), outcome.resultData->size()));
        file.write(bytes);
        // Checked against the descriptor just written to, before the caller commits the file.
        readBackHeld(tool, file.descriptor(), bytes);
    } else {
        // A file result is copied from disk; it was already checked by readBack() in the job.
        appendFile(file, outcome.resultFile);
    }
}

// The type a name says, its two spellings of JPEG taken as one.
std::string typeOf(const fs::path& path)
{
    const std::string extension = lowerExtension(path);
    // Lets keptName() treat a picked "IMG_1.JPEG" and a ".jpg" output as the same type.
    return extension == ".jpeg" ? ".jpg" : extension;
}

} // namespace

std::string ownName(const fs::path& path)
{
    std::string name = foldertool::folderBaseName(path);
    // For ".", ".." or an empty base name, weakly_canonical resolves the path against the current
    // directory to get a real last component; an empty path is read as ".".
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        name = fs::weakly_canonical(path.empty() ? fs::path(".") : path, error).filename().string();
    }
    return name;
}

std::optional<fs::path> ToolDescriptor::deliverTo(const fs::path& picked, const ToolOutcome& outcome, const fs::path& target,
                                                  bool replace) const
{
    // Held bytes cannot vanish, so only a file result is tested for existence.
    if (silentWhenResultGone && !outcome.resultData && !fs::exists(outcome.resultFile))
        return std::nullopt;
    AtomicFile file(target, outputModeFor(picked));
    writeResult(file, outcome, key);
    // With replace the commit overwrites any existing target; otherwise commitAsNew returns false
    // for a taken name, and that is reported as Exists.
    if (replace)
        file.commit();
    else if (!file.commitAsNew(target))
        throw Error(ErrorKind::Exists, target.string() + " already exists");
    return target;
}

std::string ToolDescriptor::keptName(const fs::path& picked) const
{
    // The type every output of the tool has; the text and office tools keep the
    // picked file's own.
    const fs::path typical = deliveredName(picked, ToolOutcome{.resultFile = picked}, 0);
    const std::string name = ownName(picked);
    // For example, with a typical name ending in ".jpg", a picked "IMG_1.JPEG" keeps its name
    // because both types read ".jpg", while "logo.png" becomes "logo.png.jpg".
    if (typeOf(typical) == typeOf(picked) || typical.extension().empty())
        return name;
    return name + typical.extension().string();
}

std::optional<fs::path> ToolDescriptor::deliver(const fs::path& picked, const ToolOutcome& outcome, const fs::path& folder,
                                                std::int64_t nowMilliseconds) const
{
    if (silentWhenResultGone && !outcome.resultData && !fs::exists(outcome.resultFile))
        return std::nullopt;
    // A writer killed before its commit may have left its temporary file here.
    sweepLeftovers(folder);
    // ZIP and Folder results carry their own time in their file name, so the delivered name starts
    // from that time rather than from the clock.
    const std::int64_t stamp = outcome.resultStamp.value_or(nowMilliseconds);
    const fs::path first = folder / deliveredName(picked, outcome, stamp);
    // The bytes are written once; only the name passed to the commit changes between attempts, so
    // retries never rewrite the data.
    AtomicFile file(first, outputModeFor(picked));
    writeResult(file, outcome, key);
    if (!namesByTime(picked, outcome)) {
        file.commit();
        return first;
    }
    // Tries stamp, stamp+1, up to stamp+999: with stamp 5000 and names for 5000 and 5001 already
    // taken, the file is committed under 5002.
    for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
        const fs::path target = folder / deliveredName(picked, outcome, stamp + attempt);
        if (file.commitAsNew(target))
            return target;
    }
    // Reached only after all 1000 names were taken.
    throw Error(ErrorKind::Exists, "Every name from " + first.string() + " on for " + std::to_string(kStampAttempts)
                                       + " milliseconds is taken");
}

} // namespace compactra::tools
