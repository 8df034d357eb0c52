#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ZIP tool: an archive extracted, its pictures made smaller, and its files
// packed again into a flat archive at level 9.
namespace compactra::ziptool {

inline constexpr std::string_view kPickFailed = "Failed to pick ZIP: ";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kSaveFailed = "Failed to save file: ";
// An extraction that stopped early: the list lacks the rest of the archive.
inline constexpr std::string_view kIncompleteExtraction = "Could not extract every file: ";
inline constexpr std::string_view kExtractionLog = "Error extracting ZIP: ";

// "photos.zip" gives "extracted_photos".
std::string extractionFolderName(const std::filesystem::path& picked);
// "recompressed_" + milliseconds + ".zip".
std::string outputFileName(std::int64_t nowMilliseconds);
// "Zestpak_" + the offered file's name: the new archive's, or the picked one's.
std::string downloadFileName(const tools::ToolOutcome& outcome);

struct Extraction {
    std::vector<std::filesystem::path> files; // written, in the archive's order
    // What stopped the extraction after the archive was opened; the files then lack
    // the rest of the archive.
    std::optional<Error> failure;
};

// By the lower-case extension: pictures (".png", ".jpg", ".jpeg"), PDF, text
// (".txt"), film (".mp4"), audio (".mp3"); anything else, ".gif" included, generic.
tools::FileIcon getIconForFile(const std::filesystem::path& file);

// The pick's extraction into the temporary folder's extraction folder, deleted and
// made again first. A file that does not open as an archive gives an empty list and
// no failure; either way the reason is written to the log. An archive whose files
// claim more than zip::extractionBudget() allows for its size stops before anything
// is written, and the extraction stops too once that much has been written.
// Progress counts entries.
Extraction extractZip(const std::filesystem::path& picked, const tools::JobContext& context);

// The entries' names in the flat archive, in order: each file's base name, and for
// a name already taken the next free one of "name (2).ext", "name (3).ext", ...
std::vector<std::string> flatEntryNames(const std::vector<std::filesystem::path>& files);

// What an extraction that stopped early leaves the compress step: an archive too
// large to unpack (LimitExceeded) fails the run with `failure`; any other stop
// (damage, encryption, a file that could not be written) keeps the picked archive
// as the result, with an "Error" notice of kIncompleteExtraction's prefix and the
// failure, so that an archive lacking files is never offered in its place.
void settleIncompleteExtraction(const Error& failure, const std::filesystem::path& picked, tools::ToolOutcome& outcome);

// The compress step on the pick's extraction. After an incomplete extraction,
// settleIncompleteExtraction() decides. Nothing is offered for an empty list.
// Otherwise the pictures are shrunk, the files packed as "recompressed_<ms>.zip" in
// the temporary folder, and the new archive offered only when it is smaller than
// the picked one; else the picked archive stands. Progress counts pictures and then
// entries written. With JobContext::sizeTarget: the picked archive when it fits
// already, else the best-looking flat archive that fits, its pictures moved down the
// quality ladder (tools::writeArchiveToFit), under the same name; Error when none
// fits, when the extraction stopped early or found no files, with nothing written.
tools::ToolOutcome compressExtracted(const std::filesystem::path& picked, const Extraction& extraction,
                                     const tools::JobContext& context);

// The pick and the compress step at once, as the window runs them one after the other.
tools::ToolOutcome compressZip(const std::filesystem::path& picked, const tools::JobContext& context);

} // namespace compactra::ziptool
