/*
 * Tests format detection, JPEG and PNG decoding, the size and memory limits, and the choice of
 * JPEG DCT scale. Inputs are made inside the tests: JPEGs through encodeJpeg or libjpeg directly,
 * PNGs through libpng, and some headers by hand. Several are then patched byte by byte to claim
 * sizes far larger than their data. Refusals are checked by the kind and text of the Error thrown,
 * and memory through a MemoryBudget held for a single decode.
 */
#include "Bytes.h"
#include "common/Error.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <dlfcn.h>
#include <png.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Declared here so its address can be compared with the one the dynamic linker resolves.
extern "C" void* jpeg_get_large(j_common_ptr, std::size_t);

namespace compactra::image {
namespace {

using compactra::testing::bytesOf;

TEST(ImageDecoder, DetectionFollowsTheOrderOfTheTable)
{
    // TGA has no signature, so the header is built from zeros with only a few fields set, enough
    // for detection to recognise it.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 24;
    std::string pvr(52, '\0');
    // This PVR header carries its tag at byte 44, unlike the input that starts with "PVR", and
    // both must be detected.
    pvr.replace(44, 4, "PVR!");
    const std::pair<std::string, std::optional<Format>> cases[] = {
        {"\xFF\xD8\xFF\xE0", Format::Jpeg},
        {"\x89PNG\r\n\x1A\n", Format::Png},
        {"GIF89a", Format::Gif},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), Format::WebP},
        {std::string("II*\0", 4), Format::Tiff},
        {std::string("MM\0*", 4), Format::Tiff},
        {"8BPS", Format::Psd},
        {"\x76\x2F\x31\x01", Format::OpenExr},
        {"BM" + std::string(30, '\0'), Format::Bmp},
        {tga, Format::Tga},
        {std::string("\0\0\1\0\1\0", 6), Format::Ico},
        {"PVR\x03", Format::Pvr},
        {pvr, Format::Pvr},
        {"P6\n4 4\n255\n", Format::Pnm},
        {"<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
        {std::string("\0\0\0\x18" "ftypheic", 12), std::nullopt},
        {"", std::nullopt},
        {"P7\n", std::nullopt},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(detectFormat(bytesOf(bytes)), expected) << bytes.substr(0, 8);
}

Image gradient(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    Frame frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height), 100});
    image.frames.push_back(std::move(frame));
    return image;
}

TEST(ImageDecoder, JpegRoundTripKeepsSizeExifAndColour)
{
    Image source = gradient(64, 32);
    // A 10-byte big-endian TIFF header, just enough to be carried as EXIF and compared byte for
    // byte.
    source.exif = bytesOf(std::string("MM\0*\0\0\0\x08\0\0", 10));
    const auto jpeg = encodeJpeg(source, {.quality = 95});
    const Image decoded = decode(jpeg);
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 32);
    EXPECT_EQ(decoded.colorType, ColorType::Rgb);
    EXPECT_EQ(decoded.exif, source.exif);
    const auto& px = decoded.frames[0].pixels;
    // The byte offset of pixel (32, 16) is (16 × 64 + 32) × 3 = 3168.
    const std::size_t middle = (16 * 64 + 32) * 3;
    // Quality 95 still loses a little, so a tolerance of 6 is allowed.
    EXPECT_NEAR(px[middle], 127, 6);
    EXPECT_NEAR(px[middle + 1], 127, 6);
    EXPECT_NEAR(px[middle + 2], 100, 6);

    // Scale 4/8 halves 64 × 32 to 32 × 16, and 5/8 gives 40 × 20.
    const Image half = decode(jpeg, {.jpegScaleEighths = 4});
    EXPECT_EQ(half.width, 32);
    EXPECT_EQ(half.height, 16);
    const Image fiveEighths = decode(jpeg, {.jpegScaleEighths = 5});
    EXPECT_EQ(fiveEighths.width, 40);
    EXPECT_EQ(fiveEighths.height, 20);
}

