#include "tools/OfficePictures.h"

#include "common/AsciiCase.h"
#include "common/Error.h"
#include "common/ParallelFor.h"
#include "image/TargetSize.h"
#include "tools/PictureShrink.h"

#include <algorithm>
#include <optional>
#include <string>

namespace compactra::office {

using namespace compactra::image;

namespace {

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Encoded by the entry's name, not by what the bytes turned out to be.
tools::PictureFormat formatByName(std::string_view entryName)
{
    const std::string name = asciiLower(entryName);
    return endsWith(name, ".jpg") || endsWith(name, ".jpeg") ? tools::PictureFormat::Jpeg : tools::PictureFormat::Png;
}

// The bytes a picture entry should hold from now on; nothing keeps the entry as it is.
std::optional<std::vector<std::byte>> rewrittenBytes(const zip::ZipEntry& entry, tools::PictureFormat format,
                                                     const WidthProfile& profile, MemoryBudget* memory)
{
    const std::span<const std::byte> original = entry.uncompressedBytes();
    std::optional<std::vector<std::byte>> encoded = tools::shrinkPicture(
        original, {.targetWidth = [&profile](int width) { return profileTargetWidth(width, profile); },
                   .format = format,
                   .jpegQuality = profile.jpegQuality,
                   .memory = memory});
    if (!encoded)
        return std::nullopt; // carried over
    if (encoded->size() < original.size())
        return encoded;
    return std::vector<std::byte>(original.begin(), original.end());
}

} // namespace

int profileTargetWidth(int width, const WidthProfile& profile)
{
    if (width > profile.maxWidth)
        return profile.maxWidth;
    return std::max(1, roundToPixels(width * profile.scale));
}

bool isPictureEntry(std::string_view name, std::string_view mediaPrefix)
{
    const std::string lower = asciiLower(name);
    return lower.starts_with(asciiLower(mediaPrefix))
        && (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg") || endsWith(lower, ".png"));
}

std::vector<tools::ArchiveToFit::Picture> pictureEntries(const std::vector<zip::ZipEntry>& entries, std::string_view mediaPrefix)
{
    std::vector<tools::ArchiveToFit::Picture> pictures;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isFolder() && isPictureEntry(entries[i].name(), mediaPrefix))
            pictures.push_back({i, formatByName(entries[i].name())});
    return pictures;
}

zip::ZipArchive rewritePictures(const zip::ZipArchive& input, const PictureRewrite& rewrite)
{
    const std::vector<zip::ZipEntry>& entries = input.entries();
    const std::vector<tools::ArchiveToFit::Picture> pictures = pictureEntries(entries, rewrite.mediaPrefix);

    // Pictures are decoded and encoded on every core; each lands in its own slot,
    // so the archive below is the same whatever the order they finish in.
    std::vector<std::optional<std::vector<std::byte>>> results(pictures.size());
    parallelFor(pictures.size(),
                {.threads = rewrite.threads,
                 .stop = rewrite.stop,
                 .onDone = [&](std::size_t done) {
                     if (rewrite.progress)
                         rewrite.progress(done, pictures.size());
                 }},
                [&](std::size_t slot, unsigned) {
                    const zip::ZipEntry& entry = entries[pictures[slot].entry];
                    // Let go at once, so that the package's memory holds only the pictures
                    // being worked on; inflating again for another profile costs little
                    // beside decoding.
                    struct Release {
                        const zip::ZipEntry& entry;
                        ~Release() { entry.releaseData(); }
                    } release{entry};
                    results[slot] = rewrittenBytes(entry, pictures[slot].format, rewrite.profile, rewrite.memory);
                });

    zip::ZipArchive output;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (slot < pictures.size() && pictures[slot].entry == i) {
            std::optional<std::vector<std::byte>>& bytes = results[slot++];
            output.add(bytes ? zip::ZipEntry::made(entries[i].name(), std::move(*bytes), rewrite.now) : entries[i]);
        } else {
            output.add(entries[i]);
        }
    }
    return output;
}

} // namespace compactra::office
