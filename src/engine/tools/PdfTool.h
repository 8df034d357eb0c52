#pragma once

#include "pdf/RenderWorkers.h"
#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The PDF tool: every page rendered to a JPEG picture, and a new PDF of those
// pictures kept when it is smaller than the picked file.
namespace compactra::pdftool {

// Banner texts of the tool's failures; the description follows each prefix.
inline constexpr std::string_view kPickFailed = "Failed to pick PDF: ";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kDownloadsUnavailable = "Could not access Downloads folder";
inline constexpr std::string_view kSaveFailed = "Could not save file: ";

// The outcome's mode when the job kept the text and shrank only the pictures.
inline constexpr std::string_view kKeepTextMode = "keep-text";

// Debug-log line of a failed compression; the description follows.
inline constexpr std::string_view kCompressionErrorLog = "Compression Error: ";

// The JPEG quality of every page for a picked file of `bytes`; the size in MiB is
// compared strictly greater-than, top to bottom: 25 above 10, 45 above 5, 65 above 2,
// else 80.
int pageQuality(std::int64_t bytes);

// Whether the new PDF replaces the picked file: only when strictly smaller, so that a
// copy of the same size never stands in for the original.
bool keepsCopy(std::int64_t copyBytes, std::int64_t pickedBytes);

// Renders the picked file's pages in worker processes, each limited to the input's
// memory budget, and writes the new PDF into
// the temporary folder ("compressed_<ms>.pdf") only when it is strictly smaller;
// otherwise the picked file is the result. Progress is pages done. Throws Error
// when the document cannot be opened (damaged, truncated, not a PDF, protected by
// a password), when a page fails, when no page renders at all, or when a file
// cannot be read or written; nothing is left under the output's name then.
// With the context's keepText, pages are not rendered: the document is copied
// with its pictures shrunk to what the pages show (pdf::rewriteKeepingText), and
// the outcome's mode is kKeepTextMode; the same rules for keeping the copy hold.
// With keepText and a size target: the picked file when it fits already, else the
// best-looking copy that fits, its pictures' pixels per inch and JPEG quality moved
// down the quality ladder (pdf::KeepTextCopier); Error(LimitExceeded) when none
// fits, with nothing written.
tools::ToolOutcome compressPdf(const std::filesystem::path& picked, const tools::JobContext& context);
tools::ToolOutcome compressPdf(const std::filesystem::path& picked, const tools::JobContext& context,
                               const pdf::RenderWorkerOptions& workers);

// With JobContext::sizeTarget and without keepText (compressPdf hands over to it): the picked file when
// it fits already; else its pages rendered once and re-encoded at the steps of the
// quality ladder (JPEG quality and the page picture's longer side; the pages keep
// their size in points) until the best-looking PDF that fits is found, in at most
// kMaxTargetAttempts writes ("compressed_<ms>.pdf"). Throws Error(LimitExceeded)
// when no step fits, writing nothing.
tools::ToolOutcome compressPdfToSize(const std::filesystem::path& picked, const tools::JobContext& context,
                                     const pdf::RenderWorkerOptions& workers, const tools::SizeTarget& target);

// "Compressed_PDF_<ms>.pdf".
std::string downloadFileName(std::int64_t milliseconds);

} // namespace compactra::pdftool
