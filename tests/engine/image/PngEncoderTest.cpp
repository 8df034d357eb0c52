/*
 * Checks the PNG encoder and the PNG/APNG decoder through round trips and through the chunk
 * sequence they produce. chunksOf splits a file into typed chunk payloads, and filterBytes
 * inflates the concatenated IDAT data to read each row's filter byte. pngcheckAccepts writes the
 * file to a temporary path and runs the external pngcheck tool on it. Corpus-based tests skip when
 * the corpus folder is absent; the rest build their images in memory.
 */
#include "Corpus.h"
#include "common/Files.h"
#include "image/ImageDecoder.h"
#include "image/PngEncoder.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace compactra::image {
namespace {

namespace fs = std::filesystem;

// One chunk's four-letter type and payload; the length and CRC are not kept.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads a big-endian 32-bit value. The first byte is widened to uint32_t so that shifting it by 24
// cannot overflow a signed int.
std::uint32_t big32(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

std::vector<Chunk> chunksOf(const std::vector<std::byte>& png)
{
    std::vector<Chunk> chunks;
    const auto* p = reinterpret_cast<const std::uint8_t*>(png.data());
    // Starts after the eight-byte signature. Each chunk is 4 length + 4 type + data + 4 CRC bytes,
    // so the next one is 12 + length further on, and the loop needs 12 bytes left to read a chunk.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big32(p + at);
        chunks.push_back({std::string(reinterpret_cast<const char*>(p + at + 4), 4), {p + at + 8, p + at + 8 + length}});
        at += 12 + length;
    }
    return chunks;
}

// The filter byte in front of every row of the first frame.
std::vector<std::uint8_t> filterBytes(const std::vector<std::byte>& png, const Image& image)
{
    std::vector<std::uint8_t> stream;
    for (const Chunk& chunk : chunksOf(png))
        if (chunk.type == "IDAT")
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
    // Each inflated row is one filter byte plus rowBytes() of pixels, so the first frame takes row
    // × height bytes. Only IDAT is gathered, never fdAT, so this covers the first frame alone.
    const std::size_t row = image.rowBytes() + 1;
    std::vector<std::uint8_t> raw(row * image.height);
    uLongf size = raw.size();
    // uncompress fails when the inflated data does not fit raw, so this also checks that IDAT
    // holds no more than the first frame.
    EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), stream.size()), Z_OK);
    std::vector<std::uint8_t> filters;
    for (int y = 0; y < image.height; ++y)
        filters.push_back(raw[row * y]);
    return filters;
}

bool pngcheckAccepts(const std::vector<std::byte>& png)
{
    // The process id in the name keeps test processes running in parallel from sharing one file.
    const fs::path path = fs::temp_directory_path() / ("compactra-pngcheck-" + std::to_string(::getpid()) + ".png");
    writeFileAtomically(path, png);
    // Any nonzero status counts as rejection, including the shell's status when pngcheck is not
    // installed.
    const int status = std::system(("pngcheck -q " + path.string() + " >/dev/null").c_str());
    fs::remove(path);
    return status == 0;
}

// Every basic PngSuite picture (all colour types and depths, plain and interlaced)
// written again keeps colour type, depth, palette and pixels, with Paeth rows.
TEST(PngEncoder, PngSuiteRoundTripsExactly)
{
    const auto folder = testing::corpusFolder("png");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    int files = 0;
    for (const auto& item : fs::directory_iterator(*folder / "pngsuite")) {
        const std::string name = item.path().filename().string();
        // Only files whose names start with "bas" are used; the count check at the end expects at
        // least 30 of them.
        if (!name.starts_with("bas"))
            continue;
        ++files;
        const Image source = decode(readWholeFile(item.path()));
        const std::vector<std::byte> png = encodePng(source);
        const Image again = decode(png);
        EXPECT_EQ(again.colorType, source.colorType) << name;
        EXPECT_EQ(again.bitDepth, source.bitDepth) << name;
        EXPECT_EQ(again.palette, source.palette) << name;
        EXPECT_EQ(again.frames.at(0).pixels, source.frames.at(0).pixels) << name;
        // Palette rows must carry filter 0 (none) and rows of every other colour type filter 4
        // (Paeth).
        const std::uint8_t expected = source.colorType == ColorType::Palette ? 0 : 4;
        for (std::uint8_t filter : filterBytes(png, source))
            ASSERT_EQ(filter, expected) << name;
        EXPECT_TRUE(pngcheckAccepts(png)) << name;
    }
    EXPECT_GE(files, 30);
}

