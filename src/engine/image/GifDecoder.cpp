/*
 * Decodes a GIF held in memory through giflib, feeding it bytes from a Source cursor. The record
 * loop collects each image as a RawFrame of palette indices, paired with the graphics control
 * extension read just before it, and a FrameBudget is charged for every frame buffer. A lone
 * full-screen image is returned as a palette picture; otherwise each frame is expanded to RGBA and
 * composited through AnimationCanvas, which applies the GIF disposal rules.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"
#include "image/AnimationCanvas.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace compactra::image {

namespace {

struct Source {
    std::span<const std::byte> bytes;
    std::size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<Source*>(gif->UserData);
    // Hands over fewer bytes than asked near the end of the buffer, and 0 past it.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void fail(int code)
{
    const char* reason = GifErrorString(code);
    throw Error(ErrorKind::Malformed, std::string("The GIF data is damaged: ") + (reason ? reason : "unknown error"));
}

// One image of the stream as giflib hands it over: a rectangle of palette indices.
struct RawFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 4>> colours;
    std::vector<std::uint8_t> indices;
    // Defaults for an image without a graphics control extension: no disposal, no delay, no
    // transparency.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
};

// Without any colour table the indices are shown as grey levels, as browsers do.
std::vector<std::array<std::uint8_t, 4>> paletteOf(const ColorMapObject* map, int transparent)
{
    std::vector<std::array<std::uint8_t, 4>> colours;
    // Without a map there are 256 grey entries, so every index has a colour.
    for (int i = 0; i < (map ? map->ColorCount : 256); ++i) {
        const std::uint8_t alpha = i == transparent ? 0 : 255;
        if (map) {
            const GifColorType& c = map->Colors[i];
            colours.push_back({c.Red, c.Green, c.Blue, alpha});
        } else {
            const auto level = static_cast<std::uint8_t>(i);
            colours.push_back({level, level, level, alpha});
        }
    }
    return colours;
}

RawFrame readFrame(GifFileType* gif, const GraphicsControlBlock& control, FrameBudget& budget)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        fail(gif->Error);
    const GifImageDesc& desc = gif->Image;
    // Charged before the index buffer is allocated, so an oversized frame fails before any memory
    // is taken.
    budget.take(desc.Width, desc.Height);
    RawFrame frame{desc.Left, desc.Top, desc.Width, desc.Height};
    frame.control = control;
    // A local colour table takes precedence over the global one.
    frame.colours = paletteOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap, control.TransparentColor);
    frame.indices.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const auto readRow = [&](int y) {
        if (DGifGetLine(gif, frame.indices.data() + static_cast<std::size_t>(y) * frame.width, frame.width) == GIF_ERROR)
            fail(gif->Error);
    };
    if (desc.Interlace) {
        // The four passes of an interlaced GIF, by starting row and step.
        constexpr int kStart[] = {0, 4, 2, 1};
        constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < frame.height; y += kStep[pass])
                readRow(y);
    } else {
        for (int y = 0; y < frame.height; ++y)
            readRow(y);
    }
    return frame;
}

// A single picture that fills the whole screen keeps its palette; anything else
// (animation, a partial frame) is composited onto RGBA canvases.
bool keepsPalette(const std::vector<RawFrame>& frames, int width, int height)
{
    return frames.size() == 1 && frames[0].left == 0 && frames[0].top == 0 && frames[0].width == width
        && frames[0].height == height;
}

} // namespace

Image decodeGif(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    Source source{bytes};
    int code = 0;
    GifHandle gif(DGifOpen(&source, readFromMemory, &code));
    if (!gif)
        fail(code);

    FrameBudget budget(limits);
    std::vector<RawFrame> frames;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    // Decoding stops quietly after maxFrames images.
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE && frames.size() < limits.maxFrames;) {
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            if (!frames.empty())
                break; // a stream cut off after whole frames still shows them
            fail(gif->Error);
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // A graphics control block applies only to the image that follows it, so it is reset
            // afterwards.
            frames.push_back(readFrame(gif.get(), control, budget));
            control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        } else if (type == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &function, &block) == GIF_ERROR)
                fail(gif->Error);
            // block[0] is the sub-block length; the graphics control data needs 4 bytes.
            if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            // All remaining sub-blocks must be consumed before the next record can be read.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    fail(gif->Error);
            }
        }
    }
    if (frames.empty())
        throw Error(ErrorKind::Malformed, "The GIF data holds no picture");

    // Some writers leave the screen size at 0; the frames then define it.
    int width = gif->SWidth;
    int height = gif->SHeight;
    // E.g. frames at (0,0) 10x10 and (5,5) 10x10 give a 15x15 screen.
    if (width <= 0 || height <= 0) {
        width = height = 0;
        for (const RawFrame& f : frames) {
            width = std::max(width, f.left + f.width);
            height = std::max(height, f.top + f.height);
        }
    }
    checkDimensions(width, height, limits);

    Image image;
    image.width = width;
    image.height = height;
    image.bitDepth = 8;
    if (keepsPalette(frames, width, height)) {
        image.colorType = ColorType::Palette;
        image.palette = std::move(frames[0].colours);
        // DelayTime counts hundredths of a second; times 10 gives thousandths.
        image.frames.push_back({std::move(frames[0].indices), frames[0].control.DelayTime * 10});
        return image;
    }

    image.colorType = ColorType::Rgba;
    AnimationCanvas canvas(width, height);
    for (const RawFrame& f : frames) {
        // Every composited frame is a full canvas copy, so each one is charged at screen size.
        budget.take(width, height);
        // A transparent index, or one the palette lacks, lets the canvas show through.
        std::vector<std::uint8_t> rgba(f.indices.size() * 4, 0);
        for (std::size_t i = 0; i < f.indices.size(); ++i)
            if (f.indices[i] < f.colours.size())
                std::memcpy(&rgba[i * 4], f.colours[f.indices[i]].data(), 4);
        // Background disposal clears to transparent rather than to the background colour; other
        // modes keep the canvas.
        const auto dispose = f.control.DisposalMode == DISPOSE_BACKGROUND ? AnimationCanvas::Dispose::Clear
            : f.control.DisposalMode == DISPOSE_PREVIOUS                  ? AnimationCanvas::Dispose::RestorePrevious
                                                                          : AnimationCanvas::Dispose::Keep;
        // draw returns the canvas as this frame shows it, before its own disposal takes effect.
        image.frames.push_back({canvas.draw(rgba, {f.left, f.top, f.width, f.height}, AnimationCanvas::Blend::Over, dispose),
                                f.control.DelayTime * 10});
    }
    return image;
}

} // namespace compactra::image
