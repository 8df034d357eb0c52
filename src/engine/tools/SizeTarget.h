#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A size the result must fit under ("make this smaller than 10 MB"), and the search
// through a tool's own levers for the best-looking result that fits.
namespace compactra::tools {

// A byte count as people write it: "123456", "900K", "10MB", "1.5MiB", "2 GB". K, M
// and G (with or without B) count in powers of 1000, as mail and upload limits are
// stated; KiB, MiB and GiB in powers of 1024. Letters in any case. Throws
// Error(Unsupported) for anything else, for zero and for more than 2^62 bytes.
std::int64_t parseByteSize(std::string_view text);

struct SizeTarget {
    std::int64_t maxBytes = 0;
    // Go below the quality floor when the floor's result does not fit.
    bool allowLowQuality = false;
};

// One setting of the picture levers: the JPEG quality, and the longest side a picture
// keeps or, where pictures sit on pages that keep their text, the pixels per inch of
// page they keep (a smaller picture keeps its own size).
struct QualityStep {
    int jpegQuality;
    int longerSide;
    int pixelsPerInch;
    bool operator==(const QualityStep&) const = default;
};

// The lowest setting used unless the user asks for less: below it text in scans and
// faces in photos stop being readable. 72 pixels per inch is 800 px across the
// longer side of a Letter page.
inline constexpr QualityStep kQualityFloor{.jpegQuality = 30, .longerSide = 800, .pixelsPerInch = 72};

// Which size lever a job moves with the quality: the longer side of its pictures, or
// their pixels per inch of page.
enum class SizeLever { LongerSide, PixelsPerInch };

// The settings tried, best-looking first, quality and size falling together so that
// each step's result is no larger than the one before; ends at kQualityFloor unless
// `allowLowQuality`.
std::span<const QualityStep> qualityLadder(bool allowLowQuality);

// Each search tries at most this many steps: bisection over the longer ladder.
inline constexpr int kMaxTargetAttempts = 5;

struct TargetSearch {
    std::optional<std::size_t> chosen; // the first step whose result fits, when one was found
    std::int64_t smallest = 0;         // the smallest result seen
    int attempts = 0;
};

// The first of `steps` (sizes falling along them) whose result, `sizeAt(step)`,
// is at most `maxBytes`, found by bisection: at most ceil(log2(steps + 1)) calls.
// When none fits, the last step has been tried and `smallest` is the least seen.
TargetSearch searchLadder(std::size_t steps, std::int64_t maxBytes, const std::function<std::int64_t(std::size_t step)>& sizeAt);

// What a job with a target tells about it.
struct TargetReport {
    std::int64_t maxBytes = 0;
    bool met = false;
    std::optional<QualityStep> chosen; // nothing when the picked file already fitted
    int attempts = 0;
    SizeLever lever = SizeLever::LongerSide; // the side of `chosen` the job used
};

// The report of the best-looking step of qualityLadder(target.allowLowQuality) whose
// result, made and measured by `attempt(step)`, is at most target.maxBytes, found by
// searchLadder. The caller keeps what the attempts make: the last one that fitted is
// the one chosen. Throws Error(LimitExceeded) with unreachableMessage() when none fits.
TargetReport searchTarget(const SizeTarget& target, SizeLever lever, const std::function<std::int64_t(QualityStep step)>& attempt);

// The bytes of the best-looking step of qualityLadder(target.allowLowQuality) that
// `encode(step)` makes fit under the target, by searchLadder, with the report of
// the search. Throws Error(LimitExceeded) with unreachableMessage() when none fits.
struct FittingResult {
    std::vector<std::byte> bytes;
    TargetReport report;
};
FittingResult encodeToFit(const SizeTarget& target, const std::function<std::vector<std::byte>(QualityStep step)>& encode);

// Why the job failed: the target, the smallest result and the setting that gave it,
// with a hint at --allow-low-quality when the floor stopped the search.
std::string unreachableMessage(const SizeTarget& target, std::int64_t smallest, QualityStep last,
                               SizeLever lever = SizeLever::LongerSide);

} // namespace compactra::tools
