// Each format is written by an independent encoder (the format's own library,
// stb_image_write, or by hand where none is at hand) and read back through decode().

#include "Bytes.h"
#include "common/Error.h"
#include "image/AnimationCanvas.h"
#include "image/ImageDecoder.h"

#include <gtest/gtest.h>

#include <ImfRgbaFile.h>
#include <gif_lib.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace compactra::image {
namespace {

using compactra::testing::bytesOf;
using Bytes = std::vector<std::byte>;

// A 4 × 2 picture whose every pixel differs, so that flips and offsets show.
constexpr int kWidth = 4;
constexpr int kHeight = 2;
// Pixel (x, y) is red 40 + 60x, green 30 + 150y, blue 200 and the given alpha, so pixel (3, 1) is
// 220, 180, 200. Rows run top to bottom at four bytes a pixel, 32 bytes in all.
std::vector<std::uint8_t> patternRgba(std::uint8_t alpha = 255)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.insert(out.end(), {static_cast<std::uint8_t>(40 + x * 60), static_cast<std::uint8_t>(30 + y * 150), 200, alpha});
    return out;
}

// Keeps the first three bytes of each four-byte pixel, which assumes a size that is a multiple of
// four; the 32-byte pattern gives 24.
std::vector<std::uint8_t> withoutAlpha(const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i), rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return rgb;
}

Bytes fileBytes(const std::filesystem::path& path)
{
    // The stream is binary so no newline translation touches the data, and a file that fails to
    // open yields an empty buffer.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return bytesOf(text);
}

std::filesystem::path scratchFile(const std::string& name)
{
    // The process id in the name keeps test processes running side by side from writing over each
    // other's files in the shared temporary directory.
    return std::filesystem::temp_directory_path() / ("compactra-" + std::to_string(::getpid()) + "-" + name);
}

// Has the callback shape that stb_image_write's *_to_func functions take: context is the vector
// passed beside the callback, and each call appends size more bytes.
void appendTo(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

int gifWrite(GifFileType* gif, const GifByteType* data, int size)
{
    // giflib hands back the vector given to EGifOpen as UserData, and returning size reports the
    // whole block as written.
    appendTo(gif->UserData, const_cast<GifByteType*>(data), size);
    return size;
}

// Frames of palette indices over a four-colour palette; index 3 is transparent
// in every frame but the first.
Bytes gifOf(const std::vector<std::vector<GifByteType>>& frames, int disposal)
{
    Bytes out;
    int error = 0;
    // Output goes through gifWrite into out rather than into a file.
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Graphics control extensions belong to the 89a version, so that version is requested before
    // any is written.
    EGifSetGifVersion(gif, true);
    // The four-colour map becomes the global palette that every frame indexes, with background
    // index 0.
    EGifPutScreenDesc(gif, kWidth, kHeight, 2, 0, map);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The delay of 7 is in hundredths of a second and is read back as 70 ms. The first frame
        // has no transparent index, so it paints every pixel of the screen.
        GraphicsControlBlock control{disposal, false, 7, i == 0 ? NO_TRANSPARENT_COLOR : 3};
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        // Each frame covers the whole 4 × 2 screen from 0, 0, is not interlaced, and has no local
        // colour map.
        EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
        for (int y = 0; y < kHeight; ++y)
            EGifPutLine(gif, const_cast<GifByteType*>(frames[i].data()) + y * kWidth, kWidth);
    }
    // Closing writes the trailer through gifWrite, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(FormatDecoders, GifSinglePictureKeepsItsPalette)
{
    // A single frame stays indexed: one palette index per byte, and the palette entries gain an
    // alpha of 255, so entry 2 reads 0, 0, 255, 255.
    const Image image = decode(gifOf({{0, 1, 2, 3, 3, 2, 1, 0}}, DISPOSAL_UNSPECIFIED));
    EXPECT_EQ(image.colorType, ColorType::Palette);
    ASSERT_EQ(image.palette.size(), 4u);
    EXPECT_EQ(image.palette[2], (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    ASSERT_EQ(image.frames.size(), 1u);
    EXPECT_EQ(image.frames[0].pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 3, 2, 1, 0}));
    EXPECT_EQ(image.frames[0].durationMs, 70);
}

TEST(FormatDecoders, GifAnimationComposesFramesByDisposal)
{
    // The second frame is all transparent but its first pixel: what shows through
    // is the first frame (kept) or nothing (restored to background).
    const std::vector<std::vector<GifByteType>> frames = {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 3, 3, 3, 3, 3, 3, 3}};
    // Once there are two frames the decoder composes them onto an RGBA canvas, so the first two
    // pixels of frame two are read as eight bytes.
    const Image kept = decode(gifOf(frames, DISPOSE_DO_NOT));
    ASSERT_EQ(kept.frames.size(), 2u);
    EXPECT_EQ(kept.colorType, ColorType::Rgba);
    const auto& second = kept.frames[1].pixels;
    // Pixel 0 is palette entry 1, green, drawn by frame two. Pixel 1 is index 3, transparent, so
    // frame one's red shows through because that frame is kept.
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.begin() + 8), (std::vector<std::uint8_t>{0, 255, 0, 255, 255, 0, 0, 255}));

    // maxFrames caps how many frames decode returns, here cutting the two-frame animation to one.
    EXPECT_EQ(decode(gifOf(frames, DISPOSE_DO_NOT), {.limits = {.maxFrames = 1}}).frames.size(), 1u);

    const Image cleared = decode(gifOf(frames, DISPOSE_BACKGROUND));
    const auto& after = cleared.frames[1].pixels;
    // After DISPOSE_BACKGROUND, frame one's area is cleared to transparent zeros before frame two
    // is drawn, so pixel 1 is 0, 0, 0, 0 instead of red.
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin(), after.begin() + 8), (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 0, 0, 0}));
}

