/*
 * Decodes Windows and OS/2 bitmaps, and the bitmap part of icons, into an Image. readHeader
 * normalises the several info-header sizes into one Header, whose end field says where the palette
 * or pixels begin. decodeDib then takes one of three paths: hand an embedded JPEG or PNG stream to
 * its decoder, expand palette pixels (raw rows, or RLE through expandRle), or widen bit-field
 * pixels channel by channel through Channel. Bottom-up rows are flipped so frame rows always run
 * top to bottom.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "common/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace compactra::image {

namespace {

[[noreturn]] void damaged(const std::string& what)
{
    throw Error(ErrorKind::Malformed, "The BMP data is damaged: " + what);
}

struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: stored top-down
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // R G B A
    // Counted from the DIB start; a 40-byte header with bit-field masks ends 12 or 16 bytes later.
    std::size_t end = 0;                  // where the palette starts
};

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

Header readHeader(std::span<const std::byte> dib)
{
    LittleEndianReader in(dib, "BMP header");
    Header h;
    h.size = in.u32();
    // The 12-byte header has 16-bit sizes: the width unsigned, the height signed so top-down
    // storage still shows as negative.
    if (h.size == 12) { // OS/2 1.x
        h.width = in.u16();
        h.height = static_cast<std::int16_t>(in.u16());
        if (in.u16() != 1)
            damaged("the plane count is not 1");
        h.bitCount = in.u16();
        h.end = 12;
        return h;
    }
    constexpr std::uint32_t kKnownSizes[] = {16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kKnownSizes), std::end(kKnownSizes), h.size) == std::end(kKnownSizes))
        damaged("unknown header size " + std::to_string(h.size));
    if (h.size > dib.size())
        damaged("the header is cut off");
    // Sign-extended before widening to 64 bits, so a stored height of 0xFFFFFF00 reads as -256.
    h.width = static_cast<std::int32_t>(in.u32());
    h.height = static_cast<std::int32_t>(in.u32());
    if (in.u16() != 1)
        damaged("the plane count is not 1");
    h.bitCount = in.u16();
    if (h.size >= 40) { // OS/2 2.x headers may stop after any field; the rest reads as 0
        h.compression = in.u32();
        in.skip(12); // image size, resolution
        h.coloursUsed = in.u32();
        in.skip(4);
    }
    h.end = h.size;
    // Masks live in the header from V2 on, or just after a plain 40-byte header.
    const bool hasMasks = h.compression == kBitFields || h.compression == kAlphaBitFields;
    if (h.size >= 52 || (h.size == 40 && hasMasks)) {
        // Four masks (with alpha) come from headers of 56 bytes on, or from ALPHABITFIELDS after a
        // 40-byte header; the 52-byte header has three.
        const int count = h.size >= 56 || (h.size == 40 && h.compression == kAlphaBitFields) ? 4 : 3;
        for (int i = 0; i < count; ++i)
            h.masks[static_cast<std::size_t>(i)] = in.u32();
        if (h.size == 40)
            h.end += 4 * static_cast<std::size_t>(count);
        // Mask fields of a large header are ignored unless the compression says bit fields.
        if (!hasMasks && h.size >= 52)
            h.masks = {};
    }
    return h;
}

// One channel of a bit-fields pixel, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // shift and max move the field to bit 0: mask 0x7C00 gives shift 10 and max 31.
    explicit Channel(std::uint32_t m)
        : mask(m)
        , shift(m ? std::countr_zero(m) : 0)
        , max(m ? m >> shift : 0)
    {
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        // Scales 0..max to 0..255 with rounding: 31 gives (7905 + 15) / 31 = 255, 16 gives 4095 /
        // 31 = 132.
        return max == 0 ? 0 : static_cast<std::uint8_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

// RLE8 and RLE4 into one palette index per pixel. Runs past the edge are clipped;
// pixels the stream skips get `skipped`.
std::vector<std::uint8_t> expandRle(std::span<const std::byte> data, const Header& h, int width, int height, std::uint8_t skipped)
{
    // Pixels never written keep `skipped`, which is how deltas and an early end of picture leave
    // gaps.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height, skipped);
    const bool four = h.compression == kRle4;
    std::size_t at = 0;
    int x = 0, y = 0; // y counts rows from the bottom
    const auto put = [&](std::uint8_t index) {
        // Writes outside the picture are dropped but still advance x, so a run that spills past
        // the right edge stays in step with the stream.
        if (x < width && y < height)
            out[static_cast<std::size_t>(height - 1 - y) * width + x] = index;
        ++x;
    };
    const auto byte = [&]() -> std::uint8_t {
        if (at >= data.size())
            damaged("the compressed pixels are cut off");
        return static_cast<std::uint8_t>(data[at++]);
    };
    // The loop also ends when end-of-row or delta codes move y past the last row, even without an
    // end-of-picture code.
    while (y < height) {
        const std::uint8_t count = byte();
        const std::uint8_t value = byte();
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += byte();
            y += byte();
        } else {
            for (int i = 0; i < value; ++i) {
                if (four) {
                    // Odd pixels of an RLE4 absolute run reuse the byte read for the pixel before,
                    // taking its low nibble.
                    const std::uint8_t pair = i % 2 == 0 ? byte() : static_cast<std::uint8_t>(data[at - 1]);
                    put(i % 2 == 0 ? pair >> 4 : pair & 0x0F);
                } else {
                    put(byte());
                }
            }
            // E.g. an RLE4 run of 5 pixels uses 3 bytes, so one pad byte follows; an RLE8 run of 4
            // uses 4 and none.
            const int used = four ? (value + 1) / 2 : value;
            if (used % 2 == 1)
                byte(); // absolute runs are padded to a whole word
        }
    }
    return out;
}

} // namespace

Image decodeDib(std::span<const std::byte> file, std::size_t dibStart, std::optional<std::size_t> pixelOffset, bool icon,
                const DecodeLimits& limits)
{
    const std::span<const std::byte> dib = file.subspan(dibStart);
    const Header h = readHeader(dib);
    if (h.compression == kJpeg || h.compression == kPng) {
        // The pixels are a whole JPEG or PNG stream.
        // Only the named format is accepted: anything else (another bitmap, say) could
        // nest without end.
        const std::size_t at = pixelOffset.value_or(dibStart + h.end);
        const Format expected = h.compression == kJpeg ? Format::Jpeg : Format::Png;
        // The stream is sought at the file header's pixel offset, else right after the info
        // header, and must sniff as the format the compression names.
        if (at >= file.size() || detectFormat(file.subspan(at)) != expected)
            damaged("the embedded picture is missing");
        if (expected == Format::Jpeg)
            return decodeJpeg(file.subspan(at), DecodeOptions{.limits = limits});
        return decodePng(file.subspan(at), limits);
    }
    const bool topDown = h.height < 0;
    // Icons record the height of the colour image and its mask together, so only half the rows are
    // decoded; a 32x32 icon records 64.
    const std::int64_t height = (topDown ? -h.height : h.height) / (icon ? 2 : 1);
    if (h.width < 0)
        damaged("negative width");
    if (topDown && (h.compression == kRle8 || h.compression == kRle4))
        damaged("compressed pixels stored top-down");
    constexpr int kDepths[] = {1, 2, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kDepths), std::end(kDepths), h.bitCount) == std::end(kDepths))
        damaged("unsupported bit count " + std::to_string(h.bitCount));
    // RLE8 must go with 8 bits and RLE4 with 4; codes past ALPHABITFIELDS are unknown.
    if ((h.compression == kRle8 && h.bitCount != 8) || (h.compression == kRle4 && h.bitCount != 4) || h.compression > kAlphaBitFields)
        damaged("the compression does not fit the bit count");
    // Checked while the sizes are still 64-bit, before they are narrowed to int below.
    checkDimensions(h.width, height, limits);
    const int width = static_cast<int>(h.width);
    const int rows = static_cast<int>(height);

    Image image;
    image.width = width;
    image.height = rows;
    Frame frame;
    if (h.bitCount <= 8) {
        // OS/2 1.x entries are 3-byte triples, all others 4 bytes with a reserved last byte; both
        // store blue, green, red, hence e[2], e[1], e[0].
        const std::size_t entryBytes = h.size == 12 ? 3 : 4;
        // A coloursUsed of 0 means the full 2^bitCount; any count is capped at 256 entries.
        std::size_t count = h.coloursUsed ? h.coloursUsed : std::size_t{1} << h.bitCount;
        count = std::min<std::size_t>(count, 256);
        const std::size_t paletteStart = dibStart + h.end;
        // Compared by division so a huge count cannot overflow the product.
        if (paletteStart > file.size() || (file.size() - paletteStart) / entryBytes < count)
            damaged("the palette is cut off");
        for (std::size_t i = 0; i < count; ++i) {
            const auto* e = reinterpret_cast<const std::uint8_t*>(file.data() + paletteStart + i * entryBytes);
            image.palette.push_back({e[2], e[1], e[0], 255});
        }
        image.colorType = ColorType::Palette;
        const std::size_t offset = pixelOffset.value_or(paletteStart + count * entryBytes);
        if (offset > file.size())
            damaged("the pixels lie outside the file");
        const std::span<const std::byte> data = file.subspan(offset);
        if (h.compression == kRle8 || h.compression == kRle4) {
            // Skipped pixels show as transparent when the palette has room for it.
            std::uint8_t skipped = 0;
            // With a full 256-entry palette no index is free, so skipped pixels take index 0.
            if (image.palette.size() < 256) {
                skipped = static_cast<std::uint8_t>(image.palette.size());
                image.palette.push_back({0, 0, 0, 0});
            }
            // expandRle yields one byte per pixel whatever the RLE variant, so the palette is then
            // padded to 256.
            image.bitDepth = 8;
            frame.pixels = expandRle(data, h, width, rows, skipped);
        } else {
            image.bitDepth = h.bitCount;
            // Rows are padded to 4 bytes: 3 pixels at 4 bits need 12 bits, (12 + 31) / 32 * 4 = 4
            // bytes.
            const std::size_t stride = (static_cast<std::size_t>(width) * h.bitCount + 31) / 32 * 4;
            const std::size_t rowBytes = image.rowBytes();
            if (data.size() / stride < static_cast<std::size_t>(rows))
                damaged("the pixels are cut off");
            frame.pixels.resize(rowBytes * rows);
            for (int y = 0; y < rows; ++y) {
                const int source = topDown ? y : rows - 1 - y;
                // Only rowBytes of each padded source row are copied; the last stored row is the
                // top one unless top-down.
                std::memcpy(frame.pixels.data() + rowBytes * y, data.data() + stride * source, rowBytes);
            }
        }
        // Indices beyond a short palette show black rather than failing the picture.
        const std::size_t reachable = image.bitDepth == 8 ? 256 : std::size_t{1} << image.bitDepth;
        while (image.palette.size() < reachable)
            image.palette.push_back({0, 0, 0, 255});
    } else {
        std::array<std::uint32_t, 4> masks = h.masks;
        if (h.compression == kRgb) {
            // Uncompressed defaults: 5-5-5 for 16 bits, 8-8-8 for 24 and 32.
            masks = h.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                     : std::array<std::uint32_t, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0};
            // A plain 32-bit bitmap's fourth byte is padding, except in icons.
            if (icon && h.bitCount == 32)
                masks[3] = 0xFF000000;
        }
        const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
        image.colorType = masks[3] ? ColorType::Rgba : ColorType::Rgb;
        const int channels = channelCount(image.colorType);
        const int pixelBytes = h.bitCount / 8;
        const std::size_t stride = (static_cast<std::size_t>(width) * h.bitCount + 31) / 32 * 4;
        const std::size_t offset = pixelOffset.value_or(dibStart + h.end);
        if (offset > file.size() || (file.size() - offset) / stride < static_cast<std::size_t>(rows))
            damaged("the pixels are cut off");
        frame.pixels.resize(static_cast<std::size_t>(width) * rows * channels);
        std::uint8_t* out = frame.pixels.data();
        for (int y = 0; y < rows; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(file.data() + offset + stride * (topDown ? y : rows - 1 - y));
            for (int x = 0; x < width; ++x, out += channels) {
                std::uint32_t pixel = 0;
                // Bytes are assembled little-endian: a 24-bit B, G, R triple becomes R << 16 | G
                // << 8 | B, which the mask 0xFF0000 takes as red.
                for (int i = 0; i < pixelBytes; ++i)
                    pixel |= std::uint32_t{row[x * pixelBytes + i]} << (8 * i);
                out[0] = r(pixel);
                out[1] = g(pixel);
                out[2] = b(pixel);
                if (channels == 4)
                    out[3] = a(pixel);
            }
        }
    }
    image.frames.push_back(std::move(frame));
    return image;
}

// Reads the pixel offset at byte 10 of the 14-byte file header; the info header follows that file
// header directly.
Image decodeBmp(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    LittleEndianReader header(bytes, "BMP file header");
    header.skip(10);
    const std::size_t pixelOffset = header.u32();
    return decodeDib(bytes, 14, pixelOffset, false, limits);
}

} // namespace compactra::image
