/*
 * Decodes an OpenEXR file held in memory into an 8-bit RGB or RGBA picture. MemoryStream gives the
 * OpenEXR library a seekable view of the byte span. decodeOpenExr reads the whole data window as
 * half-float RGBA into one buffer and then converts each pixel: colour through toSrgb8, alpha by
 * plain scaling. Library exceptions become Malformed errors, while an Error raised inside keeps
 * its own kind.
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

namespace compactra::image {

namespace {

class MemoryStream final : public Imf::IStream {
public:
    explicit MemoryStream(std::span<const std::byte> bytes)
        : Imf::IStream("memory")
        , m_bytes(bytes)
    {
    }

    bool read(char out[], int count) override
    {
        // Compared against the bytes left so that no sum can wrap; m_at never passes the end,
        // because seekg clamps it.
        if (count < 0 || static_cast<std::size_t>(count) > m_bytes.size() - m_at)
            throw std::runtime_error("the data ends early");
        std::memcpy(out, m_bytes.data() + m_at, static_cast<std::size_t>(count));
        m_at += static_cast<std::size_t>(count);
        // True while bytes remain after the ones just copied.
        return m_at < m_bytes.size();
    }
    std::uint64_t tellg() override { return m_at; }
    // A seek past the end lands at the end, so the next read that needs bytes throws.
    void seekg(std::uint64_t position) override { m_at = std::min<std::uint64_t>(position, m_bytes.size()); }

private:
    std::span<const std::byte> m_bytes;
    std::size_t m_at = 0;
};

// Scene-linear half floats to 8-bit sRGB, clipped to the displayable range.
std::uint8_t toSrgb8(float linear)
{
    // NaN becomes 0 and infinities are clipped, so lround only sees 0..255. Example: linear 0.5
    // encodes to about 0.7354, which gives 187.5 and rounds to 188.
    const float v = std::clamp(std::isnan(linear) ? 0.0f : linear, 0.0f, 1.0f);
    const float encoded = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0f));
}

} // namespace

Image decodeOpenExr(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    try {
        MemoryStream stream(bytes);
        // The header is read here with one thread; a damaged header throws before any pixel buffer
        // exists.
        Imf::RgbaInputFile file(stream, 1);
        const Imath::Box2i window = file.dataWindow();
        // Computed in 64 bits, since max − min + 1 can go past the int range.
        const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
        const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
        checkDimensions(width, height, limits);

        std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width * height));
        // The library addresses the buffer by data-window coordinates; the base is
        // computed as an address so that no out-of-range pointer is formed.
        const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(pixels.data())
            - static_cast<std::uintptr_t>((window.min.y * width + window.min.x) * std::int64_t{sizeof(Imf::Rgba)});
        // Strides are in Rgba units, so pixel (x, y) sits at base + x + y × width. Example: a
        // window that starts at (10, 5) and is 100 wide puts (10, 5) at pixels[0].
        file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, static_cast<std::size_t>(width));
        file.readPixels(window.min.y, window.max.y);

        Image image;
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.colorType = (file.channels() & Imf::WRITE_A) ? ColorType::Rgba : ColorType::Rgb;
        const int channels = channelCount(image.colorType);
        Frame frame;
        frame.pixels.resize(pixels.size() * channels);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            std::uint8_t* out = frame.pixels.data() + i * channels;
            out[0] = toSrgb8(pixels[i].r);
            out[1] = toSrgb8(pixels[i].g);
            out[2] = toSrgb8(pixels[i].b);
            if (channels == 4) // alpha is coverage, not light: no transfer curve
                out[3] = static_cast<std::uint8_t>(std::lround(std::clamp(static_cast<float>(pixels[i].a), 0.0f, 1.0f) * 255.0f));
        }
        image.frames.push_back(std::move(frame));
        return image;
    } catch (const Error&) {
        // Passed on unchanged, so a LimitExceeded from checkDimensions is not turned into
        // Malformed.
        throw;
    } catch (const std::exception& error) {
        throw Error(ErrorKind::Malformed, std::string("The OpenEXR data is damaged: ") + error.what());
    }
}

} // namespace compactra::image