std::vector<std::byte> writePng(int width, int height, int colorType, int bitDepth, const std::vector<std::uint8_t>& pixels,
                                const std::vector<png_color>& palette = {})
{
    // The pixels must already be packed in PNG row layout, png_get_rowbytes bytes a row: for
    // example one byte a row for a 2-pixel, 1-bit grey image.
    std::vector<std::byte> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The lambda captures nothing, so it converts to the C function pointer libpng expects, and
    // the output vector comes back through png_get_io_ptr.
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t size) {
        auto* o = static_cast<std::vector<std::byte>*>(png_get_io_ptr(p));
        o->insert(o->end(), reinterpret_cast<std::byte*>(data), reinterpret_cast<std::byte*>(data) + size);
    }, nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    const std::size_t row = png_get_rowbytes(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels.data() + row * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(ImageDecoder, PngKeepsColourTypeBitDepthAndPalette)
{
    // Pixels come back packed as stored, not expanded: the 1-bit case keeps its 2 bytes, and the
    // 16-bit RGB case its 2 × 2 × 3 × 2 = 24 bytes.
    const struct {
        int colorType;
        int bitDepth;
        ColorType expected;
        std::vector<std::uint8_t> pixels; // 2 × 2
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, ColorType::Grey, {0, 64, 128, 255}},
        {PNG_COLOR_TYPE_GRAY, 1, ColorType::Grey, {0b10000000, 0b01000000}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, ColorType::GreyAlpha, {1, 2, 3, 4, 5, 6, 7, 8}},
        {PNG_COLOR_TYPE_RGB, 16, ColorType::Rgb, std::vector<std::uint8_t>(24, 0x5A)},
        {PNG_COLOR_TYPE_RGBA, 8, ColorType::Rgba, std::vector<std::uint8_t>(16, 0xC3)},
        {PNG_COLOR_TYPE_PALETTE, 4, ColorType::Palette, {0x01, 0x10}},
    };
    for (const auto& c : cases) {
        const std::vector<png_color> palette = c.colorType == PNG_COLOR_TYPE_PALETTE
            ? std::vector<png_color>{{255, 0, 0}, {0, 255, 0}}
            : std::vector<png_color>{};
        const Image image = decode(writePng(2, 2, c.colorType, c.bitDepth, c.pixels, palette));
        EXPECT_EQ(image.colorType, c.expected);
        EXPECT_EQ(image.bitDepth, c.bitDepth);
        EXPECT_EQ(image.frames[0].pixels, c.pixels);
        // Only the palette case writes entries, so every other case must decode with an empty
        // palette.
        EXPECT_EQ(image.palette.size(), palette.size());
    }
}

TEST(ImageDecoder, AbsurdSizesAreRefusedBeforeAnyPixelBuffer)
{
    // A valid 1 × 1 PNG whose header then claims 100000 × 100000.
    auto png = writePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0});
    // Writes v big-endian, the byte order PNG uses for its integers.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<std::byte>(v >> (24 - 8 * i));
    };
    // Width sits at byte 16 and height at byte 20: after 8 signature bytes, a 4-byte length and a
    // 4-byte type.
    put32(16, 100000);
    put32(20, 100000);
    // The CRC covers 17 bytes from byte 12, the chunk type and its 13 data bytes, and is stored at
    // byte 29. Recomputing it keeps the patched header from being rejected as corrupt before the
    // size check runs.
    put32(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17))); // IHDR's CRC
    try {
        decode(png);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded) << error.what();
    }

    // The same in a JPEG frame header: 65000 × 65000.
    auto jpeg = encodeJpeg(gradient(8, 8), {.quality = 50});
    // Finds the first baseline frame header marker and overwrites the four bytes 5 to 8 after it,
    // the two sides, with 0xFDE8.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == std::byte{0xFF} && jpeg[i + 1] == std::byte{0xC0}) {
            jpeg[i + 5] = std::byte{0xFD};
            jpeg[i + 6] = std::byte{0xE8};
            jpeg[i + 7] = std::byte{0xFD};
            jpeg[i + 8] = std::byte{0xE8};
            break;
        }
    }
    EXPECT_THROW(decode(jpeg), Error);
    // checkDimensions throws when it refuses and returns otherwise, so this bare call is itself
    // the check that 9933 × 14043 passes.
    checkDimensions(9933, 14043, {}); // an A0 poster at 300 dpi passes
    EXPECT_THROW(checkDimensions(20000, 20000, {}), Error);
}

// A progressive JPEG of `width` × `height` grey pixels, written by libjpeg itself.
std::vector<std::byte> progressiveJpeg(int width, int height)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer, which is freed with std::free once its bytes are
    // copied out.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Called after jpeg_set_defaults so the progressive scan script it installs is in place when
    // compression starts.
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<unsigned char>(x + y);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::byte> out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
    std::free(buffer);
    return out;
}

// A progressive JPEG holds every coefficient until its last scan: a few hundred
// bytes that declare 16383 × 16383 would make libjpeg take gigabytes. Its memory
// is capped, and such a picture is refused as too large, not decoded.
TEST(ImageDecoder, ProgressiveClaimsBeyondTheMemoryCapAreRefused)
{
    auto jpeg = progressiveJpeg(64, 48);
    const Image small = decode(jpeg);
    EXPECT_EQ(small.width, 64);
    EXPECT_EQ(small.height, 48);

    // Patches the progressive frame header: the two-byte sides at offsets 5 and 7 both become
    // 16383.
    for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == std::byte{0xFF} && jpeg[i + 1] == std::byte{0xC2}) {
            for (std::size_t at : {i + 5, i + 7}) {
                jpeg[at] = std::byte{0x3F}; // 16383
                jpeg[at + 1] = std::byte{0xFF};
            }
            break;
        }
    }
    try {
        decode(jpeg);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
        // The refusal is reported as LimitExceeded with a JPEG-specific text rather than as a
        // decoding failure.
        EXPECT_STREQ(error.what(), "The JPEG picture is too large to process");
    }
}

