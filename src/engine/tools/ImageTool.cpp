#include "tools/ImageTool.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "image/JpegEncoder.h"
#include "image/TargetSize.h"
#include "image/Transform.h"

namespace compactra::imagetool {

namespace fs = std::filesystem;
using namespace compactra::image;

namespace {

// Decodes, turns upright and resizes when the rule asks for a new size, and writes
// the first frame as a JPEG at `quality` to `output`; the length written.
std::int64_t encodeAttempt(const std::vector<std::byte>& bytes, const TargetRule& targetFor, int quality, const fs::path& output)
{
    // Only the first frame of an animation (or page of a TIFF) is encoded.
    PlannedDecode planned = decodeForResize(bytes, targetFor, {.maxFrames = 1});
    Image& image = planned.image;
    if (const auto target = targetFor(planned.fullUpright)) {
        applyExifOrientation(image);
        resize(image, *target, Sampler::Bilinear);
    }
    const std::vector<std::byte> jpeg = encodeJpeg(image, {.quality = quality});
    writeFileAtomically(output, jpeg);
    return static_cast<std::int64_t>(jpeg.size());
}

std::string timeStamped(const fs::path& folder, std::string_view prefix, std::int64_t milliseconds)
{
    // Joined with "/" on every platform, as the names are documented.
    return folder.string() + "/" + std::string(prefix) + std::to_string(milliseconds) + ".jpg";
}

} // namespace

CompressResult compressImage(const fs::path& picked, const CompressEnvironment& environment)
{
    CompressResult result;
    result.originalSize = fileLength(picked);
    const ImageSizeClass sizeClass = imageSizeClass(result.originalSize);

    std::optional<fs::path> smaller;
    const fs::path first = timeStamped(environment.temporaryFolder, "compressed_", environment.nowMilliseconds());
    try {
        const TargetRule sideLimit = [&](PixelSize upright) { return fitLongerSide(upright, sizeClass.sideLimit); };
        if (encodeAttempt(readWholeFile(picked), sideLimit, sizeClass.quality, first) < result.originalSize)
            smaller = first;
    } catch (const std::exception& error) { // whatever fails here only costs this attempt
        environment.log(std::string(kAttemptFailedLog) + error.what());
    }

    if (!smaller && imageRetryAllowed(result.originalSize)) {
        try {
            const fs::path second = timeStamped(environment.temporaryFolder, "compressed_retry_", environment.nowMilliseconds());
            // Exactly 1280 wide, whatever the size: a narrower picture is enlarged.
            const TargetRule retryWidth = [](PixelSize upright) { return std::optional(scaledToWidth(upright, kRetryWidth)); };
            if (encodeAttempt(readWholeFile(picked), retryWidth, kRetryQuality, second) < result.originalSize)
                smaller = second;
        } catch (const std::exception& error) {
            environment.log(std::string(kRetryFailedLog) + error.what());
        }
    }

    if (!smaller) {
        result.resultFile = picked;
        result.compressedSize = result.originalSize;
        return result;
    }
    result.resultFile = *smaller;
    result.compressedSize = fileLength(*smaller);
    result.savedPercent = compressionRatio(result.originalSize, result.compressedSize);
    return result;
}

std::string downloadFileName(std::int64_t milliseconds)
{
    return "compressed_image_" + std::to_string(milliseconds) + ".jpg";
}

std::optional<fs::path> download(const fs::path& result, const fs::path& folder, std::int64_t milliseconds)
{
    if (!fs::exists(result))
        return std::nullopt;
    const fs::path target = folder / downloadFileName(milliseconds);
    copyFileAtomically(result, target);
    return target;
}

} // namespace compactra::imagetool
