#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The Folder tool: a folder tree packed into one ZIP archive whose entries begin
// with the folder's own name.
namespace compactra::foldertool {

inline constexpr std::string_view kPickFailed = "Failed to pick folder: ";
inline constexpr std::string_view kListFailed = "Failed to load folder contents: ";
inline constexpr std::string_view kSizeFailed = "Failed to calculate size: ";
inline constexpr std::string_view kNoFolder = "Please select a folder first";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kAddFailed = "Failed to add directory to zip: ";
inline constexpr std::string_view kSaveFailed = "Failed to save folder: ";

enum class EntryKind { File, Folder, Other };

struct FolderEntry {
    std::filesystem::path path;
    EntryKind kind = EntryKind::Other; // links count as what they lead to; a broken one is Other
    std::int64_t size = 0;             // a file's length; 0 when it cannot be read
};

// The folder's own level, in the order the system lists it, files measured.
std::vector<FolderEntry> loadFolderContents(const std::filesystem::path& folder);

// A folder gets the folder icon, anything but a file or folder the generic one, and
// a file an icon by its lower-case extension.
tools::FileIcon getIconForEntity(const FolderEntry& entry);

// What a pick finds: the listing and the total, each or its failure; a failed
// listing does not keep the totalling from running.
struct PickedFolder {
    std::vector<FolderEntry> contents;
    std::optional<std::string> listFailure;
    std::optional<std::int64_t> totalSize;
    std::optional<std::string> sizeFailure;
};
PickedFolder pickFolder(const std::filesystem::path& folder, const ProgressSink& stop = ProgressSink::none());

// The lengths of every file below the folder, links followed but no folder entered
// twice, as the compress step walks it; throws Error when a folder cannot be listed.
std::int64_t calculateFolderSize(const std::filesystem::path& folder, const ProgressSink& stop = ProgressSink::none());

// The folder's name, as its entries begin: "Photos" for "/home/me/Photos/".
std::string folderBaseName(const std::filesystem::path& folder);
// The folder's name + "_compressed_" + milliseconds + ".zip".
std::string outputFileName(const std::filesystem::path& folder, std::int64_t nowMilliseconds);

// What packing one folder may take on before it fails with LimitExceeded. Links can
// make a small tree reach far more than it holds (one big file linked from many
// places is read each time), so the walk counts what it meets, not what is stored.
struct FolderLimits {
    // Files and folders met. A large source tree holds a few hundred thousand; the
    // walk keeps a note of each file until the archive is written, and at this
    // count those notes stay well within the input's memory budget.
    std::uint64_t maxEntries = std::uint64_t{1} << 20;
    // Bytes of the files met, all read and compressed into the temporary folder.
    std::uint64_t maxBytes = std::uint64_t{256} << 30;
};

struct PackOptions {
    unsigned threads = 0; // 0: one per core; the archive does not depend on it
    FolderLimits limits;
};

// The compress step: every file below the folder, depth-first in listing order,
// as "<folder name>/<relative path>", DEFLATE level 9 (level 1 for data that does not
// compress, see zip::levelWorthSpending), with its modification time and mode bits;
// no folder entries. What cannot be read is left out alone (a file, or a folder from
// where its listing failed), and each folder that lost something adds one "Error"
// notice naming its first failure; the archive is still finished and offered
// whatever its size, marked incomplete. originalSize is the total of the
// files found. Progress counts files, once they are all found.
// Throws Error(LimitExceeded) when the walk meets more than options.limits allow or
// its list of files outgrows context.memoryPerInput, before anything is written.
tools::ToolOutcome compressFolder(const std::filesystem::path& folder, const tools::JobContext& context,
                                  const PackOptions& options);
tools::ToolOutcome compressFolder(const std::filesystem::path& folder, const tools::JobContext& context);

} // namespace compactra::foldertool