// Each frame of an animation counts against the input's memory before it is made,
// so that thousands of frames of a few bytes each fail early, not after gigabytes.
TEST(FormatDecoders, AnimationFramesCountAgainstTheInputsMemory)
{
    // Composed as RGBA, each frame is 4 × 2 × 4 = 32 bytes, so ten frames need 320 bytes against a
    // budget of 200.
    const Bytes animation = gifOf(std::vector<std::vector<GifByteType>>(10, {0, 1, 2, 3, 3, 2, 1, 0}), DISPOSE_DO_NOT);
    MemoryBudget budget(200); // ten frames of 8 pixels of 4 bytes do not fit
    {
        // The braces end this Hold before the second budget and its Hold are made.
        MemoryBudget::Hold held(&budget);
        try {
            decode(animation, {.limits = {.memory = &held}});
            ADD_FAILURE() << "ten frames decoded in the memory of five";
        } catch (const BudgetExceeded& error) {
            // The budget error carries a fixed user-facing text rather than any detail of the
            // format.
            EXPECT_STREQ(error.what(), "The picture is too large to process");
        }
    }
    MemoryBudget ample(1 << 20);
    MemoryBudget::Hold held(&ample);
    EXPECT_EQ(decode(animation, {.limits = {.memory = &held}}).frames.size(), 10u);
    // Taking the full 1 << 20 afterwards succeeds only if release gave back every byte the ten
    // frames were charged.
    held.release();
    EXPECT_NO_THROW(ample.take(1 << 20, "all of it"));
}

// A frame placed wholly outside the screen, cleared after it shows, clears nothing
// (fuzzing found it clearing a row of negative length).
TEST(FormatDecoders, AnimationFramesOutsideTheCanvasAreDrawnNowhere)
{
    // For each disposal, a 1 × 1 canvas is first filled red, then a red frame is drawn wholly
    // outside it, once to the right and once above. The canvas that draw returns must still be the
    // single red pixel, whatever the disposal would clear.
    for (const AnimationCanvas::Dispose dispose : {AnimationCanvas::Dispose::Clear, AnimationCanvas::Dispose::Keep,
                                                   AnimationCanvas::Dispose::RestorePrevious}) {
        AnimationCanvas canvas(1, 1);
        const std::vector<std::uint8_t> red{255, 0, 0, 255};
        // Replace with Keep fills the only pixel red and leaves it there for the draws that
        // follow.
        canvas.draw(red, {0, 0, 1, 1}, AnimationCanvas::Blend::Replace, AnimationCanvas::Dispose::Keep);
        EXPECT_EQ(canvas.draw(red, {91, 0, 1, 1}, AnimationCanvas::Blend::Over, dispose), red);
        EXPECT_EQ(canvas.draw(red, {0, -5, 1, 1}, AnimationCanvas::Blend::Over, dispose), red);
    }
}

