/*
 * Checks the JPEG encoder by walking the marker segments of its output. segmentsOf splits a file
 * into payloads keyed by marker, up to and including the scan header, and each test reads frame,
 * quantization, JFIF and EXIF fields out of those payloads. scaled rebuilds the expected
 * quantization tables from the standard ones, so DQT contents can be compared entry by entry.
 * gradient builds the RGBA input most tests encode, and one test also hands its files to djpeg
 * when that tool is installed.
 */
#include "common/Error.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ranges>
#include <span>

namespace compactra::image {
namespace {

// The IJG standard tables in natural order and the zigzag order DQT stores them in.
constexpr std::array<int, 64> kLuminance = {16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
                                            14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
                                            18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
                                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// kZigzag[i] is the natural-order index of the i-th zigzag entry, so reading basic[kZigzag[i]] for
// i = 0..63 puts a natural-order table into DQT order.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The table as written for `quality`, in zigzag order: the IJG scaling rule.
std::array<int, 64> scaled(const std::array<int, 64>& basic, int quality)
{
    // Below 50 the scale divides and from 50 up it subtracts. Quality 40 gives 5000 / 40 = 125,
    // quality 85 gives 200 - 170 = 30, and quality 50 gives 100, which leaves the tables
    // unchanged.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::array<int, 64> out{};
    for (int i = 0; i < 64; ++i)
        out[i] = std::clamp((basic[kZigzag[i]] * scale + 50) / 100, 1, 255);
    return out;
}

// Payloads of each marker segment, without marker and length bytes, grouped by marker code in file
// order; a marker seen twice keeps both payloads.
struct Segments {
    std::map<int, std::vector<std::vector<std::uint8_t>>> byMarker;
};

// The marker segments before the scan data.
Segments segmentsOf(const std::vector<std::byte>& jpeg)
{
    Segments segments;
    const auto* p = reinterpret_cast<const std::uint8_t*>(jpeg.data());
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0xD8);
    // Starts just past the two-byte SOI marker checked above.
    std::size_t at = 2;
    // Stops at the first byte that is not a marker prefix, or when fewer than four bytes remain
    // for a marker and its length.
    while (at + 4 <= jpeg.size() && p[at] == 0xFF) {
        const int marker = p[at + 1];
        // The big-endian length counts its own two bytes but not the marker, so the payload runs
        // from at + 4 to at + 2 + length, which is also where the next marker starts.
        const std::size_t length = (p[at + 2] << 8) | p[at + 3];
        segments.byMarker[marker].emplace_back(p + at + 4, p + at + 2 + length);
        // The SOS segment is kept but ends the walk, because entropy-coded data follows and is not
        // split into segments this way.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return segments;
}

// Red rises by 16 per column and green by 32 per row, wrapping modulo 256 past x = 15 or y = 7 (as
// in the 64 × 48 picture below). Blue is fixed at 128, column 0 has alpha 0 and every other column
// has alpha 255.
Image gradient(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.colorType = ColorType::Rgba;
    Frame frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32),
                                                     128, static_cast<std::uint8_t>(x == 0 ? 0 : 255)});
    image.frames.push_back(std::move(frame));
    return image;
}

// Qualities on both sides of 50 must each give one baseline frame of the given size, all three
// components at 1×1, and the two standard tables scaled for that quality.
TEST(JpegEncoder, BaselineFullResolutionWithTheScaledStandardTables)
{
    for (const int quality : {40, 50, 55, 60, 70, 85}) {
        SCOPED_TRACE(quality);
        const Segments s = segmentsOf(encodeJpeg(gradient(16, 8), {.quality = quality}));

        ASSERT_EQ(s.byMarker.count(0xC0), 1u); // SOF0: baseline
        const auto& frame = s.byMarker.at(0xC0)[0];
        EXPECT_EQ(frame[0], 8);                  // precision
        // Frame header payload: precision, then height and width as big-endian 16-bit values, then
        // the component count, then three bytes per component holding id, sampling factors and
        // table index.
        EXPECT_EQ((frame[1] << 8) | frame[2], 8); // height
        EXPECT_EQ((frame[3] << 8) | frame[4], 16);
        ASSERT_EQ(frame[5], 3);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(frame[6 + c * 3 + 1], 0x11) << "component " << c;

        std::map<int, std::array<int, 64>> tables;
        for (const auto& dqt : s.byMarker.at(0xDB)) {
            // One DQT segment may carry several tables. With 8-bit entries each table takes 65
            // bytes: one byte of precision and id, then 64 values in zigzag order.
            for (std::size_t at = 0; at + 65 <= dqt.size(); at += 65) {
                ASSERT_EQ(dqt[at] >> 4, 0); // 8-bit entries
                std::array<int, 64> values{};
                for (int i = 0; i < 64; ++i)
                    values[i] = dqt[at + 1 + i];
                // The low nibble is the table id; a later table with the same id overwrites an
                // earlier one in the map.
                tables[dqt[at] & 15] = values;
            }
        }
        // Table 0 must hold the scaled luminance values and table 1 the scaled chrominance values.
        EXPECT_EQ(tables.at(0), scaled(kLuminance, quality));
        EXPECT_EQ(tables.at(1), scaled(kChrominance, quality));

        const auto& jfif = s.byMarker.at(0xE0)[0];
        // The APP0 identifier includes its terminating zero, hence the explicit length 5 on both
        // sides.
        EXPECT_EQ(std::string(jfif.begin(), jfif.begin() + 5), std::string("JFIF\0", 5));
        EXPECT_EQ(jfif[5], 1); // version 1.1
        EXPECT_EQ(jfif[6], 1);
        EXPECT_EQ(jfif[7], 0); // no units
        // Density of 1 by 1, which with units 0 gives only the aspect ratio.
        EXPECT_EQ((jfif[8] << 8) | jfif[9], 1);
        EXPECT_EQ((jfif[10] << 8) | jfif[11], 1);
        EXPECT_EQ(s.byMarker.count(0xE1), 0u); // no EXIF without a source block
    }
}

