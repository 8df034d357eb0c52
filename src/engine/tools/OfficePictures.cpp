#include "tools/OfficePictures.h"

#include "common/Error.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "image/Transform.h"
#include "zip/ZipFormat.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace compactra::office {

using namespace compactra::image;

namespace {

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The bytes a picture entry should hold from now on; nothing keeps the entry as it is.
std::optional<std::vector<std::byte>> rewrittenBytes(const zip::ZipEntry& entry, const WidthProfile& profile)
{
    const std::span<const std::byte> original = entry.uncompressedBytes();
    const TargetRule byProfile = [&profile](PixelSize upright) {
        return std::optional(scaledToWidth(upright, profileTargetWidth(upright.width, profile)));
    };
    PlannedDecode planned;
    try {
        planned = decodeForResize(original, byProfile);
    } catch (const Error&) {
        return std::nullopt; // no format matched, or nothing decodable: carried over
    }
    Image& picture = planned.image;
    const PixelSize target = *byProfile(planned.fullUpright);
    if (target.height < 1)
        return std::nullopt; // a sliver that would shrink to no rows
    applyExifOrientation(picture);
    resize(picture, target, Sampler::NearestNeighbour);

    // Encoded by the entry's name, not by what the bytes turned out to be.
    const std::string name = lowerCase(entry.name());
    std::vector<std::byte> encoded = endsWith(name, ".jpg") || endsWith(name, ".jpeg")
        ? encodeJpeg(picture, {.quality = profile.jpegQuality})
        : encodePng(picture);
    if (encoded.size() < original.size())
        return encoded;
    return std::vector<std::byte>(original.begin(), original.end());
}

} // namespace

bool isPictureEntry(std::string_view name, std::string_view mediaPrefix)
{
    const std::string lower = lowerCase(name);
    return lower.starts_with(lowerCase(mediaPrefix))
        && (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg") || endsWith(lower, ".png"));
}

zip::ZipArchive rewritePictures(const zip::ZipArchive& input, const PictureRewrite& rewrite)
{
    const std::vector<zip::ZipEntry>& entries = input.entries();
    std::vector<std::size_t> pictures;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isFolder() && isPictureEntry(entries[i].name(), rewrite.mediaPrefix))
            pictures.push_back(i);

    // Pictures are decoded and encoded on every core; each lands in its own slot,
    // so the archive below is the same whatever the order they finish in.
    std::vector<std::optional<std::vector<std::byte>>> results(pictures.size());
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex lock; // guards `failure` and keeps progress reports in order
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t slot; (slot = next++) < pictures.size();) {
            try {
                const zip::ZipEntry& entry = entries[pictures[slot]];
                results[slot] = rewrittenBytes(entry, rewrite.profile);
                // A stored picture is read again at no cost when needed; inflated ones
                // stay held so that the next profile does not inflate them again.
                if (entry.method() == zip::kMethodStored)
                    entry.releaseData();
            } catch (...) {
                const std::lock_guard guard(lock);
                if (!failure)
                    failure = std::current_exception();
                next = pictures.size(); // one failed picture fails the run: stop early
            }
            if (rewrite.progress) {
                const std::lock_guard guard(lock);
                rewrite.progress(++done, pictures.size());
            }
        }
    };
    const unsigned threads = std::max(1u, std::min<unsigned>(rewrite.threads ? rewrite.threads : std::thread::hardware_concurrency(),
                                                             static_cast<unsigned>(pictures.size())));
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    helpers.clear();
    if (failure)
        std::rethrow_exception(failure);

    zip::ZipArchive output;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (slot < pictures.size() && pictures[slot] == i) {
            std::optional<std::vector<std::byte>>& bytes = results[slot++];
            output.add(bytes ? zip::ZipEntry::made(entries[i].name(), std::move(*bytes), rewrite.now) : entries[i]);
        } else {
            output.add(entries[i]);
        }
    }
    return output;
}

} // namespace compactra::office