TEST(FormatDecoders, WebPStillAndAnimated)
{
    const auto rgba = patternRgba();
    std::uint8_t* encoded = nullptr;
    // Encoding from RGB without alpha is what makes the still decode as Rgb rather than Rgba. The
    // stride is 4 × 3 = 12 bytes a row, and lossless coding lets the pixels be compared byte for
    // byte.
    const std::size_t size = WebPEncodeLosslessRGB(withoutAlpha(rgba).data(), kWidth, kHeight, kWidth * 3, &encoded);
    const Bytes still(reinterpret_cast<std::byte*>(encoded), reinterpret_cast<std::byte*>(encoded) + size);
    // WebPFree releases the encoder's buffer once still holds a copy of its bytes.
    WebPFree(encoded);
    const Image image = decode(still);
    EXPECT_EQ(image.colorType, ColorType::Rgb);
    ASSERT_EQ(image.frames.size(), 1u);
    EXPECT_EQ(image.frames[0].pixels, withoutAlpha(rgba));

    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    // Three frames with alpha 100, 101 and 102, so the frames differ by alpha alone, placed at
    // timestamps 0, 40 and 80 ms.
    for (int i = 0; i < 3; ++i) {
        auto pixels = patternRgba(static_cast<std::uint8_t>(100 + i));
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = kWidth;
        picture.height = kHeight;
        // The RGBA rows are imported with a stride of 4 × 4 = 16 bytes.
        WebPPictureImportRGBA(&picture, pixels.data(), kWidth * 4);
        WebPAnimEncoderAdd(encoder, &picture, i * 40, &config);
        WebPPictureFree(&picture);
    }
    // A null picture at 120 ms closes the animation and fixes the last frame's duration at 120 −
    // 80 = 40 ms.
    WebPAnimEncoderAdd(encoder, nullptr, 120, nullptr);
    WebPData data;
    WebPDataInit(&data);
    // The assembled file is copied into animated before data is cleared and the encoder deleted.
    WebPAnimEncoderAssemble(encoder, &data);
    const Bytes animated(reinterpret_cast<const std::byte*>(data.bytes), reinterpret_cast<const std::byte*>(data.bytes) + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);

    const Image animation = decode(animated);
    EXPECT_EQ(animation.colorType, ColorType::Rgba);
    ASSERT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(animation.frames[2].pixels, patternRgba(102));
    // Durations come from the gaps between timestamps: frame 1 runs from 40 to 80, so 40 ms.
    EXPECT_EQ(animation.frames[1].durationMs, 40);
    // With maxFrames 1, only the first frame, alpha 100, comes back.
    const Image first = decode(animated, {.limits = {.maxFrames = 1}});
    ASSERT_EQ(first.frames.size(), 1u);
    EXPECT_EQ(first.frames[0].pixels, patternRgba(100));
}

TEST(FormatDecoders, TiffReadsEveryPageOfTheSameSize)
{
    const auto path = scratchFile("pages.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    const auto rgb = withoutAlpha(patternRgba());
    // Two pages with identical pixels, the first uncompressed and the second LZW, so the decoder
    // must read both compressions into equal frames.
    for (int page = 0; page < 2; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, page == 0 ? COMPRESSION_NONE : COMPRESSION_LZW);
        for (int y = 0; y < kHeight; ++y)
            TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgb.data()) + y * kWidth * 3, y, 0);
        // Each TIFFWriteDirectory ends a page, so the next pass of the loop writes the second
        // page.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    const Image image = decode(fileBytes(path));
    // The file is decoded again with maxFrames 1 before it is removed, to see the page count
    // capped at one.
    EXPECT_EQ(decode(fileBytes(path), {.limits = {.maxFrames = 1}}).frames.size(), 1u);
    std::filesystem::remove(path);
    EXPECT_EQ(image.colorType, ColorType::Rgb);
    ASSERT_EQ(image.frames.size(), 2u);
    EXPECT_EQ(image.frames[0].pixels, rgb);
    EXPECT_EQ(image.frames[1].pixels, rgb);
}

