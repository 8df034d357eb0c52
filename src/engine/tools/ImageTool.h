#pragma once

#include "tools/Tool.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The Image tool: one picture re-encoded as a smaller baseline JPEG.
namespace compactra::imagetool {

// Banner texts of the tool's failures; the description follows each prefix.
inline constexpr std::string_view kPickFailed = "Failed to pick file: ";
inline constexpr std::string_view kNothingPicked = "Please select an image first";
inline constexpr std::string_view kCompressionFailed = "Compression failed: ";
inline constexpr std::string_view kDownloadsUnavailable = "Could not access Downloads folder";
inline constexpr std::string_view kSaveFailed = "Could not save image: ";

// Debug-log lines; the description follows each prefix.
inline constexpr std::string_view kAttemptFailedLog = "Image codec attempt failed: ";
inline constexpr std::string_view kRetryFailedLog = "Retry compression failed: ";
inline constexpr std::string_view kErrorDetailsLog = "Compression error details: ";

// The side limit and JPEG quality for a picked file of `bytes`; the size in MiB is
// compared strictly greater-than, top to bottom.
struct ImageSizeClass {
    int sideLimit;
    int quality;
    bool operator==(const ImageSizeClass&) const = default;
};
ImageSizeClass imageSizeClass(std::int64_t bytes);

// The second try, for files of more than 1 MiB: 1280 wide at quality 40.
inline constexpr int kRetryWidth = 1280;
inline constexpr int kRetryQuality = 40;
bool imageRetryAllowed(std::int64_t bytes);

// Decodes the picked file, shrinks it by its size class and writes a JPEG into the
// temporary folder ("compressed_<ms>.jpg"), kept only when strictly smaller; above
// 1 MiB a second try at 1280 pixels wide and quality 40 ("compressed_retry_<ms>.jpg").
// A picture that does not decode, or never gets smaller, keeps the picked file as
// the result. Throws Error only when the file's length or the result's cannot be
// read, or when the job is cancelled. With a size target: compressToSize.
tools::ToolOutcome compressImage(const std::filesystem::path& picked, const tools::JobContext& context);

// With JobContext::sizeTarget: the picked file when it fits already, else the
// best-looking step of the quality ladder whose JPEG fits ("compressed_<ms>.jpg"),
// found from one decode in at most kMaxTargetAttempts encodes. Throws Error
// (LimitExceeded) when no step fits, writing nothing, and when the picture does not
// decode.
tools::ToolOutcome compressToSize(const std::filesystem::path& picked, const tools::JobContext& context,
                                  const tools::SizeTarget& target);

// "compressed_image_<ms>.jpg", whatever the result's own format.
std::string downloadFileName(std::int64_t milliseconds);

} // namespace compactra::imagetool