// Three RGBA frames of 100, 101 and 102 ms must be written as an animation. The first frame's data
// goes in IDAT, and fcTL and fdAT share one sequence counter that starts at 0.
TEST(PngEncoder, FramesBecomeAnAnimationWithSequencedChunks)
{
    Image image;
    image.width = 3;
    image.height = 2;
    image.colorType = ColorType::Rgba;
    for (int i = 0; i < 3; ++i)
        image.frames.push_back({std::vector<std::uint8_t>(24, static_cast<std::uint8_t>(40 * i)), 100 + i});
    const auto png = encodePng(image);
    std::vector<std::string> types;
    std::vector<std::uint32_t> sequence;
    for (const Chunk& chunk : chunksOf(png)) {
        types.push_back(chunk.type);
        if (chunk.type == "fcTL" || chunk.type == "fdAT")
            sequence.push_back(big32(chunk.data.data()));
        if (chunk.type == "acTL") {
            // The first acTL field is the frame count.
            EXPECT_EQ(big32(chunk.data.data()), 3u);
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL", "fdAT", "IEND"}));
    EXPECT_EQ(sequence, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(pngcheckAccepts(png));
    const Image again = decode(png);
    ASSERT_EQ(again.frames.size(), 3u);
    // With maxFrames = 1, decoding keeps only the first frame.
    EXPECT_EQ(decode(png, {.limits = {.maxFrames = 1}}).frames.size(), 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.frames[i].pixels, image.frames[i].pixels) << i;
        EXPECT_EQ(again.frames[i].durationMs, image.frames[i].durationMs) << i;
    }

    // Cut to one frame, the image must be written as a plain PNG with neither acTL nor fcTL.
    image.frames.resize(1);
    for (const Chunk& chunk : chunksOf(encodePng(image)))
        EXPECT_TRUE(chunk.type != "acTL" && chunk.type != "fcTL") << "a still picture has no animation chunks";
}

// Pictures larger than one piece of the deflate stream, still and animated, are
// valid PNGs with every pixel and every row's Paeth filter kept.
TEST(PngEncoder, LargePicturesDeflatedInPiecesReadBackExactly)
{
    // The fixed seed makes the noise, and so the encoded file, the same on every run.
    std::mt19937 random(3);
    Image image;
    image.width = 900;
    image.height = 700;
    image.colorType = ColorType::Rgba;
    // The first pass encodes a still picture and the second adds a frame, so at this size both the
    // IDAT path and the fdAT path are checked.
    for (int frame = 0; frame < 2; ++frame) {
        std::vector<std::uint8_t> pixels(image.rowBytes() * image.height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i / 4 % 251 + random() % 3); // a quiet gradient
        image.frames.push_back({std::move(pixels), 40});
        const std::vector<std::byte> png = encodePng(image);
        EXPECT_TRUE(pngcheckAccepts(png)) << image.frames.size() << " frames";
        const Image again = decode(png);
        ASSERT_EQ(again.frames.size(), image.frames.size());
        for (std::size_t i = 0; i < image.frames.size(); ++i)
            EXPECT_EQ(again.frames[i].pixels, image.frames[i].pixels) << "frame " << i;
        // filterBytes reads IDAT only, so these are the first frame's rows.
        for (const std::uint8_t filter : filterBytes(png, image))
            ASSERT_EQ(filter, 4);
    }
}

// Only entry 0 has alpha below 255, so tRNS must hold a single byte and PLTE all three entries at
// three bytes each.
TEST(PngEncoder, PaletteTransparencyIsWrittenOnlyAsFarAsNeeded)
{
    Image image;
    image.width = 2;
    image.height = 1;
    image.colorType = ColorType::Palette;
    image.palette = {{1, 2, 3, 0}, {4, 5, 6, 255}, {7, 8, 9, 255}};
    image.frames.push_back({{0, 2}});
    for (const Chunk& chunk : chunksOf(encodePng(image))) {
        if (chunk.type == "tRNS") {
            EXPECT_EQ(chunk.data, (std::vector<std::uint8_t>{0}));
        }
        if (chunk.type == "PLTE") {
            EXPECT_EQ(chunk.data.size(), 9u);
        }
    }
    // On decoding, the entries beyond the tRNS data must come back with alpha 255.
    EXPECT_EQ(decode(encodePng(image)).palette, image.palette);
}

// Animated PNGs from other projects' suites: disposal, blending and timing.
TEST(PngDecoder, CorpusAnimationsComposeAsTheFormatSays)
{
    const auto folder = testing::corpusFolder("png");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    struct Case {
        const char* file;
        std::size_t frames;
        std::array<std::uint8_t, 4> lastTopLeft;
        int firstDurationMs;
    };
    const Case cases[] = {
        {"dispose_op_background.png", 3, {0, 0, 0, 0}, 100},     // cleared to transparent
        {"dispose_op_previous.png", 3, {0, 255, 0, 255}, 100},   // back to the frame before
        {"mode_16bit.png", 2, {0, 0, 128, 255}, 100},            // half-transparent blue over opaque black
        {"delay_zero_denom.png", 2, {255, 255, 0, 255}, 500},    // denominator 0 counts as 100
        {"chunk_actl_after_idat.png", 1, {0, 255, 0, 255}, 0},   // not an animation at all
        {"split_fdat.png", 1, {0, 255, 0, 255}, 1000},       // one frame from two fdAT chunks
    };
    // Each case gives the expected frame count, the first pixel of the last composed frame, and
    // the first frame's duration.
    for (const Case& c : cases) {
        const Image image = decode(readWholeFile(*folder / "apng" / c.file));
        ASSERT_EQ(image.frames.size(), c.frames) << c.file;
        const auto& last = image.frames.back().pixels;
        // Composed frames are read as 8-bit RGBA, so the first four bytes are the top-left pixel,
        // even for the 16-bit source.
        EXPECT_EQ((std::array<std::uint8_t, 4>{last[0], last[1], last[2], last[3]}), c.lastTopLeft) << c.file;
        EXPECT_EQ(image.frames[0].durationMs, c.firstDurationMs) << c.file;
    }
}

} // namespace
} // namespace compactra::image