TEST(FormatDecoders, BmpAndTgaFromStbImageWrite)
{
    const auto rgba = patternRgba();
    // Both writers take the same appendTo callback and the three-channel pattern. frames.at throws
    // if nothing was decoded, failing the test instead of reading out of range.
    for (auto* write : {stbi_write_bmp_to_func, stbi_write_tga_to_func}) {
        Bytes out;
        write(appendTo, &out, kWidth, kHeight, 3, withoutAlpha(rgba).data());
        const Image image = decode(out);
        EXPECT_EQ(image.colorType, ColorType::Rgb);
        EXPECT_EQ(image.frames.at(0).pixels, withoutAlpha(rgba));
    }
}

TEST(FormatDecoders, PnmAndPsd)
{
    const auto rgb = withoutAlpha(patternRgba());
    // A P6 header with a comment line, which must be skipped, then width 4, height 2, a maximum
    // value of 255, and the raw bytes.
    std::string pnm = "P6\n# made by hand\n4 2\n255\n";
    pnm.append(rgb.begin(), rgb.end());
    const Image fromPnm = decode(bytesOf(pnm));
    EXPECT_EQ(fromPnm.colorType, ColorType::Rgb);
    EXPECT_EQ(fromPnm.frames.at(0).pixels, rgb);

    // Header, empty colour mode / resources / layer sections, raw planar RGB.
    std::string psd("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\2\0\0\0\4\0\x08\0\3" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0", 26 + 14);
    // Planar order: every red byte first, then every green, then every blue, each plane in row
    // order.
    for (int channel = 0; channel < 3; ++channel)
        for (std::size_t i = 0; i < rgb.size() / 3; ++i)
            psd += static_cast<char>(rgb[i * 3 + channel]);
    const Image fromPsd = decode(bytesOf(psd));
    EXPECT_EQ(fromPsd.colorType, ColorType::Rgba); // stb_image always adds alpha to PSD
    // With alpha added as 255, the result equals the default patternRgba().
    EXPECT_EQ(fromPsd.frames.at(0).pixels, patternRgba());
}

TEST(FormatDecoders, OpenExrIsTakenToSrgb)
{
    const auto path = scratchFile("linear.exr");
    // Every pixel is 0, 0.214, 1 with alpha 0.5, except pixel 1, which lies outside 0 to 1 on both
    // sides.
    std::vector<Imf::Rgba> pixels(kWidth * kHeight, Imf::Rgba(0.0f, 0.214f, 1.0f, 0.5f));
    pixels[1] = Imf::Rgba(4.0f, -1.0f, 0.5f, 1.0f);
    {
        Imf::RgbaOutputFile file(path.c_str(), kWidth, kHeight, Imf::WRITE_RGBA);
        // The strides are counted in pixels: 1 between pixels and kWidth between rows.
        file.setFrameBuffer(pixels.data(), 1, kWidth);
        // The file is closed at the end of the scope, so its data is complete before it is read
        // back.
        file.writePixels(kHeight);
    }
    const Image image = decode(fileBytes(path));
    std::filesystem::remove(path);
    EXPECT_EQ(image.colorType, ColorType::Rgba);
    const auto& px = image.frames.at(0).pixels;
    // The expected bytes are linear 0.214 as 127 and alpha 0.5 as 128, then 4.0 clamped to 255, −1
    // clamped to 0, and 0.5 as 188.
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 8), (std::vector<std::uint8_t>{0, 127, 255, 128, 255, 0, 188, 255}));
}

