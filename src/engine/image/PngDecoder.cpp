#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <png.h>

#include <cstring>
#include <string>

namespace compactra::image {

namespace {

struct Source {
    std::span<const std::byte> bytes;
    std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->bytes.size() - source->at)
        png_error(png, "the PNG data ends early");
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

void onError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

} // namespace

Image decodePng(std::span<const std::byte> bytes, const DecodeLimits& limits)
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
    volatile bool overLimit = false; // read after the jump back
    std::string limitMessage;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (overLimit)
            throw Error(ErrorKind::LimitExceeded, limitMessage);
        throw Error(ErrorKind::Malformed, "The PNG data is damaged: " + message);
    }
    png_set_read_fn(png, &source, readFromMemory);
    // Metadata we never use is skipped unread: libpng would otherwise allocate and
    // clear whatever a text chunk's length claims, 1 GiB for a 57-byte file.
    static constexpr png_byte kSkipped[] = "tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0sPLT\0iCCP\0tIME\0hIST";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 9);
    // A bad CRC on an ancillary chunk is ignored, as browsers do; on a critical one it fails.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    try {
        checkDimensions(width, height, limits);
    } catch (const Error& error) {
        overLimit = true;
        limitMessage = error.what();
        png_error(png, "limit");
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Deflate expands at most 1032-fold, so a short file cannot hold a large
    // picture: refuse it before allocating what its header claims.
    if (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) * height > (bytes.size() + 1024) * std::uint64_t{1032})
        png_error(png, "the file is too short for the size its header claims");

    // FIXME: APNG frames (acTL/fcTL/fdAT) are not read; Debian's libpng has no APNG
    // support, so animated PNGs decode to their default image only.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    frame.pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = frame.pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image.frames.push_back(std::move(frame));
    return image;
}

} // namespace compactra::image
