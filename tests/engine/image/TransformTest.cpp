/*
 * Tests orientation, resize and depth-widening helpers on tiny hand-built grey and palette
 * pictures whose expected pixels can be listed in full. It also uses one corpus photo stored in
 * all eight EXIF orientations. The corpus tests decode at one eighth of full size, so 1800 × 1200
 * becomes 225 × 150. They compare each turned copy with the upright one, check that the
 * orientation tag ends at 1, and check that the JPEG encoder keeps the rewritten EXIF block.
 */
#include "Corpus.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/Exif.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/Transform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace compactra::image {
namespace {

// A 4 × 2 grey picture numbered row by row: 0 1 2 3 / 4 5 6 7.
Image numbered()
{
    Image image;
    image.width = 4;
    image.height = 2;
    image.colorType = ColorType::Grey;
    image.frames.push_back({{0, 1, 2, 3, 4, 5, 6, 7}});
    return image;
}

TEST(Transform, EveryOrientationPutsTheRightPixelInEachCorner)
{
    struct Case {
        int orientation;
        int width, height;
        std::vector<std::uint8_t> pixels;
    };
    const Case cases[] = {
        {1, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, 4, 2, {3, 2, 1, 0, 7, 6, 5, 4}},
        {3, 4, 2, {7, 6, 5, 4, 3, 2, 1, 0}},
        {4, 4, 2, {4, 5, 6, 7, 0, 1, 2, 3}},
        {5, 2, 4, {0, 4, 1, 5, 2, 6, 3, 7}},
        {6, 2, 4, {4, 0, 5, 1, 6, 2, 7, 3}}, // turned a quarter clockwise
        {7, 2, 4, {7, 3, 6, 2, 5, 1, 4, 0}},
        {8, 2, 4, {3, 7, 2, 6, 1, 5, 0, 4}}, // a quarter anticlockwise
    };
    for (const Case& c : cases) {
        Image image = numbered();
        // A second identical frame checks that turnUpright turns every frame, not just the first;
        // orientations 5 to 8 also swap width and height.
        image.frames.push_back(image.frames[0]);
        turnUpright(image, c.orientation);
        EXPECT_EQ(image.width, c.width) << c.orientation;
        EXPECT_EQ(image.height, c.height) << c.orientation;
        EXPECT_EQ(image.frames[0].pixels, c.pixels) << c.orientation;
        EXPECT_EQ(image.frames[1].pixels, c.pixels) << "second frame, " << c.orientation;
    }
}

// The corpus holds one photo stored in all eight orientations: turned upright,
// each must match the one stored upright.
TEST(Transform, CorpusPhotosInEveryOrientationComeOutAlike)
{
    const auto folder = testing::corpusFolder("jpeg");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    const auto load = [&](int n) {
        const auto bytes = readWholeFile(*folder / "exif-orientation" / ("Landscape_" + std::to_string(n) + ".jpg"));
        return decode(bytes, {.jpegScaleEighths = 1});
    };
    const Image upright = load(1);
    ASSERT_EQ(exifOrientation(upright.exif), 1);
    for (int n = 2; n <= 8; ++n) {
        Image image = load(n);
        EXPECT_EQ(exifOrientation(image.exif), n);
        applyExifOrientation(image);
        EXPECT_EQ(exifOrientation(image.exif), 1) << n;
        // The EXIF block is rewritten, not dropped.
        EXPECT_FALSE(image.exif.empty()) << n;
        ASSERT_EQ(image.width, upright.width) << n;
        ASSERT_EQ(image.height, upright.height) << n;
        // The summed absolute sample difference is divided by the sample count below; a mean under
        // 8 lets the copies differ slightly instead of requiring exact equality.
        long difference = 0;
        for (std::size_t i = 0; i < image.frames[0].pixels.size(); ++i)
            difference += std::abs(image.frames[0].pixels[i] - upright.frames[0].pixels[i]);
        EXPECT_LT(difference / static_cast<long>(image.frames[0].pixels.size()), 8) << "orientation " << n;
    }
}

// A photo 1800 px wide when upright, to 900 px wide: half the DCT scale is
// enough whichever way it is stored, and the decode plans for the way its EXIF
// block gives (a landscape photo planned for both ways decoded at full size).
TEST(Transform, DctScaleFollowsTheStoredOrientation)
{
    const auto folder = testing::corpusFolder("jpeg");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    // The rule sees the upright size, so 1800 × 1200 gives 900 × (1200 × 900 / 1800) = 900 × 600.
    const TargetRule toWidth900 = [](PixelSize upright) {
        return std::optional(PixelSize{900, upright.height * 900 / upright.width});
    };
    for (int n = 1; n <= 8; ++n) {
        const auto bytes = readWholeFile(*folder / "exif-orientation" / ("Landscape_" + std::to_string(n) + ".jpg"));
        ASSERT_EQ(peekJpeg(bytes)->orientation, n);
        PlannedDecode planned = decodeForResize(bytes, toWidth900);
        // Orientations 5 to 8 store the photo on its side, so the picture, decoded but not yet
        // turned, is 600 × 900.
        const bool turned = n >= 5;
        EXPECT_EQ(planned.image.width, turned ? 600 : 900) << "orientation " << n;
        EXPECT_EQ(planned.image.height, turned ? 900 : 600) << "orientation " << n;
        // fullUpright reports the upright size at full resolution, whatever the stored orientation
        // or the DCT scale chosen.
        EXPECT_EQ(planned.fullUpright, (PixelSize{1800, 1200})) << "orientation " << n;
        applyExifOrientation(planned.image);
        EXPECT_EQ(planned.image.width, 900) << "orientation " << n;
    }
}

TEST(Transform, RemovedOrientationStaysRemovedThroughTheJpegEncoder)
{
    const auto folder = testing::corpusFolder("jpeg");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    Image image = decode(readWholeFile(*folder / "exif-orientation/Landscape_6.jpg"), {.jpegScaleEighths = 1});
    const std::size_t before = image.exif.size();
    applyExifOrientation(image);
    // Removing the orientation shrinks the EXIF block, and the encoder must carry that shorter
    // block through unchanged.
    EXPECT_LT(image.exif.size(), before);
    const Image again = decode(encodeJpeg(image, {.quality = 50}));
    EXPECT_EQ(again.exif, image.exif);
    EXPECT_EQ(exifOrientation(again.exif), 1);
    // At one eighth, the 1800 × 1200 photo stored on its side comes back upright as 225 × 150.
    EXPECT_EQ(again.width, 225);
    EXPECT_EQ(again.height, 150);
}

TEST(Transform, NearestNeighbourTakesTheSampleUnderEachCentre)
{
    Image image = numbered();
    // Halving both sides puts the target centres at source x = 1 and 3, y = 1, which pick samples
    // 5 and 7.
    resize(image, {2, 1}, Sampler::NearestNeighbour);
    EXPECT_EQ(image.frames[0].pixels, (std::vector<std::uint8_t>{5, 7}));

    Image wide = numbered();
    // Doubling the width repeats each sample twice along its row.
    resize(wide, {8, 2}, Sampler::NearestNeighbour);
    EXPECT_EQ(wide.frames[0].pixels, (std::vector<std::uint8_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
}

TEST(Transform, BilinearBlendsByPixelCentres)
{
    Image grey;
    grey.width = 2;
    grey.height = 1;
    grey.colorType = ColorType::Grey;
    grey.frames.push_back({{0, 255}});
    // Target centres map to source x = -0.25, 0.25, 0.75 and 1.25. The outer two clamp to the end
    // samples, and the inner two blend 0 and 255 at 1/4 and 3/4: 63.75 rounds to 64 and 191.25 to
    // 191.
    resize(grey, {4, 1}, Sampler::Bilinear);
    EXPECT_EQ(grey.frames[0].pixels, (std::vector<std::uint8_t>{0, 64, 191, 255}));

    Image deep = grey;
    deep.width = 2;
    deep.bitDepth = 16;
    // Two big-endian 16-bit samples: 0 and 65535.
    deep.frames[0].pixels = {0x00, 0x00, 0xFF, 0xFF};
    resize(deep, {4, 1}, Sampler::Bilinear);
    // The same weights on 16 bits give 16384 (0x4000) and 49151 (0xBFFF), stored big-endian.
    EXPECT_EQ(deep.frames[0].pixels, (std::vector<std::uint8_t>{0x00, 0x00, 0x40, 0x00, 0xBF, 0xFF, 0xFF, 0xFF}));
}

TEST(Transform, PaletteAndSubBytePicturesKeepTheirIndices)
{
    // 1-bit palette, 4 × 1: indices 0 1 1 0 packed in one byte.
    Image image;
    image.width = 4;
    image.height = 1;
    image.colorType = ColorType::Palette;
    image.bitDepth = 1;
    image.palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    image.frames.push_back({{0b0110'0000}});
    // Palette indices are repeated rather than blended, and the result holds one byte per index,
    // so each index appears twice.
    resize(image, {8, 1}, Sampler::Bilinear);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.frames[0].pixels, (std::vector<std::uint8_t>{0, 0, 1, 1, 1, 1, 0, 0}));

    Image grey = numbered();
    grey.bitDepth = 2;
    // With height 1, the four 2-bit samples pack into the single byte below.
    grey.height = 1;
    grey.frames[0].pixels = {0b00'01'10'11};
    // Widening multiplies each 2-bit sample by 255 / 3, so 0, 1, 2 and 3 become 0, 85, 170 and
    // 255.
    widenToByteSamples(grey);
    EXPECT_EQ(grey.frames[0].pixels, (std::vector<std::uint8_t>{0, 85, 170, 255}));
}

TEST(Transform, EmptyTargetAndShortPixelDataFail)
{
    Image image = numbered();
    // A target with zero width must throw.
    EXPECT_THROW(resize(image, {0, 3}, Sampler::Bilinear), Error);
    // Seven bytes for an eight-sample picture: both resize and turnUpright must refuse the short
    // pixel data.
    image.frames[0].pixels.pop_back();
    EXPECT_THROW(resize(image, {2, 1}, Sampler::NearestNeighbour), Error);
    EXPECT_THROW(turnUpright(image, 6), Error);
}

} // namespace
} // namespace compactra::image
