#include "tools/FolderTool.h"

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/MemoryBudget.h"
#include "common/OrderedPipeline.h"
#include "common/ParallelFor.h"
#include "common/SizeText.h"
#include "tools/ZipPictures.h"
#include "zip/StreamingZipWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace compactra::foldertool {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwListing(const fs::path& folder, const std::error_code& code)
{
    throw Error(ErrorKind::Io, "Cannot list " + folder.string() + ": " + code.message());
}

// What the entry is once links are followed. A link that leads nowhere, or round
// in a circle of links, is Other; any other status that cannot be read, such as
// that of a file that vanished since it was listed, is a failure.
EntryKind kindOf(const fs::directory_entry& entry)
{
    std::error_code code;
    const fs::file_status status = entry.status(code);
    if (code) {
        std::error_code ignored;
        const bool brokenLink = entry.is_symlink(ignored)
            && (status.type() == fs::file_type::not_found || code == std::errc::too_many_symbolic_link_levels);
        if (brokenLink)
            return EntryKind::Other;
        throw Error(ErrorKind::Io, "Cannot read " + entry.path().string() + ": " + code.message());
    }
    if (fs::is_directory(status))
        return EntryKind::Folder;
    return fs::is_regular_file(status) ? EntryKind::File : EntryKind::Other;
}

// The listing as the system gives it, each entry handed to `each` as it comes.
void listFolder(const fs::path& folder, const std::function<void(const fs::directory_entry&)>& each)
{
    std::error_code code;
    fs::directory_iterator it(folder, code);
    if (code)
        throwListing(folder, code);
    for (; it != fs::directory_iterator(); it.increment(code)) {
        each(*it);
        if (code)
            break;
    }
    if (code)
        throwListing(folder, code);
}

using FolderId = std::pair<dev_t, ino_t>;

FolderId identify(const fs::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        throwListing(folder, std::error_code(errno, std::generic_category()));
    return {info.st_dev, info.st_ino};
}

// Depth-first over the files below a folder, in listing order. Links are followed,
// but each folder is entered once per walk, however many links lead to it: a link
// back to an ancestor ends instead of descending for ever, and links that fan out
// (each level linking twice to the next) cost the tree's size, not 2^depth.
class Walk {
public:
    struct Visitor {
        std::function<void(const fs::path& file, const std::string& name, std::uint64_t size)> file;
        std::function<void()> enter;
        std::function<void()> leave;
        // An entry that could not be read, or a folder that could not be listed
        // (whole or from some entry on); without it the failure is thrown.
        std::function<void(const std::string& description)> failed;
    };

    Walk(const ProgressSink& stop, Visitor visitor)
        : m_stop(stop)
        , m_visitor(std::move(visitor))
    {
    }

    void folder(const fs::path& path, const std::string& prefix)
    {
        m_stop.throwIfCancelled();
        if (m_visitor.enter)
            m_visitor.enter();
        try {
            // Met before, through another link or as an ancestor: its files are in already.
            if (m_entered.insert(identify(path)).second)
                listFolder(path, [&](const fs::directory_entry& entry) {
                    // An entry that cannot be read costs only itself; the listing goes on.
                    try {
                        visit(entry, prefix);
                    } catch (const Error& error) {
                        report(error);
                    }
                });
        } catch (const Error& error) {
            report(error);
        }
        if (m_visitor.leave)
            m_visitor.leave();
    }

private:
    // Called from a handler only: rethrows the failure being handled.
    void report(const Error& error)
    {
        // A limit or a stop ends the whole walk, not only this folder.
        if (!m_visitor.failed || error.kind() == ErrorKind::Cancelled || error.kind() == ErrorKind::LimitExceeded)
            throw;
        m_visitor.failed(error.what());
    }

    void visit(const fs::directory_entry& entry, const std::string& prefix)
    {
        const std::string name = prefix + "/" + entry.path().filename().string();
        switch (kindOf(entry)) {
        case EntryKind::File: {
            std::error_code code;
            const std::uintmax_t size = fs::file_size(entry.path(), code);
            if (code)
                throw Error(ErrorKind::Io, "Cannot measure " + entry.path().string() + ": " + code.message());
            m_visitor.file(entry.path(), name, size);
            break;
        }
        case EntryKind::Folder: folder(entry.path(), name); break;
        case EntryKind::Other: break;
        }
    }

    const ProgressSink& m_stop;
    Visitor m_visitor;
    std::set<FolderId> m_entered;
};

