/*
 * Reads and removes the orientation tag of an EXIF block through libexif. load prefixes the
 * identifier libexif expects and parses with its corrections turned off; exifWithoutOrientation
 * saves the edited data and strips the identifier again, so input and output have the same
 * framing.
 */
#include "image/Exif.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace compactra::image {

namespace {

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifHandle = std::unique_ptr<ExifData, ExifDataDeleter>;

// libexif reads and writes the block behind the APP1 identifier.
constexpr std::string_view kIdentifier("Exif\0\0", 6);

ExifHandle load(std::span<const std::byte> exif)
{
    ExifHandle data(exif_data_new());
    if (!data)
        return nullptr;
    // Keep what libexif does not know, and do not "fix" the block on our behalf.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    std::vector<unsigned char> input(kIdentifier.begin(), kIdentifier.end());
    const auto* bytes = reinterpret_cast<const unsigned char*>(exif.data());
    input.insert(input.end(), bytes, bytes + exif.size());
    // No outcome is checked here; callers find out through the entries that are or are not
    // present.
    exif_data_load_data(data.get(), input.data(), static_cast<unsigned int>(input.size()));
    return data;
}

ExifEntry* orientationEntry(ExifData* data)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The type and size checks ensure exif_get_short has two bytes of a SHORT to read.
    return entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2 ? entry : nullptr;
}

} // namespace

int exifOrientation(std::span<const std::byte> exif)
{
    // Empty input answers 1 without touching libexif.
    if (exif.empty())
        return 1;
    const ExifHandle data = load(exif);
    ExifEntry* entry = data ? orientationEntry(data.get()) : nullptr;
    if (!entry)
        return 1;
    // Read in the block's own byte order, either Motorola or Intel.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

std::vector<std::byte> exifWithoutOrientation(std::span<const std::byte> exif)
{
    const ExifHandle data = load(exif);
    if (!data)
        return {exif.begin(), exif.end()};
    // Removed whatever its type, unlike the reader, which ignores an entry of the wrong form.
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION))
        exif_content_remove_entry(data->ifd[EXIF_IFD_0], entry);
    unsigned char* saved = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &saved, &size);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owner(saved, &std::free);
    // A failed save gives an empty block, not the input.
    if (!saved || size < kIdentifier.size())
        return {};
    const auto* begin = reinterpret_cast<const std::byte*>(saved) + kIdentifier.size();
    return {begin, reinterpret_cast<const std::byte*>(saved) + size};
}

} // namespace compactra::image