// A progressive JPEG's coefficients count against the input's memory beside its
// pixels; a baseline one needs only its pixels (64 × 48 grey: 3,072 bytes and 48
// blocks of 64 two-byte coefficients, 6,144 more; in colour, 3 bytes a pixel).
TEST(ImageDecoder, JpegPixelsAndProgressiveCoefficientsCountAgainstTheInputsMemory)
{
    const auto baseline = encodeJpeg(gradient(64, 48), {.quality = 80});
    const auto progressive = progressiveJpeg(64, 48);
    // 9216 is 3,072 bytes of grey pixels plus 6,144 of coefficients. The baseline colour image
    // needs only its pixels, 64 × 48 × 3, which also comes to 9,216.
    const struct {
        const char* name;
        const std::vector<std::byte>& jpeg;
        std::uint64_t budget;
        bool fits;
    } cases[] = {
        {"progressive", progressive, 9216, true},
        {"progressive, a byte short", progressive, 9215, false},
        {"baseline colour", baseline, 64 * 48 * 3, true},
        {"baseline, a byte short", baseline, 64 * 48 * 3 - 1, false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh budget, so charges from one case cannot spill into the next.
        MemoryBudget budget(c.budget);
        MemoryBudget::Hold held(&budget);
        try {
            decode(c.jpeg, {.limits = {.memory = &held}});
            EXPECT_TRUE(c.fits) << c.name;
        } catch (const BudgetExceeded& error) {
            EXPECT_FALSE(c.fits) << c.name;
            EXPECT_STREQ(error.what(), "The JPEG picture is too large to process");
        }
    }
}

// libjpeg calls jpeg_get_large() through the dynamic linker, so its coefficient
// buffers come from the engine's huge-page allocator only while the program that
// links the engine exports it (a link flag or a symbol version could quietly stop
// that), the same lookup that binds libjpeg's own call.
TEST(ImageDecoder, LibjpegTakesItsLargeBlocksFromTheEngine)
{
    // RTLD_DEFAULT searches the global scope the way libjpeg's own call is resolved, so a match
    // means the engine's definition is the one bound.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "jpeg_get_large"), reinterpret_cast<void*>(&jpeg_get_large));
}

TEST(ImageDecoder, DamagedAndForeignInputsFailWithADescription)
{
    const auto jpeg = encodeJpeg(gradient(16, 16), {.quality = 80});
    // 40 bytes keep the start of the JPEG and cut off the rest of its data.
    const std::vector<std::byte> truncated(jpeg.begin(), jpeg.begin() + 40);
    EXPECT_THROW(decode(truncated), Error);
    auto png = writePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 2, 3});
    // Dropping the last 20 bytes removes the end chunk and the tail of the chunk before it.
    png.resize(png.size() - 20);
    EXPECT_THROW(decode(png), Error);
    try {
        decode(bytesOf("<svg/>"));
        FAIL();
    } catch (const Error& error) {
        // Text that matches no signature is Unsupported, not Malformed.
        EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
    }
}

TEST(ImageDecoder, DctScaleIsTheSmallestThatStaysAtOrAboveTheTarget)
{
    // Each case is a stored size, a target and the expected eighths: the smallest n whose scaled
    // sides, rounded up, reach the target. For example, 6000 × 4000 at 2/8 is 1500 × 1000.
    const std::tuple<PixelSize, PixelSize, int> cases[] = {
        {{6000, 4000}, {1280, 853}, 2},  // 1500 × 1000
        {{6000, 4000}, {1500, 1000}, 2}, // exactly 2/8
        {{6000, 4000}, {1501, 1000}, 3},
        {{4000, 6000}, {1280, 853}, 2},  // target taken after turning upright
        {{3400, 2270}, {1800, 1202}, 5}, // 2125 × 1419: 4/8 would be 1700 wide
        {{1001, 1001}, {126, 126}, 1},   // sides round up: 126
        {{1001, 1001}, {127, 127}, 2},
        {{800, 600}, {800, 600}, 8},
    };
    for (const auto& [stored, target, expected] : cases)
        EXPECT_EQ(jpegScaleEighthsFor(stored, target), expected) << stored.width << "x" << stored.height << " to " << target.width;

    // peekJpeg reads only the header. It gives the stored size, and orientation 1 for this JPEG
    // without EXIF, and nothing for a non-JPEG or a bare start marker.
    const auto header = peekJpeg(encodeJpeg(gradient(37, 21), {.quality = 50}));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->stored, (PixelSize{37, 21}));
    EXPECT_EQ(header->orientation, 1);
    EXPECT_FALSE(peekJpeg(bytesOf("\x89PNG\r\n\x1A\n")));
    EXPECT_FALSE(peekJpeg(bytesOf("\xFF\xD8\xFF")));
}

} // namespace
} // namespace compactra::image