// One step of the archive in walk order: a file to add, or a failure met by the walk.
struct Step {
    fs::path file;
    std::string name;
    std::uint64_t size = 0;
    std::optional<std::string> failure;
    std::size_t folder = 0; // the folder it belongs to, numbered in walk order
};

// One "Error" notice per folder that lost something, naming its first failure, so
// that a folder of a thousand locked files is one banner rather than a thousand.
class FolderFailures {
public:
    void add(std::size_t folder, const std::string& description, tools::ToolOutcome& outcome)
    {
        const auto [at, first] = m_folders.try_emplace(folder, Lost{outcome.notices.size(), 0});
        if (first)
            outcome.notices.push_back({"Error", std::string(kAddFailed) + description});
        else
            ++at->second.more;
        outcome.incomplete = true;
    }

    void finish(tools::ToolOutcome& outcome) const
    {
        for (const auto& [folder, lost] : m_folders)
            if (lost.more > 0)
                outcome.notices[lost.notice].text += " (and " + std::to_string(lost.more) + " more in that folder)";
    }

private:
    struct Lost {
        std::size_t notice;
        std::size_t more;
    };
    std::map<std::size_t, Lost> m_folders;
};

struct Slot {
    std::optional<zip::PreparedFile> prepared;
    std::optional<std::string> failure;
};

// Throws when the walk, having met `entries` files and folders whose files hold
// `bytes`, has gone past the limits.
void checkFolderLimits(std::uint64_t entries, std::uint64_t bytes, const FolderLimits& limits)
{
    if (entries > limits.maxEntries)
        throw Error(ErrorKind::LimitExceeded,
                    "The folder leads to more than " + std::to_string(limits.maxEntries) + " files and folders");
    if (bytes > limits.maxBytes)
        throw Error(ErrorKind::LimitExceeded, "The folder's files add up to more than " + formatBytes(static_cast<std::int64_t>(limits.maxBytes)));
}

} // namespace

std::vector<FolderEntry> loadFolderContents(const fs::path& folder)
{
    std::vector<FolderEntry> entries;
    listFolder(folder, [&](const fs::directory_entry& entry) {
        EntryKind kind = EntryKind::Other;
        try {
            kind = kindOf(entry);
        } catch (const Error&) {
            // Listed for what it is not known to be.
        }
        std::int64_t size = 0;
        if (kind == EntryKind::File) {
            std::error_code code;
            const std::uintmax_t length = fs::file_size(entry.path(), code);
            size = code ? 0 : static_cast<std::int64_t>(length);
        }
        entries.push_back({entry.path(), kind, size});
    });
    return entries;
}

tools::FileIcon getIconForEntity(const FolderEntry& entry)
{
    using tools::FileIcon;
    if (entry.kind == EntryKind::Folder)
        return FileIcon::Folder;
    if (entry.kind != EntryKind::File)
        return FileIcon::Generic;
    static const std::map<std::string, FileIcon> kIcons = {
        {".png", FileIcon::Picture}, {".jpg", FileIcon::Picture},  {".jpeg", FileIcon::Picture},  {".gif", FileIcon::Picture},
        {".pdf", FileIcon::Pdf},     {".txt", FileIcon::Text},     {".mp4", FileIcon::Film},      {".avi", FileIcon::Film},
        {".mov", FileIcon::Film},    {".mp3", FileIcon::Audio},    {".wav", FileIcon::Audio},     {".doc", FileIcon::Document},
        {".docx", FileIcon::Document}, {".xlsx", FileIcon::Table}, {".xls", FileIcon::Table},     {".csv", FileIcon::Table},
    };
    const auto found = kIcons.find(lowerExtension(entry.path));
    return found == kIcons.end() ? FileIcon::Generic : found->second;
}

PickedFolder pickFolder(const fs::path& folder, const ProgressSink& stop)
{
    PickedFolder picked;
    try {
        picked.contents = loadFolderContents(folder);
    } catch (const Error& error) {
        picked.listFailure = error.what();
    }
    try {
        picked.totalSize = calculateFolderSize(folder, stop);
    } catch (const Error& error) {
        if (error.kind() == ErrorKind::Cancelled)
            throw;
        picked.sizeFailure = error.what();
    }
    return picked;
}

std::int64_t calculateFolderSize(const fs::path& folder, const ProgressSink& stop)
{
    std::int64_t total = 0;
    Walk(stop, {.file = [&](const fs::path&, const std::string&, std::uint64_t size) { total += static_cast<std::int64_t>(size); }})
        .folder(folder, std::string());
    return total;
}

std::string folderBaseName(const fs::path& folder)
{
    fs::path path = folder;
    if (!path.has_filename())
        path = path.parent_path();
    return path.filename().string();
}

