/*
 * Parses byte counts as people write them, holds one fixed ladder of picture settings, and bisects
 * that ladder for the best-looking setting whose result fits a target. searchTarget runs
 * searchLadder over qualityLadder and throws LimitExceeded with unreachableMessage when nothing
 * fits. encodeToFit wraps searchTarget and keeps the encoded bytes of the step it chooses. The
 * bisection is correct only because each step's result is no larger than the one before it.
 */
#include "tools/SizeTarget.h"

#include "common/Error.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace compactra::tools {

namespace {

// Pixels per inch follow the longer side across a Letter page's 11 inches, and meet
// the keep-text copy's own 150 ppi at its own quality 60.
constexpr std::array kLadder{
    QualityStep{85, 4096, 300}, QualityStep{80, 3200, 250}, QualityStep{75, 2560, 200}, QualityStep{70, 2048, 180},
    QualityStep{65, 1920, 165}, QualityStep{60, 1600, 150}, QualityStep{55, 1440, 130}, QualityStep{50, 1280, 116},
    QualityStep{45, 1152, 105}, QualityStep{40, 1024, 93},  QualityStep{35, 900, 82},   kQualityFloor,
    // Below the floor: only on request.
    QualityStep{25, 640, 58}, QualityStep{20, 512, 47}, QualityStep{15, 400, 36}, QualityStep{10, 320, 29},
};
// The count of steps up to and including the floor; the static_assert fails the build if the
// ladder changes and this no longer ends on kQualityFloor.
constexpr std::size_t kAboveFloor = 12;
static_assert(kLadder[kAboveFloor - 1] == kQualityFloor);

std::string lower(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

[[noreturn]] void refuse(std::string_view text)
{
    throw Error(ErrorKind::Unsupported, "'" + std::string(text)
                                            + "' is not a size: write a number of bytes, or one with K, KB, M, MB, G or GB "
                                              "(powers of 1000) or KiB, MiB or GiB (powers of 1024), such as 900K, 10MB or 1.5MiB");
}

} // namespace

std::int64_t parseByteSize(std::string_view text)
{
    std::size_t end = 0;
    // Only digits and dots make the number, so a sign or a leading space refuses the text. A
    // second dot, as in "1.2.3", makes from_chars stop early, and the rest check refuses it.
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    double number = 0;
    const auto [rest, failure] = std::from_chars(text.data(), text.data() + end, number, std::chars_format::fixed);
    if (end == 0 || failure != std::errc() || rest != text.data() + end)
        refuse(text);
    std::string_view unit = text.substr(end);
    // At most one space may sit before the unit: "2 GB" reads as unit "gb", but "2  GB" keeps a
    // space in the unit and is refused.
    if (unit.starts_with(' '))
        unit.remove_prefix(1);
    const std::string name = lower(unit);
    double scale = 0;
    if (name.empty() || name == "b")
        scale = 1;
    else if (name == "k" || name == "kb")
        scale = 1e3;
    else if (name == "m" || name == "mb")
        scale = 1e6;
    else if (name == "g" || name == "gb")
        scale = 1e9;
    else if (name == "kib")
        scale = 1024.0;
    else if (name == "mib")
        scale = 1024.0 * 1024;
    else if (name == "gib")
        scale = 1024.0 * 1024 * 1024;
    else
        refuse(text);
    // Part of a byte cannot be written: "1.5K" is 1500, "0.1KiB" 102.
    const double bytes = std::floor(number * scale);
    // This also refuses results under one byte, such as "0.5" (floor 0). "0.001K" is 1 and passes.
    // The 2^62 bound keeps the cast below in range.
    if (!(bytes >= 1) || bytes > 0x1p62)
        refuse(text);
    return static_cast<std::int64_t>(bytes);
}

std::span<const QualityStep> qualityLadder(bool allowLowQuality)
{
    return std::span(kLadder).first(allowLowQuality ? kLadder.size() : kAboveFloor);
}

TargetSearch searchLadder(std::size_t steps, std::int64_t maxBytes, const std::function<std::int64_t(std::size_t)>& sizeAt)
{
    TargetSearch search;
    // The count starts at INT64_MAX so the first measured size replaces it; with zero steps
    // nothing is tried and it stays there.
    search.smallest = INT64_MAX;
    // The first step that fits lies in [low, high); a step that fits ends the range
    // there, one that does not starts it after.
    std::size_t low = 0;
    std::size_t high = steps;
    while (low < high) {
        // For 16 steps where step 9 is the first that fits: 8 fails (low 9), 12 fits (high 12), 10
        // fits (high 10), 9 fits (high 9). That gives four attempts and step 9 is chosen.
        const std::size_t middle = low + (high - low) / 2;
        const std::int64_t size = sizeAt(middle);
        ++search.attempts;
        search.smallest = std::min(search.smallest, size);
        if (size <= maxBytes) {
            // Each fit lies before every earlier fit, so the last fit tried is the one kept.
            search.chosen = middle;
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return search;
}

TargetReport searchTarget(const SizeTarget& target, SizeLever lever, const std::function<std::int64_t(QualityStep step)>& attempt)
{
    const std::span<const QualityStep> ladder = qualityLadder(target.allowLowQuality);
    const TargetSearch search = searchLadder(ladder.size(), target.maxBytes, [&](std::size_t step) { return attempt(ladder[step]); });
    // When no step fits, bisection has ended on the last step, so ladder.back() is the setting
    // that gave the smallest result.
    if (!search.chosen)
        throw Error(ErrorKind::LimitExceeded, unreachableMessage(target, search.smallest, ladder.back(), lever));
    return {.maxBytes = target.maxBytes, .met = true, .chosen = ladder[*search.chosen], .attempts = search.attempts, .lever = lever};
}

FittingResult encodeToFit(const SizeTarget& target, const std::function<std::vector<std::byte>(QualityStep step)>& encode)
{
    FittingResult result;
    result.report = searchTarget(target, SizeLever::LongerSide, [&](QualityStep step) {
        std::vector<std::byte> bytes = encode(step);
        const auto length = static_cast<std::int64_t>(bytes.size());
        // Bisection moves to better-looking steps only: the last fit is the one chosen.
        if (length <= target.maxBytes)
            result.bytes = std::move(bytes);
        return length;
    });
    return result;
}

std::string unreachableMessage(const SizeTarget& target, std::int64_t smallest, QualityStep last, SizeLever lever)
{
    // The lever picks which side of the last step the message names.
    const std::string size = lever == SizeLever::PixelsPerInch ? std::to_string(last.pixelsPerInch) + " pixels per inch"
                                                               : std::to_string(last.longerSide) + " px on the longer side";
    std::string message = "Cannot fit under " + std::to_string(target.maxBytes) + " bytes: the smallest result, at JPEG quality "
        + std::to_string(last.jpegQuality) + " and " + size + ", is " + std::to_string(smallest) + " bytes; nothing was written";
    if (!target.allowLowQuality)
        message += " (lower quality only when allowed: --allow-low-quality)";
    return message;
}

} // namespace compactra::tools
