#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "common/ByteOrder.h"

#include <string>
#include <vector>

namespace compactra::image {

namespace {

struct Entry {
    int width;
    int height;
    int bitCount;
    std::uint32_t size;
    std::uint32_t offset;
};

} // namespace

// The largest picture of the icon (then the deepest), PNG or bitmap.
Image decodeIco(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    LittleEndianReader reader(bytes, "icon directory");
    reader.skip(4);
    const std::size_t count = reader.u16();
    if (count == 0)
        throw Error(ErrorKind::Malformed, "The icon holds no picture");
    Entry best{};
    for (std::size_t i = 0; i < count; ++i) {
        // 0 stands for 256 in the one-byte sizes.
        const int width = reader.u8();
        const int height = reader.u8();
        reader.skip(4); // colour count, reserved, planes
        const int bitCount = reader.u16();
        const std::uint32_t size = reader.u32();
        const std::uint32_t offset = reader.u32();
        const Entry entry{width == 0 ? 256 : width, height == 0 ? 256 : height, bitCount, size, offset};
        const auto area = [](const Entry& e) { return std::int64_t{e.width} * e.height; };
        if (i == 0 || area(entry) > area(best) || (area(entry) == area(best) && entry.bitCount > best.bitCount))
            best = entry;
    }
    if (best.offset > bytes.size() || best.size > bytes.size() - best.offset)
        throw Error(ErrorKind::Malformed, "The icon's picture lies outside the file");
    const std::span<const std::byte> picture = bytes.subspan(best.offset, best.size);
    if (detectFormat(picture) == Format::Png)
        return decodePng(picture, limits);
    // A bitmap without its file header, its height doubled for the mask that follows.
    return decodeDib(picture, 0, std::nullopt, true, limits);
}

} // namespace compactra::image
