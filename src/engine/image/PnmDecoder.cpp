/*
 * Decodes the Netpbm formats P1 to P6 into a single-frame Image. The caller passes the whole file
 * with its two-byte magic: decodePnm reads the kind from the second byte and hands the rest to
 * Reader, a forward-only cursor. Its number(), bit() and binaryRest() must be called in header
 * order: width, height, the maximum unless the file is a bitmap, then the samples. Any shortfall
 * or out-of-range field ends in the Malformed error thrown by damaged().
 */
#include "image/FormatDecoders.h"

#include "common/Error.h"

#include <string>

namespace compactra::image {

namespace {

[[noreturn]] void damaged(const std::string& what)
{
    throw Error(ErrorKind::Malformed, "The PNM data is damaged: " + what);
}

class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    // A decimal header field or plain-text sample, after whitespace and comments.
    std::uint32_t number()
    {
        skipSpace();
        std::uint64_t value = 0;
        bool any = false;
        while (m_at < m_bytes.size() && isDigit(peek())) {
            value = value * 10 + static_cast<std::uint64_t>(peek() - '0');
            // Checked at every digit, so the value never passes 32 bits before the test and the
            // 64-bit product cannot overflow; leading zeros are accepted.
            if (value > 0xFFFFFFFF)
                damaged("a number is too large");
            ++m_at;
            any = true;
        }
        if (!any)
            damaged("a number is missing");
        return static_cast<std::uint32_t>(value);
    }
    // A plain bitmap sample: one digit, with or without spaces between.
    std::uint8_t bit()
    {
        skipSpace();
        if (m_at >= m_bytes.size() || (peek() != '0' && peek() != '1'))
            damaged("a pixel is missing");
        // Each digit stands alone, so "0110" with no spaces yields four samples.
        return static_cast<std::uint8_t>(m_bytes[m_at++]) - '0';
    }
    // The single whitespace byte between the header and binary samples.
    std::span<const std::byte> binaryRest()
    {
        // Steps over exactly the one byte after the last header number; binary samples start right
        // after it.
        ++m_at;
        return m_at <= m_bytes.size() ? m_bytes.subspan(m_at) : std::span<const std::byte>{};
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    char peek() const { return static_cast<char>(m_bytes[m_at]); }
    void skipSpace()
    {
        while (m_at < m_bytes.size()) {
            const char c = peek();
            if (c == '#') {
                // A comment runs to the end of its line; the line break itself is then eaten as
                // whitespace on the next pass.
                while (m_at < m_bytes.size() && peek() != '\n' && peek() != '\r')
                    ++m_at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++m_at;
            } else {
                return;
            }
        }
    }

    std::span<const std::byte> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

// P1-P6: bitmaps become 1-bit grey (PBM's 1 is black, PNG's is white), grey and
// colour keep 8 or 16 bits with samples stretched from the file's maximum.
Image decodePnm(std::span<const std::byte> bytes, const DecodeLimits& limits)
{
    Reader in(bytes.subspan(2));
    const char kind = static_cast<char>(bytes[1]);
    const bool bitmap = kind == '1' || kind == '4';
    // P1 to P3 are plain text, P4 to P6 binary.
    const bool plain = kind <= '3';
    Image image;
    const std::uint32_t width = in.number();
    const std::uint32_t height = in.number();
    // Bitmaps have no maximum field; 1 lets the range check pass.
    const std::uint32_t maximum = bitmap ? 1 : in.number();
    if (maximum == 0 || maximum > 65535)
        damaged("the maximum sample value is out of range");
    checkDimensions(width, height, limits);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.colorType = (kind == '3' || kind == '6') ? ColorType::Rgb : ColorType::Grey;
    // A maximum above 255 needs two bytes per sample, e.g. a maximum of 1023 gives 16-bit samples.
    image.bitDepth = bitmap ? 1 : maximum > 255 ? 16 : 8;

    const std::size_t rowBytes = image.rowBytes();
    Frame frame;
    frame.pixels.resize(rowBytes * height);
    std::uint8_t* out = frame.pixels.data();
    if (bitmap) {
        if (plain) {
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    if (in.bit() == 0)
                        out[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        } else {
            const auto data = in.binaryRest();
            // Dividing rather than multiplying keeps the size check free of overflow.
            if (data.size() / rowBytes < height)
                damaged("the pixels are cut off");
            for (std::size_t i = 0; i < rowBytes * height; ++i)
                out[i] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(data[i]));
        }
    } else {
        const std::size_t samples = static_cast<std::size_t>(width) * height * channelCount(image.colorType);
        const int sampleBytes = image.bitDepth / 8;
        const std::uint32_t top = image.bitDepth == 16 ? 65535 : 255;
        const auto store = [&](std::size_t i, std::uint32_t value) {
            if (value > maximum)
                value = maximum;
            // Stretches to the full 8- or 16-bit range with rounding, after clamping to the
            // maximum; e.g. maximum 100, value 50 gives (50*255+50)/100 = 128, and maximum 1000,
            // value 500 gives (500*65535+500)/1000 = 32768.
            const std::uint32_t scaled = maximum == top ? value : (value * top + maximum / 2) / maximum;
            if (sampleBytes == 2) {
                // 16-bit samples are stored big-endian.
                out[2 * i] = static_cast<std::uint8_t>(scaled >> 8);
                out[2 * i + 1] = static_cast<std::uint8_t>(scaled);
            } else {
                out[i] = static_cast<std::uint8_t>(scaled);
            }
        };
        if (plain) {
            for (std::size_t i = 0; i < samples; ++i)
                store(i, in.number());
        } else {
            const auto data = in.binaryRest();
            if (data.size() / sampleBytes < samples)
                damaged("the pixels are cut off");
            const auto* d = reinterpret_cast<const std::uint8_t*>(data.data());
            for (std::size_t i = 0; i < samples; ++i)
                store(i, sampleBytes == 2 ? (std::uint32_t{d[2 * i]} << 8) | d[2 * i + 1] : d[i]);
        }
    }
    image.frames.push_back(std::move(frame));
    return image;
}

} // namespace compactra::image
