#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The Word and PowerPoint tools: an Office package written again with its pictures
// made smaller.
namespace compactra::office {

// Banner texts; the description follows each prefix.
inline constexpr std::string_view kPickFailed = "Failed to pick file: ";
inline constexpr std::string_view kNoDocx = "Please select a DOCX file first";
inline constexpr std::string_view kNoPptx = "Please select a PPTX file first";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kSaveFailed = "Failed to save file: ";
inline constexpr std::string_view kNoReduction = "No meaningful reduction found. PPTX is likely already optimized.";

using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// "report.docx" at 1718000000000 gives "report_compressed_1718000000000.docx".
std::string outputFileName(const std::filesystem::path& picked, std::int64_t milliseconds, std::string_view extension);

// "Zestpak_" + the picked file's name.
std::string downloadFileName(const std::filesystem::path& picked);

struct DocxResult {
    std::filesystem::path output;
    std::int64_t size = 0;
};

// The Word package with its pictures under word/media/ rewritten by the balanced
// profile, written into the temporary folder whatever its size.
DocxResult compressDocx(const std::filesystem::path& picked, const std::filesystem::path& temporaryFolder,
                        std::int64_t milliseconds, const Progress& progress = {});

enum class Candidate { ZipOnly, Balanced, Aggressive };
std::string_view candidateName(Candidate candidate); // "zip-only", "balanced", "aggressive"

// The shortest; ties go to zip-only before balanced, and balanced before aggressive.
Candidate chooseCandidate(std::size_t zipOnly, std::size_t balanced, std::size_t aggressive);

struct PptxResult {
    Candidate mode = Candidate::ZipOnly;
    // Nothing when no candidate was shorter than the picked file: nothing was written.
    std::optional<std::filesystem::path> output;
    std::int64_t size = 0;
};

// Three candidates from the same package (re-packed, balanced, aggressive); the
// shortest is written into the temporary folder when it is shorter than `originalSize`.
PptxResult compressPptx(const std::filesystem::path& picked, std::int64_t originalSize,
                        const std::filesystem::path& temporaryFolder, std::int64_t milliseconds,
                        const Progress& progress = {});

// "Compressed with balanced mode (37.5% saved)".
std::string successMessage(Candidate mode, std::int64_t originalSize, std::int64_t resultSize);

// Copies `result` into `folder` as downloadFileName(picked), replacing a file of
// that name; returns the copy's path.
std::filesystem::path download(const std::filesystem::path& result, const std::filesystem::path& picked,
                               const std::filesystem::path& folder);

} // namespace compactra::office
