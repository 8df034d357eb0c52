#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

struct CompressResult {
    std::filesystem::path resultFile; // a new JPEG, or the picked file when nothing smaller came out
    std::int64_t originalSize = 0;
    std::int64_t compressedSize = 0;
    double savedPercent = 0;
};

struct CompressEnvironment {
    std::filesystem::path temporaryFolder;
    std::function<std::int64_t()> nowMilliseconds;
    std::function<void(const std::string&)> log;
};

// Decodes the picked file, shrinks it by its size class and writes a JPEG into the
// temporary folder ("compressed_<ms>.jpg"), kept only when strictly smaller; above
// 1 MiB a second try at 1280 pixels wide and quality 40 ("compressed_retry_<ms>.jpg").
// A picture that does not decode, or never gets smaller, gives the picked file back.
// Throws Error only when the file's length or the result's cannot be read.
CompressResult compressImage(const std::filesystem::path& picked, const CompressEnvironment& environment);

// "compressed_image_<ms>.jpg", whatever the result's own format.
std::string downloadFileName(std::int64_t milliseconds);

// Copies `result` into `folder` under downloadFileName(milliseconds) and returns the
// copy's path; nothing when the result no longer exists.
std::optional<std::filesystem::path> download(const std::filesystem::path& result, const std::filesystem::path& folder,
                                              std::int64_t milliseconds);

} // namespace compactra::imagetool
