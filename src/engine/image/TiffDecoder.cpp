/*
 * Decodes TIFF pages from memory into RGB or RGBA frames through libtiff's client I/O. Source is
 * the cursor handed to libtiff as the handle: the read, seek and size callbacks move it over the
 * span, and the write and mapping callbacks refuse. onError stores libtiff's first error text in
 * it so that the thrown Malformed message can quote it. The first page fixes the size and colour
 * type, and later pages join as frames until the frame limit or the last directory.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace compactra::image {

namespace {

struct Source {
    std::span<const std::byte> bytes;
    toff_t at = 0;
    std::string error;
};

tmsize_t readProc(thandle_t handle, void* out, tmsize_t count)
{
    auto* source = static_cast<Source*>(handle);
    // Reading at or past the end of the span returns 0 bytes.
    if (count < 0 || source->at >= source->bytes.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    // The position may land past the span; readProc then returns nothing.
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes.size() : 0;
    source->at = base + offset;
    return source->at;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* source = static_cast<Source*>(user);
    // Only the first error is kept; vsnprintf cuts it to 255 characters.
    if (source->error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        source->error = text;
    }
    return 1;
}

// Warnings are dropped.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

// Every page goes through libtiff's RGBA reader, which knows all photometric
// interpretations and the TIFF orientation tag. Pages of another size than the
// first are left out: the model holds frames of one size.
Image decodeTiff(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    Source source{bytes};
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &source);
    // No single allocation beyond what the largest allowed page needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.maxPixels * 4));
    // "r" opens read-only and "m" keeps libtiff from mapping the data, in line with mapProc's
    // refusal.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("memory", "rm", &source, readProc, writeProc, seekProc, closeProc,
                                                            sizeProc, mapProc, unmapProc, options.get()));
    const auto damaged = [&] { return Error(ErrorKind::Malformed, "The TIFF data is damaged: " + source.error); };
    if (!tiff)
        throw damaged();

    Image image;
    FrameBudget budget(limits);
    do {
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        if (image.frames.empty()) {
            checkDimensions(width, height, limits);
            image.width = static_cast<int>(width);
            image.height = static_cast<int>(height);
            std::uint16_t extraCount = 0;
            std::uint16_t* extraKinds = nullptr;
            TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
            // Any extra sample makes the whole image RGBA; otherwise the raster's alpha byte is
            // dropped.
            image.colorType = extraCount > 0 ? ColorType::Rgba : ColorType::Rgb;
        } else if (static_cast<int>(width) != image.width || static_cast<int>(height) != image.height) {
            // In a do-while, continue jumps to the loop condition, so the next directory is still
            // read.
            continue;
        }
        char reason[1024] = "";
        if (!TIFFRGBAImageOK(tiff.get(), reason)) {
            // A later page that libtiff cannot convert is skipped; only the first page must
            // convert.
            if (!image.frames.empty())
                continue;
            throw Error(ErrorKind::Unsupported, std::string("This TIFF picture cannot be read: ") + reason);
        }
        // Charges this page to the frame budget built from the limits before its raster is
        // allocated.
        budget.take(width, height);
        const std::size_t pixels = static_cast<std::size_t>(width) * height;
        std::vector<std::uint32_t> raster(pixels);
        if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            if (!image.frames.empty())
                break;
            throw damaged();
        }
        const int channels = channelCount(image.colorType);
        Frame frame;
        frame.pixels.resize(pixels * channels);
        for (std::size_t i = 0; i < pixels; ++i) {
            // TIFFGetR, TIFFGetG, TIFFGetB and TIFFGetA pull the single bytes out of the packed
            // pixel.
            const std::uint32_t abgr = raster[i];
            std::uint8_t* out = frame.pixels.data() + i * channels;
            out[0] = static_cast<std::uint8_t>(TIFFGetR(abgr));
            out[1] = static_cast<std::uint8_t>(TIFFGetG(abgr));
            out[2] = static_cast<std::uint8_t>(TIFFGetB(abgr));
            if (channels == 4)
                out[3] = static_cast<std::uint8_t>(TIFFGetA(abgr));
        }
        image.frames.push_back(std::move(frame));
    } while (image.frames.size() < limits.maxFrames && TIFFReadDirectory(tiff.get()));
    return image;
}

} // namespace compactra::image
