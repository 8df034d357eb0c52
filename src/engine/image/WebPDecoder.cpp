/*
 * Decodes a WebP into an Image of one or more frames. The bitstream's features give the size,
 * which is checked against the limits, and say whether alpha is present. The libwebp animation
 * decoder then yields each composited RGBA canvas in turn, copied whole or with its alpha dropped.
 * Decoding stops at limits.maxFrames, and a failure after the first frame keeps the frames already
 * decoded.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace compactra::image {

namespace {

// Lets unique_ptr free the decoder through libwebp's own delete call on every exit, including each
// throw below.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

} // namespace

// Still and animated WebP alike go through the animation decoder, which hands
// over whole RGBA canvases with the blending already done.
Image decodeWebP(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK)
        throw Error(ErrorKind::Malformed, "The WebP data is damaged");
    checkDimensions(features.width, features.height, limits);

    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData input{data, bytes.size()};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&input, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw Error(ErrorKind::Malformed, "The WebP data is damaged");

    Image image;
    image.width = static_cast<int>(info.canvas_width);
    image.height = static_cast<int>(info.canvas_height);
    image.colorType = features.has_alpha ? ColorType::Rgba : ColorType::Rgb;
    // Every canvas the decoder hands over has the full canvas size, so one pixel count serves all
    // frames.
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    FrameBudget budget(limits);
    int previousTimestamp = 0;
    while (image.frames.size() < limits.maxFrames && WebPAnimDecoderHasMoreFrames(decoder.get())) {
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp)) {
            if (!image.frames.empty())
                break; // keep the frames that decoded
            throw Error(ErrorKind::Malformed, "The WebP data is damaged");
        }
        // Each frame is counted against the budget built from the limits before its pixels are
        // copied.
        budget.take(image.width, image.height);
        Frame frame;
        // libwebp's timestamps are cumulative, so a duration is the difference from the previous
        // one: timestamps 100 and 250 give durations 100 and 150.
        frame.durationMs = timestamp - previousTimestamp;
        previousTimestamp = timestamp;
        if (features.has_alpha) {
            frame.pixels.assign(rgba, rgba + pixels * 4);
        } else {
            // Without alpha, the fourth byte of each RGBA pixel is dropped: pixel i's bytes 4i to
            // 4i+2 go to 3i to 3i+2.
            frame.pixels.resize(pixels * 3);
            for (std::size_t i = 0; i < pixels; ++i)
                std::copy_n(rgba + i * 4, 3, frame.pixels.data() + i * 3);
        }
        image.frames.push_back(std::move(frame));
    }
    if (image.frames.empty())
        throw Error(ErrorKind::Malformed, "The WebP data holds no picture");
    return image;
}

} // namespace compactra::image
