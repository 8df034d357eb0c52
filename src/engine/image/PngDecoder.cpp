/*
 * Decodes PNG through libpng and adds APNG animation on top. decodeStill reads the default image
 * in the file's own colour type, depth and palette, and libpng errors reach it as a longjmp that
 * becomes an Error. decodePng then walks the chunks itself. When an acTL comes before the image
 * data, each frame is rebuilt as a standalone PNG, decoded by decodeStill and composed on an
 * AnimationCanvas into 8-bit RGBA frames.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "image/AnimationCanvas.h"
#include "image/PngChunks.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace compactra::image {

namespace {

// The input and a read cursor, given to libpng as its I/O pointer.
struct Source {
    std::span<const std::byte> bytes;
    std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Compared against the bytes left so that no sum can wrap; png_error does not return, so the
    // copy never runs past the end.
    if (count > source->bytes.size() - source->at)
        png_error(png, "the PNG data ends early");
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

void onError(png_structp png, png_const_charp message)
{
    // The message goes into the string passed to png_create_read_struct, because the jump that
    // follows skips any normal return; the setjmp branch in decodeStill puts it into the Error.
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

} // namespace

// The default image, as libpng reads it.
Image decodeStill(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, onError, onWarning);
    if (!png)
        throw Error(ErrorKind::Io, "Cannot start PNG decoding");
    png_infop info = png_create_info_struct(png);
    Source source{bytes};
    // libpng reports errors by jumping back to setjmp, which runs no destructors:
    // every object that owns memory is made before it.
    Image image;
    Frame frame;
    std::vector<png_bytep> rows;
    // Reached again through onError for any libpng error, including the read and size checks
    // below; the thrown Error then unwinds image, frame and rows as usual.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: " + message);
    }
    png_set_read_fn(png, &source, readFromMemory);
    // Metadata we never use is skipped unread: libpng would otherwise allocate and
    // clear whatever a text chunk's length claims, 1 GiB for a 57-byte file, or
    // allocate an eXIf's claim, 1.9 GB for a 730-byte one.
    static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0sPLT\0iCCP\0tIME\0hIST\0eXIf";
    // Ten names, each four letters followed by a NUL; the last one ends with the literal's own
    // NUL.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 10);
    // A bad CRC on an ancillary chunk is ignored, as browsers do; on a critical one it fails.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // checkDimensions throws a C++ exception, which would skip png_destroy_read_struct, so the
    // struct is freed here first.
    try {
        checkDimensions(width, height, limits);
    } catch (const Error&) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw; // as it is: a budget's refusal must stay one
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // No conversion is requested, so the depth and the rows stay as stored: 16-bit samples
    // big-endian, and depths under 8 packed several to a byte.
    image.bitDepth = png_get_bit_depth(png, info);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
        image.colorType = ColorType::Grey;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        image.colorType = ColorType::GreyAlpha;
        break;
    case PNG_COLOR_TYPE_RGB:
        image.colorType = ColorType::Rgb;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        image.colorType = ColorType::Rgba;
        break;
    // Only the palette type is left. Entries past the tRNS list are opaque, and count stays 0
    // unless a palette is found.
    default: {
        image.colorType = ColorType::Palette;
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        for (int i = 0; i < count; ++i)
            image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue,
                                     static_cast<std::uint8_t>(i < alphaCount ? alphas[i] : 255)});
    }
    }
    // png_read_image then joins Adam7 passes into whole rows; this must come before
    // png_read_update_info, which makes rowbytes reflect it.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Deflate expands at most 1032-fold, so a short file cannot hold a large
    // picture: refuse it before allocating what its header claims.
    if (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) * height > (bytes.size() + 1024) * std::uint64_t{1032})
        png_error(png, "the file is too short for the size its header claims");

    // The check above allows a 1,000-byte file at most (1,000 + 1,024) × 1,032 = 2,088,768 bytes
    // of rows.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // One buffer with rowBytes per row and no padding; rows points libpng at each one.
    frame.pixels = pixelBuffer(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = frame.pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    // Consumes the chunks after the image data through IEND, so damage there also fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.frames.push_back(std::move(frame));
    return image;
}

namespace {

// Animated PNG (APNG 1.0). Debian's libpng reads only the default image, so the
// frames are found here and each is decoded by libpng as a small PNG of its own
// (the header resized, the palette copied, fdAT made IDAT), then composed.

struct RawChunk {
    std::string_view type;
    std::span<const std::byte> data;
};

// Lists the chunks after the 8-byte signature and stops at IEND or where the bytes run out.
std::vector<RawChunk> chunksOf(std::span<const std::byte> bytes)
{
    std::vector<RawChunk> chunks;
    // Each chunk needs 12 bytes besides its data: length, type and CRC.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = png::readBig32(bytes, at);
        // Here at + 12 ≤ size holds, so the subtraction cannot wrap. Example: in 100 bytes with at
        // = 8, a length above 80 ends the list.
        if (length > bytes.size() - at - 12)
            break; // libpng has already judged the file; a cut-off tail ends the list
        const auto type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        const auto whole = bytes.subspan(at + 4, 4 + length);
        const bool animation = type == "acTL" || type == "fcTL" || type == "fdAT";
        // Only acTL, fcTL and fdAT are checked, since the frames are built from them; the CRC
        // after the data covers `whole`, that is the type and the data.
        if (animation && png::readBig32(bytes, at + 8 + length) != libdeflate_crc32(0, whole.data(), whole.size()))
            throw Error(ErrorKind::Malformed, "The PNG data is damaged: an animation chunk's CRC is wrong");
        chunks.push_back({type, bytes.subspan(at + 8, length)});
        at += 12 + length;
        if (type == "IEND")
            break;
    }
    return chunks;
}

struct FrameControl {
    std::uint32_t width, height, x, y;
    int durationMs;
    std::uint8_t dispose, blend;
    std::vector<std::span<const std::byte>> data; // IDAT bodies, or fdAT bodies after their sequence number
};

// fcTL body: a sequence number at 0 (checked by the caller), then width, height, x and y as 32-bit
// fields, the delay numerator and denominator as 16-bit fields, and the dispose and blend bytes,
// 26 bytes in all.
FrameControl readFrameControl(std::span<const std::byte> body, std::uint32_t canvasWidth, std::uint32_t canvasHeight)
{
    if (body.size() < 26)
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: a frame control chunk is cut off");
    FrameControl f{png::readBig32(body, 4), png::readBig32(body, 8), png::readBig32(body, 12), png::readBig32(body, 16), 0,
                   static_cast<std::uint8_t>(body[24]), static_cast<std::uint8_t>(body[25]), {}};
    const int numerator = (static_cast<std::uint8_t>(body[20]) << 8) | static_cast<std::uint8_t>(body[21]);
    const int denominator = (static_cast<std::uint8_t>(body[22]) << 8) | static_cast<std::uint8_t>(body[23]);
    // A zero denominator means hundredths of a second. Example: 3/0 gives 3000 ÷ 100 = 30 ms, and
    // 1/3 truncates to 333 ms.
    f.durationMs = numerator * 1000 / (denominator == 0 ? 100 : denominator);
    // x and y are checked against the canvas before the subtractions, so nothing wraps. Example: x
    // = 10 and width = 95 on a 100-wide canvas fail because 95 > 90.
    if (f.width == 0 || f.height == 0 || f.x > canvasWidth || f.y > canvasHeight || f.width > canvasWidth - f.x
        || f.height > canvasHeight - f.y)
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: a frame lies outside the picture");
    // These ranges let dispose and blend index the choices in decodeAnimation.
    if (f.dispose > 2 || f.blend > 1)
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: unknown frame disposal or blending");
    return f;
}

// Returns nothing when the file is no animation or has no usable first frame; decodePng then keeps
// the still.
std::optional<Image> decodeAnimation(std::span<const std::byte> bytes, const Image& still, const DecodeLimits& limits)
{
    const std::vector<RawChunk> chunks = chunksOf(bytes);
    // Only an acTL before the image data makes an animation.
    const auto actl = std::find_if(chunks.begin(), chunks.end(), [](const RawChunk& c) { return c.type == "acTL" || c.type == "IDAT"; });
    if (actl == chunks.end() || actl->type != "acTL")
        return std::nullopt;
    // The count in acTL is only used to refuse zero; the frames are those whose fcTL chunks are
    // found.
    if (png::readBig32(actl->data, 0) == 0)
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: an animation without frames");

    const auto width = static_cast<std::uint32_t>(still.width);
    const auto height = static_cast<std::uint32_t>(still.height);
    std::vector<FrameControl> frames;
    std::uint32_t expectedSequence = 0;
    // fcTL and fdAT share one counter that starts at 0; each chunk must carry the next number.
    const auto sequenced = [&](std::span<const std::byte> body) {
        if (png::readBig32(body, 0) != expectedSequence++)
            throw Error(ErrorKind::Malformed, "The PNG data is damaged: animation chunks are out of sequence");
    };
    std::span<const std::byte> header;
    std::vector<RawChunk> paletteChunks;
    // Set when the first fcTL comes before any IDAT: the default image is then frame 0 and its
    // IDAT bodies are that frame's data; otherwise IDAT is not part of the animation.
    bool defaultImageIsFrame = false;
    bool seenImageData = false;
    for (const RawChunk& chunk : chunks) {
        if (chunk.type == "IHDR") {
            header = chunk.data;
        } else if (chunk.type == "PLTE" || chunk.type == "tRNS") {
            paletteChunks.push_back(chunk);
        } else if (chunk.type == "fcTL") {
            sequenced(chunk.data);
            frames.push_back(readFrameControl(chunk.data, width, height));
            if (!seenImageData && frames.size() == 1)
                defaultImageIsFrame = true;
        } else if (chunk.type == "IDAT") {
            seenImageData = true;
            if (defaultImageIsFrame)
                frames.back().data.push_back(chunk.data);
        } else if (chunk.type == "fdAT") {
            sequenced(chunk.data);
            // fdAT is taken only for a frame whose fcTL follows the image data.
            if (frames.empty() || !seenImageData || (defaultImageIsFrame && frames.size() == 1))
                break; // frame data without its frame control: the frames before it stand
            // The four-byte sequence number is dropped, which leaves deflate data as IDAT holds
            // it.
            frames.back().data.push_back(chunk.data.subspan(4));
        }
    }
    // Without a first frame that has data, or with an IHDR other than 13 bytes, the still picture
    // is kept.
    if (frames.empty() || frames[0].data.empty() || header.size() != 13)
        return std::nullopt;
    if (defaultImageIsFrame && (frames[0].width != width || frames[0].height != height || frames[0].x || frames[0].y))
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: the first frame must be the whole picture");

    Image image;
    image.width = still.width;
    image.height = still.height;
    // Every frame comes out as 8-bit RGBA, whatever the file's colour type.
    image.colorType = ColorType::Rgba;
    image.bitDepth = 8;
    FrameBudget budget(limits);
    AnimationCanvas canvas(image.width, image.height);
    for (const FrameControl& f : frames) {
        if (image.frames.size() == limits.maxFrames)
            break;
        if (f.data.empty())
            break; // a frame control with no data after it ends the animation
        // Each frame is charged for a whole canvas and for its own rectangle before anything is
        // decoded.
        budget.take(width, height);
        budget.take(f.width, f.height);
        std::vector<std::byte> framePng(png::kSignature.size());
        std::memcpy(framePng.data(), png::kSignature.data(), framePng.size());
        std::vector<std::byte> frameHeader;
        png::putBig32(frameHeader, f.width);
        png::putBig32(frameHeader, f.height);
        // Bytes 8..12 of the original IHDR hold the bit depth, colour type, compression, filter
        // and interlace, so each frame decodes as the default image would.
        frameHeader.insert(frameHeader.end(), header.begin() + 8, header.end()); // depth, colour type, ...
        png::appendChunk(framePng, "IHDR", frameHeader);
        for (const RawChunk& chunk : paletteChunks)
            png::appendChunk(framePng, chunk.type, chunk.data);
        for (std::span<const std::byte> data : f.data)
            png::appendChunk(framePng, "IDAT", data);
        png::appendChunk(framePng, "IEND", {});
        // Decoded by decodeStill under the same limits, so every libpng check applies to each
        // frame too.
        const std::vector<std::uint8_t> pixels = toRgba8(decodeStill(framePng, limits), 0);

        // Indexed by fcTL's dispose byte, which readFrameControl limits to 0..2.
        constexpr AnimationCanvas::Dispose kDisposals[] = {AnimationCanvas::Dispose::Keep, AnimationCanvas::Dispose::Clear,
                                                            AnimationCanvas::Dispose::RestorePrevious};
        const AnimationCanvas::Rectangle at{static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.width),
                                            static_cast<int>(f.height)};
        // Blend 0 replaces the rectangle and 1 draws over it; the canvas result becomes the stored
        // frame, with the fcTL delay.
        image.frames.push_back({canvas.draw(pixels, at, f.blend == 0 ? AnimationCanvas::Blend::Replace : AnimationCanvas::Blend::Over,
                                            kDisposals[f.dispose]),
                                f.durationMs});
    }
    return image;
}

} // namespace

Image decodePng(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    // The still comes first, so a file that libpng refuses never reaches the chunk walk; its width
    // and height become the animation canvas.
    Image still = decodeStill(bytes, limits);
    if (std::optional<Image> animation = decodeAnimation(bytes, still, limits))
        return std::move(*animation);
    return still;
}

} // namespace compactra::image