TEST(FormatDecoders, IcoTakesTheLargestPictureAsPngOrBitmap)
{
    const auto rgba = patternRgba(180);
    Bytes png;
    // The PNG keeps alpha 180, so a PNG stored inside an ICO must come back as RGBA unchanged.
    stbi_write_png_to_func(appendTo, &png, kWidth, kHeight, 4, rgba.data(), kWidth * 4);

    // A 32-bit bitmap stored bottom-up, height doubled for the (empty) mask.
    Bytes dib = bytesOf(std::string("\x28\0\0\0\4\0\0\0\4\0\0\0\1\0\x20\0", 16) + std::string(24, '\0'));
    // Rows are written bottom-up from y = 1 to 0, each pixel in B, G, R, A order.
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = rgba.data() + (y * kWidth + x) * 4;
            for (std::uint8_t b : {p[2], p[1], p[0], p[3]})
                dib.push_back(static_cast<std::byte>(b));
        }
    dib.resize(dib.size() + 8, std::byte{0}); // the AND mask, 4 bytes per row

    for (const Bytes* picture : {&png, &dib}) {
        // A 1 × 1 entry first that points nowhere useful, then the real picture.
        std::string directory("\0\0\1\0\2\0", 6);
        directory += std::string("\1\1\0\0\1\0\x20\0\1\0\0\0\0\0\0\0", 16);
        directory += std::string("\4\2\0\0\1\0\x20\0", 8);
        const std::uint32_t size = static_cast<std::uint32_t>(picture->size());
        // The picture starts after 6 + 16 + 16 = 38 bytes of header and entries.
        const std::uint32_t offset = 6 + 32;
        // Size and offset are written little-endian, low byte first.
        for (std::uint32_t v : {size, offset})
            for (int i = 0; i < 4; ++i)
                directory += static_cast<char>((v >> (8 * i)) & 0xFF);
        Bytes ico = bytesOf(directory);
        ico.insert(ico.end(), picture->begin(), picture->end());
        const Image image = decode(ico);
        // The 4 × 2 entry is chosen over the 1 × 1 one, so the decoded size is the real picture's,
        // for both the PNG and the bitmap.
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        EXPECT_EQ(image.colorType, ColorType::Rgba);
        EXPECT_EQ(image.frames.at(0).pixels, rgba);
    }
}

TEST(FormatDecoders, PvrVersion3UncompressedAndCompressedRefused)
{
    const auto rgba = patternRgba(77);
    // The header is 52 bytes, and the raw pixels follow it directly.
    std::string header("PVR\3\0\0\0\0" "rgba\x08\x08\x08\x08" "\0\0\0\0\0\0\0\0" "\2\0\0\0\4\0\0\0\1\0\0\0\1\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0", 52);
    std::string pvr = header;
    pvr.append(rgba.begin(), rgba.end());
    const Image image = decode(bytesOf(pvr));
    EXPECT_EQ(image.colorType, ColorType::Rgba);
    EXPECT_EQ(image.frames.at(0).pixels, rgba);

    std::string compressed = header;
    // Bytes 8 to 15 are overwritten to name a compressed pixel format, and 64 zero bytes follow as
    // its data.
    compressed.replace(8, 8, std::string("\4\0\0\0\0\0\0\0", 8)); // PVRTC 4 bpp RGBA
    compressed.append(64, '\0');
    try {
        decode(bytesOf(compressed));
        FAIL() << "a compressed texture decoded";
    } catch (const Error& error) {
        // A compressed format must be refused as Unsupported, not decoded and not reported as
        // Malformed.
        EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
    }
}

// Damaged or absurd headers fail with the right kind before any big allocation.
TEST(FormatDecoders, AbsurdSizesAndCutOffDataFail)
{
    // 100000 × 100000 is 10^10 pixels, so LimitExceeded is expected before any pixel data is read.
    std::string pnm = "P6\n100000 100000\n255\n";
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[13] = tga[14] = tga[15] = '\xFF';
    tga[16] = 24;
    // Apart from the PNM, each input is a bare or cut-off header, so the expected kind separates a
    // size limit from malformed data.
    const std::pair<std::string, ErrorKind> cases[] = {
        {pnm, ErrorKind::LimitExceeded},
        {std::string("GIF89a\xA0\x86\x01\x00", 10), ErrorKind::Malformed},
        {std::string("\0\0\1\0\1\0", 6), ErrorKind::Malformed},
        {std::string("PVR\3", 4), ErrorKind::Malformed},
        {std::string("II*\0\x08\0\0\0", 8), ErrorKind::Malformed},
        {"\x76\x2F\x31\x01", ErrorKind::Malformed},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ErrorKind::Malformed},
    };
    for (const auto& [bytes, kind] : cases) {
        try {
            decode(bytesOf(bytes));
            // Only the first 8 bytes are printed, since the inputs are binary.
            ADD_FAILURE() << "decoded: " << bytes.substr(0, 8);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), kind) << bytes.substr(0, 8) << ": " << error.what();
        }
    }
}

} // namespace
} // namespace compactra::image
