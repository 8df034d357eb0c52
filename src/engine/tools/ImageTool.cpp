#include "tools/ImageTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "image/JpegEncoder.h"
#include "image/TargetSize.h"
#include "image/Transform.h"
#include "tools/PictureShrink.h"
#include "tools/ReadBack.h"

#include <algorithm>
#include <functional>

namespace compactra::imagetool {

namespace fs = std::filesystem;
using namespace compactra::image;

namespace {

// Decodes, turns upright and resizes when the rule asks for a new size, and encodes
// the first frame as a JPEG at `quality`.
std::vector<std::byte> encodeAttempt(const std::vector<std::byte>& bytes, const TargetRule& targetFor, int quality,
                                     std::uint64_t memoryLimit)
{
    // Only the first frame of an animation (or page of a TIFF) is encoded.
    MemoryBudget memory(memoryLimit);
    MemoryBudget::Hold held(&memory);
    PlannedDecode planned = decodeForResize(bytes, targetFor, {.maxFrames = 1, .memory = &held});
    Image& image = planned.image;
    if (const auto target = targetFor(planned.fullUpright)) {
        applyExifOrientation(image);
        resize(image, *target, Sampler::Bilinear);
    }
    return encodeJpeg(image, {.quality = quality});
}

// The attempt's JPEG, or nothing when the picture could not be made (logged). A
// failure to write it is no codec matter and fails the job: a full or missing
// temporary folder must not pass for "nothing smaller came out".
struct WrittenJpeg {
    std::int64_t length;
    std::uint32_t crc;
};

std::optional<WrittenJpeg> writeAttempt(const std::function<std::vector<std::byte>()>& attempt, const fs::path& output,
                                         std::string_view failureLog, const tools::JobContext& context)
{
    std::vector<std::byte> jpeg;
    try {
        jpeg = attempt();
    } catch (const std::exception& error) { // whatever fails here only costs this attempt
        context.log(std::string(failureLog) + error.what());
        return std::nullopt;
    }
    writeFileAtomically(output, jpeg);
    return WrittenJpeg{static_cast<std::int64_t>(jpeg.size()), tools::crc32Of(jpeg)};
}

fs::path timeStamped(const fs::path& folder, std::string_view prefix, std::int64_t milliseconds)
{
    // Joined with "/" on every platform, as the names are documented.
    return folder.string() + "/" + std::string(prefix) + std::to_string(milliseconds) + ".jpg";
}

} // namespace

ImageSizeClass imageSizeClass(std::int64_t bytes)
{
    const double mebibytes = static_cast<double>(bytes) / 1'048'576;
    if (mebibytes > 12)
        return {1280, 50};
    if (mebibytes > 6)
        return {1600, 60};
    if (mebibytes > 3)
        return {1920, 70};
    return {1920, 85};
}

bool imageRetryAllowed(std::int64_t bytes)
{
    return static_cast<double>(bytes) / 1'048'576 > 1;
}

tools::ToolOutcome compressImage(const fs::path& picked, const tools::JobContext& context)
{
    if (context.sizeTarget)
        return compressToSize(picked, context, *context.sizeTarget);
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    const ImageSizeClass sizeClass = imageSizeClass(outcome.originalSize);

    const fs::path first = timeStamped(context.temporaryFolder, "compressed_", context.nowMilliseconds);
    const fs::path second = timeStamped(context.temporaryFolder, "compressed_retry_", context.nowMilliseconds);
    // A job that was asked to stop leaves nothing behind.
    const auto stopWhenCancelled = [&] {
        if (!context.progress->cancelled())
            return;
        std::error_code ignored;
        fs::remove(first, ignored);
        fs::remove(second, ignored);
        context.progress->throwIfCancelled();
    };

    std::optional<fs::path> smaller;
    std::uint32_t smallerCrc = 0;
    const TargetRule sideLimit = [&](PixelSize upright) { return fitLongerSide(upright, sizeClass.sideLimit); };
    const auto firstLength = writeAttempt([&] { return encodeAttempt(readWholeFile(picked), sideLimit, sizeClass.quality, context.memoryPerInput); },
                                          first, kAttemptFailedLog, context);
    if (firstLength && firstLength->length < outcome.originalSize) {
        smaller = first;
        smallerCrc = firstLength->crc;
    }

    stopWhenCancelled();
    if (!smaller && imageRetryAllowed(outcome.originalSize)) {
        // Exactly 1280 wide, whatever the size: a narrower picture is enlarged.
        const TargetRule retryWidth = [](PixelSize upright) { return std::optional(scaledToWidth(upright, kRetryWidth)); };
        const auto secondLength = writeAttempt([&] { return encodeAttempt(readWholeFile(picked), retryWidth, kRetryQuality, context.memoryPerInput); },
                                               second, kRetryFailedLog, context);
        if (secondLength && secondLength->length < outcome.originalSize) {
            smaller = second;
            smallerCrc = secondLength->crc;
        }
    }

    stopWhenCancelled();
    if (!smaller) {
        outcome.keptOriginal = true;
        outcome.resultFile = picked;
        outcome.resultSize = outcome.originalSize;
        return outcome;
    }
    outcome.resultFile = *smaller;
    outcome.resultSize = fileLength(*smaller);
    outcome.resultCrc = smallerCrc;
    outcome.savedPercent = savedShare(outcome.originalSize, outcome.resultSize);
    return outcome;
}

tools::ToolOutcome compressToSize(const fs::path& picked, const tools::JobContext& context, const tools::SizeTarget& target)
{
    tools::ToolOutcome outcome;
    outcome.originalSize = fileLength(picked);
    if (std::optional<tools::ToolOutcome> kept = tools::keptUnderTarget(picked, outcome.originalSize, target))
        return *kept;
    // Decoded once, upright and no larger than the first step keeps; every attempt
    // resizes and encodes from these pixels.
    MemoryBudget memory(context.memoryPerInput);
    MemoryBudget::Hold held(&memory);
    const int largest = tools::qualityLadder(target.allowLowQuality).front().longerSide;
    Image picture;
    try {
        picture = tools::decodeWithin(readWholeFile(picked), largest, {.maxFrames = 1, .memory = &held});
    } catch (const BudgetExceeded&) {
        throw;
    } catch (const Error& error) {
        throw Error(error.kind(), std::string("the picture cannot be decoded: ") + error.what());
    }

    tools::FittingResult fitting = tools::encodeToFit(target, [&](tools::QualityStep step) {
        context.progress->throwIfCancelled();
        if (tools::exceeds(picture, step.longerSide)) {
            Image smaller = picture;
            tools::fitWithin(smaller, step.longerSide);
            return encodeJpeg(smaller, {.quality = step.jpegQuality});
        }
        return encodeJpeg(picture, {.quality = step.jpegQuality});
    });

    const fs::path output = timeStamped(context.temporaryFolder, "compressed_", context.nowMilliseconds);
    writeFileAtomically(output, fitting.bytes);
    outcome.resultFile = output;
    outcome.resultSize = static_cast<std::int64_t>(fitting.bytes.size());
    outcome.resultCrc = tools::crc32Of(fitting.bytes);
    outcome.savedPercent = savedShare(outcome.originalSize, outcome.resultSize);
    outcome.target = fitting.report;
    return outcome;
}

std::string downloadFileName(std::int64_t milliseconds)
{
    return "compressed_image_" + std::to_string(milliseconds) + ".jpg";
}

} // namespace compactra::imagetool