// The image's EXIF bytes must appear verbatim after the six-byte identifier in a single APP1
// segment. Setting writeExif = false must drop that segment even though the image still carries
// the block.
TEST(JpegEncoder, ExifIsWrittenExactlyWhenTheSourceHadIt)
{
    Image image = gradient(8, 8);
    const std::vector<std::byte> exif = {std::byte{'M'}, std::byte{'M'}, std::byte{0}, std::byte{42},
                                         std::byte{0},   std::byte{0},   std::byte{0}, std::byte{8}};
    image.exif = exif;
    const Segments s = segmentsOf(encodeJpeg(image, {.quality = 70}));
    ASSERT_EQ(s.byMarker.count(0xE1), 1u);
    const auto& app1 = s.byMarker.at(0xE1)[0];
    EXPECT_EQ(std::string(app1.begin(), app1.begin() + 6), std::string("Exif\0\0", 6));
    // The payload holds uint8_t and the source holds std::byte, so the source is mapped to uint8_t
    // for the element-wise comparison.
    EXPECT_TRUE(std::ranges::equal(std::span(app1).subspan(6), std::as_bytes(std::span(exif)) |
                                                                   std::views::transform([](std::byte b) { return static_cast<std::uint8_t>(b); })));
    EXPECT_EQ(segmentsOf(encodeJpeg(image, {.quality = 70, .writeExif = false})).byMarker.count(0xE1), 0u);
}

TEST(JpegEncoder, GreyAndPalettePicturesBecomeColourJpegsThatDjpegReads)
{
    Image grey;
    grey.width = 5;
    grey.height = 3;
    grey.colorType = ColorType::Grey;
    grey.bitDepth = 2;
    // Each byte 0b11100100 packs four 2-bit samples, 3 2 1 0. rowBytes() gives the packed row
    // size, so five samples take two bytes per row.
    grey.frames.push_back({std::vector<std::uint8_t>(grey.rowBytes() * 3, 0b11100100)});
    Image palette;
    palette.width = 4;
    palette.height = 4;
    palette.colorType = ColorType::Palette;
    palette.palette = {{255, 0, 0, 255}, {0, 0, 255, 128}};
    // Every pixel is index 1, the entry with alpha 128.
    palette.frames.push_back({std::vector<std::uint8_t>(16, 1)});

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "compactra-jpeg";
    std::filesystem::create_directories(dir);
    for (const auto& [name, picture] : {std::pair{"grey.jpg", grey}, std::pair{"palette.jpg", palette}}) {
        const auto jpeg = encodeJpeg(picture, {.quality = 85});
        writeFileAtomically(dir / name, jpeg);
        // djpeg is run only when the shell finds it; otherwise only encoding and writing the files
        // are checked.
        if (std::system("command -v djpeg >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(("djpeg " + (dir / name).string() + " >/dev/null").c_str()), 0) << name;
        }
    }
    std::filesystem::remove_all(dir);

    // With two palette entries only indices 0 and 1 exist, so encodeJpeg must raise Error for this
    // picture.
    palette.frames[0].pixels[0] = 7; // no such colour
    EXPECT_THROW(encodeJpeg(palette, {}), Error);
}

// The PDF tool's page options: 4:2:0, fitted Huffman tables, and one component for
// an 8-bit grey picture (a 2-bit one still widens to colour).
TEST(JpegEncoder, PageOptionsHalveChromaFitTablesAndKeepGrey)
{
    const Image colour = gradient(64, 48);
    const std::vector<std::byte> standard = encodeJpeg(colour, {.quality = 80});
    const std::vector<std::byte> page = encodeJpeg(colour, {.quality = 80, .halfChroma = true, .optimizeCoding = true});
    const Segments segments = segmentsOf(page);
    const auto& frame = segments.byMarker.at(0xC0)[0];
    ASSERT_EQ(frame[5], 3);
    // 0x22 on luma and 0x11 on both chroma components means chroma is stored at half width and
    // half height.
    EXPECT_EQ(frame[6 + 1], 0x22);
    EXPECT_EQ(frame[6 + 3 + 1], 0x11);
    EXPECT_EQ(frame[6 + 6 + 1], 0x11);
    // Fitted Huffman tables must differ from the standard ones, and the whole file must come out
    // smaller than the 4:4:4 encode with standard tables.
    EXPECT_NE(segments.byMarker.at(0xC4), segmentsOf(standard).byMarker.at(0xC4));
    EXPECT_LT(page.size(), standard.size());

    Image grey;
    grey.width = 16;
    grey.height = 8;
    grey.colorType = ColorType::Grey;
    std::vector<std::uint8_t> ramp(16 * 8);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i * 2);
    grey.frames.push_back({ramp});
    // Byte 5 of the SOF payload is the component count: 1 with keepGrey, 3 without.
    EXPECT_EQ(segmentsOf(encodeJpeg(grey, {.keepGrey = true})).byMarker.at(0xC0)[0][5], 1);
    EXPECT_EQ(segmentsOf(encodeJpeg(grey, {})).byMarker.at(0xC0)[0][5], 3);
    grey.bitDepth = 2;
    // rowBytes() now follows the 2-bit depth, so the buffer is cut to the packed size before
    // encoding.
    grey.frames[0].pixels.resize(grey.rowBytes() * 8);
    EXPECT_EQ(segmentsOf(encodeJpeg(grey, {.keepGrey = true})).byMarker.at(0xC0)[0][5], 3);
}

} // namespace
} // namespace compactra::image
