/*
 * Writes an Image as PNG, or as APNG when it has more than one frame. Each frame's rows are
 * Paeth-filtered (palette rows stay unfiltered), zlib-compressed and cut into chunks of at most 1
 * MiB. The first frame goes into IDAT and the later ones into fdAT. All frames share the image's
 * size, palette and colour type, and each one covers the whole canvas.
 */
#include "image/PngEncoder.h"

#include "common/DeflatePieces.h"
#include "common/Error.h"
#include "image/PngChunks.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string_view>

namespace compactra::image {

namespace {

// A compressed stream longer than this is split across several IDAT or fdAT chunks.
constexpr std::size_t kIdatChunkBytes = 1 << 20;

// PNG's colour type codes; a value outside the enum falls back to grey.
std::uint8_t colourTypeCode(ColorType type)
{
    switch (type) {
    case ColorType::Grey: return 0;
    case ColorType::Rgb: return 2;
    case ColorType::Palette: return 3;
    case ColorType::GreyAlpha: return 4;
    case ColorType::Rgba: return 6;
    }
    return 0;
}

// PNG's predictor picks the neighbour nearest to a + b − c, with ties going to a, then b. Example:
// a = 10, b = 20, c = 15 gives p = 15 and picks c.
std::uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// The frame's rows, each behind its filter byte: Paeth, or none for palettes.
std::vector<std::uint8_t> filteredRows(const Image& image, const std::vector<std::uint8_t>& pixels)
{
    const std::size_t row = image.rowBytes();
    // Paeth looks one whole pixel back (at least one byte for packed depths).
    const std::size_t back = std::max<std::size_t>(1, static_cast<std::size_t>(channelCount(image.colorType)) * image.bitDepth / 8);
    const bool filter = image.colorType != ColorType::Palette;
    std::vector<std::uint8_t> out = pixelBuffer((row + 1) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* current = pixels.data() + row * y;
        // On the first row b and c are 0, which makes Paeth the same as taking the left byte.
        const std::uint8_t* above = y > 0 ? current - row : nullptr;
        std::uint8_t* o = out.data() + (row + 1) * y;
        *o++ = filter ? 4 : 0;
        if (!filter) {
            std::copy_n(current, row, o);
            continue;
        }
        for (std::size_t i = 0; i < row; ++i) {
            const int a = i >= back ? current[i - back] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= back ? above[i - back] : 0;
            // The difference wraps modulo 256, which is how a decoder undoes it.
            o[i] = static_cast<std::uint8_t>(current[i] - paeth(a, b, c));
        }
    }
    return out;
}

// fcTL for one frame: it covers the canvas, is not disposed and replaces what was there.
std::vector<std::byte> frameControl(std::uint32_t sequence, const Image& image, const Frame& frame)
{
    std::vector<std::byte> body;
    png::putBig32(body, sequence);
    png::putBig32(body, static_cast<std::uint32_t>(image.width));
    png::putBig32(body, static_cast<std::uint32_t>(image.height));
    png::putBig32(body, 0); // x offset
    png::putBig32(body, 0); // y offset
    // Delays above 65,535 ms are clipped, so 70,000 ms is written as 65,535.
    png::putBig16(body, static_cast<std::uint16_t>(std::clamp(frame.durationMs, 0, 65535)));
    png::putBig16(body, 1000); // the delay is in milliseconds
    body.push_back(std::byte{0});   // dispose: none
    body.push_back(std::byte{0});   // blend: source
    return body;
}

} // namespace

std::vector<std::byte> encodePng(const Image& image, const PngOptions& options)
{
    // Empty pictures and short frame buffers are refused before any byte is written.
    if (image.frames.empty() || image.width < 1 || image.height < 1)
        throw Error(ErrorKind::Malformed, "The picture has no pixels to write");
    const std::size_t frameBytes = image.rowBytes() * static_cast<std::size_t>(image.height);
    for (const Frame& frame : image.frames)
        if (frame.pixels.size() < frameBytes)
            throw Error(ErrorKind::Malformed, "The picture's pixel data is shorter than its size");
    std::vector<std::byte> out(reinterpret_cast<const std::byte*>(png::kSignature.data()),
                               reinterpret_cast<const std::byte*>(png::kSignature.data()) + png::kSignature.size());

    std::vector<std::byte> header;
    png::putBig32(header, static_cast<std::uint32_t>(image.width));
    png::putBig32(header, static_cast<std::uint32_t>(image.height));
    header.push_back(static_cast<std::byte>(image.bitDepth));
    header.push_back(static_cast<std::byte>(colourTypeCode(image.colorType)));
    header.insert(header.end(), 3, std::byte{0}); // deflate, adaptive filtering, no interlace
    png::appendChunk(out, "IHDR", header);

    if (image.colorType == ColorType::Palette) {
        if (image.palette.empty() || image.palette.size() > 256)
            throw Error(ErrorKind::Malformed, "The picture's palette is empty or too long for PNG");
        std::vector<std::byte> colours, alphas;
        for (const auto& entry : image.palette)
            for (int i = 0; i < 3; ++i)
                colours.push_back(static_cast<std::byte>(entry[i]));
        // tRNS lists alphas up to the last entry that is not opaque.
        const auto lastTranslucent = std::find_if(image.palette.rbegin(), image.palette.rend(), [](const auto& e) { return e[3] != 255; });
        // Example: alphas 255, 128, 255 give a tRNS of 255, 128. An all-opaque palette gives none,
        // since rend().base() is begin().
        for (auto it = image.palette.begin(); it != lastTranslucent.base(); ++it)
            alphas.push_back(static_cast<std::byte>((*it)[3]));
        png::appendChunk(out, "PLTE", colours);
        if (!alphas.empty())
            png::appendChunk(out, "tRNS", alphas);
    }

    // A single frame gives a plain PNG with no acTL or fcTL.
    const bool animated = image.frames.size() > 1;
    // fcTL and fdAT share this counter: frame 0's fcTL takes 0, then frame 1's fcTL takes 1 and
    // its fdAT pieces take 2, 3 and so on.
    std::uint32_t sequence = 0;
    if (animated) {
        std::vector<std::byte> control;
        png::putBig32(control, static_cast<std::uint32_t>(image.frames.size()));
        png::putBig32(control, 0); // play forever
        png::appendChunk(out, "acTL", control);
    }
    for (std::size_t index = 0; index < image.frames.size(); ++index) {
        const Frame& frame = image.frames[index];
        if (animated)
            png::appendChunk(out, "fcTL", frameControl(sequence++, image, frame));
        const std::vector<std::byte> stream = zlibCompress(filteredRows(image, frame.pixels), {.level = options.level});
        for (std::size_t at = 0; at < stream.size(); at += kIdatChunkBytes) {
            const auto piece = std::span(stream).subspan(at, std::min(kIdatChunkBytes, stream.size() - at));
            // Frame 0 is stored as IDAT after its fcTL, so the default image is the first frame
            // and readers without APNG show it.
            if (index == 0) {
                png::appendChunk(out, "IDAT", piece);
            } else {
                std::vector<std::byte> data;
                png::putBig32(data, sequence++);
                data.insert(data.end(), piece.begin(), piece.end());
                png::appendChunk(out, "fdAT", data);
            }
        }
    }
    png::appendChunk(out, "IEND", {});
    return out;
}

} // namespace compactra::image