std::string outputFileName(const fs::path& folder, std::int64_t nowMilliseconds)
{
    return folderBaseName(folder) + "_compressed_" + std::to_string(nowMilliseconds) + ".zip";
}

tools::ToolOutcome compressFolder(const fs::path& folder, const tools::JobContext& context)
{
    return compressFolder(folder, context, {});
}

tools::ToolOutcome compressFolder(const fs::path& folder, const tools::JobContext& context, const PackOptions& options)
{
    ProgressSink& progress = *context.progress;
    const fs::path output = context.temporaryFolder / outputFileName(folder, context.nowMilliseconds);
    requireFittingName(output.filename().string());

    // The walk first, so that progress knows its total.
    std::vector<Step> steps;
    std::size_t folders = 0;
    std::vector<std::size_t> open;
    tools::ToolOutcome outcome;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    // Each file's note lives until the archive is written: its step, its slot and
    // its central record.
    MemoryBudget memory(context.memoryPerInput);
    MemoryBudget::Hold notes(&memory);
    Walk(progress, {.file = [&](const fs::path& file, const std::string& name, std::uint64_t size) {
                        bytes = size > UINT64_MAX - bytes ? UINT64_MAX : bytes + size;
                        checkFolderLimits(++entries, bytes, options.limits);
                        notes.add(sizeof(Step) + sizeof(Slot) + sizeof(zip::CentralRecord) + file.native().size() + 2 * name.size(),
                                  "The folder's list of files");
                        steps.push_back({file, name, size, std::nullopt, open.back()});
                        outcome.originalSize += static_cast<std::int64_t>(size);
                    },
                    .enter = [&] {
                        checkFolderLimits(++entries, bytes, options.limits);
                        open.push_back(folders++);
                    },
                    .leave = [&] { open.pop_back(); },
                    .failed = [&](const std::string& description) {
                        steps.push_back({{}, {}, 0, description, open.back()});
                    }})
        .folder(folder, folderBaseName(folder));

    const auto files = static_cast<std::size_t>(std::count_if(steps.begin(), steps.end(), [](const Step& step) { return !step.failure; }));
    progress.report(0, static_cast<std::int64_t>(files));
    zip::StreamingZipWriter::Options writing{.level = 9, .stop = &progress};
    zip::StreamingZipWriter writer(output, writing);
    std::vector<std::unique_ptr<zip::StreamingZipWriter::Compressor>> compressors(parallelThreads(steps.size(), options.threads));
    std::vector<Slot> slots(steps.size());
    std::size_t done = 0;
    FolderFailures failures;
    runOrderedPipeline(
        steps.size(), {.threads = options.threads, .stop = &progress},
        // Files beyond the whole-file limit are streamed by the writing thread.
        [&](std::size_t i) { return steps[i].size <= writing.wholeFileLimit ? steps[i].size : 0; },
        [&](std::size_t i, unsigned worker) {
            const Step& step = steps[i];
            if (step.failure)
                return;
            try {
                if (!compressors[worker])
                    compressors[worker] = std::make_unique<zip::StreamingZipWriter::Compressor>(writing.level);
                slots[i].prepared = zip::StreamingZipWriter::prepareFile(step.file, step.name, writing, compressors[worker]->compressor);
            } catch (const Error& error) {
                if (error.kind() == ErrorKind::Cancelled)
                    throw;
                slots[i].failure = error.what();
            } catch (const std::exception& error) {
                slots[i].failure = describe(error);
            }
        },
        [&](std::size_t i) {
            const Step& step = steps[i];
            Slot slot = std::move(slots[i]);
            try {
                if (step.failure)
                    throw Error(ErrorKind::Io, *step.failure);
                if (slot.failure)
                    throw Error(ErrorKind::Io, *slot.failure);
                if (slot.prepared)
                    writer.addPrepared(std::move(*slot.prepared));
                else
                    writer.addFile(step.file, step.name);
                progress.report(static_cast<std::int64_t>(++done), static_cast<std::int64_t>(files));
            } catch (const Error& error) {
                if (error.kind() == ErrorKind::Cancelled)
                    throw;
                // Only this file is left out; its folder's other entries are still packed.
                failures.add(step.folder, error.what(), outcome);
            }
        });
    failures.finish(outcome);
    writer.close();
    outcome.resultFile = output;
    outcome.resultStamp = context.nowMilliseconds;
    outcome.resultSize = fileLength(output);
    outcome.savedPercent = compressionRatio(outcome.originalSize, outcome.resultSize);
    return outcome;
}

} // namespace compactra::foldertool
