/*
 * Recompresses a ZIP archive by extracting it into the job's temporary folder, shrinking its
 * pictures, and packing every extracted file flat, without folders, into a new archive at level 9.
 * extractZip gathers the files and records a failure instead of throwing it. compressExtracted
 * then decides the result. With a size target, it keeps the picked archive if that already fits,
 * or else hands the files to writeArchiveToFit. Without a target, it keeps the picked archive when
 * extraction failed or the new archive is not smaller, and offers nothing when no files came out.
 */
#include "tools/ZipTool.h"

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "tools/PackageTarget.h"
#include "tools/ZipPictures.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <map>
#include <set>

namespace compactra::ziptool {

namespace fs = std::filesystem;

std::string extractionFolderName(const fs::path& picked)
{
    // stem() drops only the last extension: "photos.zip" gives "extracted_photos", and "a.tar.zip"
    // gives "extracted_a.tar".
    return "extracted_" + picked.stem().string();
}

std::string outputFileName(std::int64_t nowMilliseconds)
{
    // A stamp of 1700 gives "recompressed_1700.zip"; compressExtracted and compressToSize both
    // name their output this way.
    return "recompressed_" + std::to_string(nowMilliseconds) + ".zip";
}

std::string downloadFileName(const tools::ToolOutcome& outcome)
{
    // Used for a kept original, so the download is the picked archive's own file name with the
    // prefix.
    return "Zestpak_" + outcome.resultFile.filename().string();
}

tools::FileIcon getIconForFile(const fs::path& file)
{
    using tools::FileIcon;
    // Looked up by lower-case extension with its dot; anything not listed gets Generic.
    static const std::map<std::string, FileIcon> kIcons = {
        {".png", FileIcon::Picture}, {".jpg", FileIcon::Picture}, {".jpeg", FileIcon::Picture}, {".pdf", FileIcon::Pdf},
        {".txt", FileIcon::Text},    {".mp4", FileIcon::Film},    {".mp3", FileIcon::Audio},
    };
    const auto found = kIcons.find(lowerExtension(file));
    return found == kIcons.end() ? FileIcon::Generic : found->second;
}

Extraction extractZip(const fs::path& picked, const tools::JobContext& context)
{
    Extraction extraction;
    // Records and logs the failure and returns a copy of the extraction so far, so files written
    // before a failure stay listed beside it.
    const auto stopWith = [&](const Error& failure) {
        extraction.failure = failure;
        context.log(std::string(kExtractionLog) + failure.what());
        return extraction;
    };
    std::optional<zip::ZipArchive> archive;
    std::uint64_t budget = 0;
    try {
        archive = zip::ZipReader::open(picked, std::make_shared<MemoryBudget>(context.memoryPerInput));
        budget = zip::extractionBudget(static_cast<std::uint64_t>(fileLength(picked)));
    } catch (const Error& error) {
        // Not an archive we can read: an empty list, as for an archive of folders.
        context.log(std::string(kExtractionLog) + error.what());
        // An unreadable archive returns no failure; compressExtracted then offers nothing without
        // a target, and with one it fails for having no files, unless the picked archive already
        // fits.
        return extraction;
    }
    const fs::path folder = context.temporaryFolder / extractionFolderName(picked);
    try {
        // Refused from the directory's claims, before anything is written.
        zip::requireExtractionWithin(*archive, budget);
        requireFittingName(folder.filename().string(), "The extraction folder's name");
        // Clears a folder of the same name so that it holds only this extraction's files.
        fs::remove_all(folder);
        fs::create_directories(folder);
    } catch (const Error& error) {
        return stopWith(error);
    } catch (const std::exception& error) {
        // Filesystem exceptions from clearing or creating the folder are recorded as Io failures.
        return stopWith(Error(ErrorKind::Io, describe(error)));
    }
    zip::ExtractionResult result =
        zip::extractAll(*archive, folder, {.stop = context.progress,
                                           .progress = [&](std::size_t done, std::size_t total) {
                                               // Reports entries done against entries in the
                                               // archive.
                                               context.progress->report(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                                           },
                                           .budget = budget});
    // Kept even when extraction failed part way.
    extraction.files = std::move(result.written);
    if (result.failure)
        return stopWith(*result.failure);
    return extraction;
}

std::vector<std::string> flatEntryNames(const std::vector<fs::path>& files)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const fs::path& file : files) {
        std::string name = file.filename().string();
        if (taken.contains(name)) {
            // The number goes before the last extension, as file managers do.
            const std::size_t dot = name.rfind('.');
            const bool hasExtension = dot != std::string::npos && dot > 0;
            const std::string stem = hasExtension ? name.substr(0, dot) : name;
            const std::string extension = hasExtension ? name.substr(dot) : std::string();
            // Counting restarts at 2 for each duplicate and skips names already taken, including
            // real names: with "a.txt", "a (2).txt" and "a.txt" again, the last becomes "a
            // (3).txt"; a third "README" becomes "README (3)".
            for (int copy = 2; taken.contains(name); ++copy)
                name = stem + " (" + std::to_string(copy) + ")" + extension;
        }
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

namespace {

// The picked archive as the result: nothing smaller was made, or may be offered.
void keepPicked(tools::ToolOutcome& outcome, const fs::path& picked)
{
    outcome.keptOriginal = true;
    outcome.resultFile = picked;
    outcome.resultSize = outcome.originalSize;
    requireFittingName(downloadFileName(outcome));
}

// With a size target: the extracted pictures are the levers; every file is packed
// flat, as the tool's own job packs it.
tools::ToolOutcome compressToSize(const Extraction& extraction, const tools::JobContext& context, const tools::SizeTarget& target,
                                  tools::ToolOutcome outcome)
{
    // The picked archive cannot stand in for a result under the target.
    if (extraction.failure) {
        // A limit failure is rethrown unchanged; any other failure keeps its kind and gets the
        // incomplete-extraction prefix.
        if (extraction.failure->kind() == ErrorKind::LimitExceeded)
            throw *extraction.failure;
        throw Error(extraction.failure->kind(), std::string(kIncompleteExtraction) + extraction.failure->what());
    }
    if (extraction.files.empty())
        throw Error(ErrorKind::Unsupported, "Cannot fit under " + std::to_string(target.maxBytes)
                                                + " bytes: the archive has no files to pack; nothing was written");
    // DOS times have a resolution of seconds, so the milliseconds are divided down.
    const zip::DosDateTime now = zip::DosDateTime::fromUnixTime(context.nowMilliseconds / 1000);
    const std::vector<std::string> names = flatEntryNames(extraction.files);
    MemoryBudget memory(context.memoryPerInput);
    tools::ArchiveToFit archive{.now = now, .memory = &memory};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Entries run parallel to the files; each picture records its index into `entries` and its
        // format, so that the fitting step knows which entries it may shrink.
        archive.entries.push_back(zip::ZipEntry::madeFromFile(names[i], extraction.files[i], now));
        if (isPictureFile(extraction.files[i]))
            archive.pictures.push_back({i, pictureFormat(extraction.files[i])});
    }
    const fs::path output = context.temporaryFolder / outputFileName(context.nowMilliseconds);
    // Per JobContext::sizeTarget, a result that cannot fit fails the job here rather than being
    // offered.
    outcome.target = tools::writeArchiveToFit(archive, target, context, output);
    outcome.resultFile = output;
    outcome.resultStamp = context.nowMilliseconds;
    outcome.resultSize = fileLength(output);
    outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

} // namespace

void settleIncompleteExtraction(const Error& failure, const fs::path& picked, tools::ToolOutcome& outcome)
{
    // Over a limit the job fails; any other failure keeps the picked archive and adds an "Error"
    // notice.
    if (failure.kind() == ErrorKind::LimitExceeded)
        throw failure;
    keepPicked(outcome, picked);
    outcome.notices.push_back({"Error", std::string(kIncompleteExtraction) + failure.what()});
}

tools::ToolOutcome compressExtracted(const fs::path& picked, const Extraction& extraction, const tools::JobContext& context)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    if (context.sizeTarget) {
        // Extraction has already run in compressZip; when the picked archive fits, its files go
        // unused.
        if (std::optional<tools::ToolOutcome> kept = tools::keptUnderTarget(picked, outcome.originalSize, *context.sizeTarget))
            return *kept;
        return compressToSize(extraction, context, *context.sizeTarget, std::move(outcome));
    }
    if (extraction.failure) {
        settleIncompleteExtraction(*extraction.failure, picked, outcome);
        return outcome;
    }
    // No files and no failure: nothing is offered, resultSize stays 0 and offersResult() is false.
    if (extraction.files.empty())
        return outcome;

    std::size_t pictures = 0;
    for (const fs::path& file : extraction.files)
        pictures += isPictureFile(file) ? 1 : 0;
    // Each picture counts once in the picture pass and every file once while writing: 3 pictures
    // among 10 files give a total of 13, with the pass reporting 1..3 and the writer 3 plus files
    // written.
    const auto total = static_cast<std::int64_t>(pictures + extraction.files.size());
    optimizeExtractedFiles(extraction.files, {.stop = context.progress, .memory = context.memoryPerInput, .progress = [&](std::size_t done) {
                                                  context.progress->report(static_cast<std::int64_t>(done), total);
                                              }});

    const zip::DosDateTime now = zip::DosDateTime::fromUnixTime(context.nowMilliseconds / 1000);
    const std::vector<std::string> names = flatEntryNames(extraction.files);
    std::vector<zip::ZipEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.push_back(zip::ZipEntry::madeFromFile(names[i], extraction.files[i], now));
    const fs::path output = context.temporaryFolder / outputFileName(context.nowMilliseconds);
    zip::writeArchiveFile(entries, output,
                          {.level = 9, .stop = context.progress, .progress = [&](std::size_t written) {
                               context.progress->report(static_cast<std::int64_t>(pictures + written), total);
                           }});
    const std::int64_t length = fileLength(output);
    // Strictly smaller only; an archive of equal length keeps the picked one.
    if (length < outcome.originalSize) {
        outcome.resultFile = output;
        outcome.resultStamp = context.nowMilliseconds;
        outcome.resultSize = length;
        outcome.savedPercent = compressionRatio(outcome.originalSize, length);
    } else {
        // Not smaller: the picked archive stands; the new file stays unused.
        keepPicked(outcome, picked);
    }
    return outcome;
}

tools::ToolOutcome compressZip(const fs::path& picked, const tools::JobContext& context)
{
    // Extraction runs before, and regardless of, the size-target check inside compressExtracted.
    return compressExtracted(picked, extractZip(picked, context), context);
}

} // namespace compactra::ziptool
