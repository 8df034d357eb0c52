#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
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

// "report.docx" at 1718000000000 gives "report_compressed_1718000000000.docx".
std::string outputFileName(const std::filesystem::path& picked, std::int64_t milliseconds, std::string_view extension);

// "Zestpak_" + the picked file's name.
std::string downloadFileName(const std::filesystem::path& picked);

// The Word package with its pictures under word/media/ rewritten by the balanced
// profile, written into the temporary folder and offered whatever its size.
// Progress counts pictures done. With JobContext::sizeTarget: the picked file when
// it fits already, else the best-looking package that fits, its pictures moved down
// the quality ladder (tools::writeArchiveToFit), under the same name; Error
// (LimitExceeded) when none fits, with nothing written.
tools::ToolOutcome compressDocx(const std::filesystem::path& picked, const tools::JobContext& context);

enum class Candidate { ZipOnly, Balanced, Aggressive };
std::string_view candidateName(Candidate candidate); // "zip-only", "balanced", "aggressive"

// The shortest; ties go to zip-only before balanced, and balanced before aggressive.
Candidate chooseCandidate(std::size_t zipOnly, std::size_t balanced, std::size_t aggressive);

// Three candidates from the same package (re-packed, balanced, aggressive); the
// shortest is written into the temporary folder and offered with a "Success" notice
// when it is shorter than the picked file. Otherwise nothing is written, the picked
// file itself is offered and an "Info" notice says so. Progress counts pictures done
// over both picture candidates. With JobContext::sizeTarget: as compressDocx(), no
// candidates, notices or mode.
tools::ToolOutcome compressPptx(const std::filesystem::path& picked, const tools::JobContext& context);

// "Compressed with balanced mode (37.5% saved)".
std::string successMessage(Candidate mode, std::int64_t originalSize, std::int64_t resultSize);

} // namespace compactra::office
