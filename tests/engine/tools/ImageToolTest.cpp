#include "Bytes.h"
#include "Scratch.h"
#include "Pictures.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/Exif.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "tools/ImageTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace compactra::imagetool {
namespace {

namespace fs = std::filesystem;
using namespace compactra::image;
using compactra::testing::gradientPicture;
using compactra::testing::noisePng;
using compactra::testing::grainyPhoto;

constexpr std::int64_t kMiB = 1 << 20;

class ImageToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = compactra::testing::scratchFolder("image-tool");
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "tmp");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path write(const std::string& name, const std::vector<std::byte>& bytes)
    {
        const fs::path path = m_folder / name;
        writeFileAtomically(path, bytes);
        return path;
    }

    tools::ToolOutcome compress(const fs::path& picked)
    {
        return compressImage(picked, {.temporaryFolder = m_folder / "tmp", .nowMilliseconds = ++m_now,
                                      .log = [this](const std::string& line) { m_log.push_back(line); }});
    }

    fs::path m_folder;
    std::int64_t m_now = 1700000000000;
    std::vector<std::string> m_log;
};

// A JPEG padded after its end marker to exactly `bytes`, so that the file's size
// class is chosen by the test while the picture stays small to decode.
std::vector<std::byte> jpegOfSize(int width, int height, std::int64_t bytes)
{
    std::vector<std::byte> jpeg = encodeJpeg(gradientPicture(width, height), {.quality = 30});
    jpeg.resize(static_cast<std::size_t>(bytes), std::byte{0});
    return jpeg;
}

// The first luminance quantiser, which tells the quality the file was written at.
int firstQuantiser(const fs::path& jpeg)
{
    const auto bytes = readWholeFile(jpeg);
    for (std::size_t i = 0; i + 5 < bytes.size(); ++i)
        if (bytes[i] == std::byte{0xFF} && bytes[i + 1] == std::byte{0xDB})
            return static_cast<int>(bytes[i + 5]);
    return -1;
}

TEST(ImageToolSizes, ImageSizeClassesAreStrictlyGreaterThan)
{
    const std::pair<std::int64_t, ImageSizeClass> cases[] = {
        {12'582'913, {1280, 50}},
        {12'582'912, {1600, 60}}, // exactly 12 MiB
        {6'291'457, {1600, 60}},
        {6'291'456, {1920, 70}},  // exactly 6 MiB
        {3'145'729, {1920, 70}},
        {3'145'728, {1920, 85}},  // exactly 3 MiB
        {0, {1920, 85}},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(imageSizeClass(bytes), expected) << bytes;
    EXPECT_FALSE(imageRetryAllowed(1'048'576));
    EXPECT_TRUE(imageRetryAllowed(1'048'577));
}

TEST(ImageToolSizes, RetryWidthIsAlways1280)
{
    EXPECT_EQ(scaledToWidth({4000, 3000}, kRetryWidth), (PixelSize{1280, 960}));
    EXPECT_EQ(scaledToWidth({640, 480}, kRetryWidth), (PixelSize{1280, 960}));   // enlarged
    EXPECT_EQ(scaledToWidth({1000, 3000}, kRetryWidth), (PixelSize{1280, 3840})); // tall stays tall
}

TEST_F(ImageToolTest, SizeClassesChooseLimitAndQualityAtTheirBoundaries)
{
    // 16 → 5 (quality 85), 10 (70), 13 (60), 16 (50) for the first standard entry.
    struct Case {
        std::int64_t bytes;
        int width;
        int quantiser;
    };
    const Case cases[] = {
        {12 * kMiB + 1, 1280, 16}, {12 * kMiB, 1600, 13}, {6 * kMiB + 1, 1600, 13},
        {6 * kMiB, 1920, 10},      {3 * kMiB + 1, 1920, 10}, {3 * kMiB, 1920, 5},
    };
    for (const Case& c : cases) {
        const fs::path picked = write("class.jpg", jpegOfSize(2400, 1200, c.bytes));
        const tools::ToolOutcome result = compress(picked);
        ASSERT_NE(result.resultFile, picked) << c.bytes;
        const Image out = decode(readWholeFile(result.resultFile));
        EXPECT_EQ(out.width, c.width) << c.bytes;
        EXPECT_EQ(out.height, c.width / 2) << c.bytes;
        EXPECT_EQ(firstQuantiser(result.resultFile), c.quantiser) << c.bytes;
        EXPECT_EQ(result.originalSize, c.bytes);
        EXPECT_EQ(result.resultSize, static_cast<std::int64_t>(fs::file_size(result.resultFile)));
        EXPECT_EQ(result.savedPercent, static_cast<double>(c.bytes - result.resultSize) / static_cast<double>(c.bytes) * 100) << c.bytes;
    }
}

// The saving is (P - L) / P x 100 to the last bit: (1 - L / P) x 100 differs from it
// in the last place for some sizes, which shows as 48.12 % against 48.13 %. The
// re-encoding's length does not depend on the padding, so the padding is chosen
// where the two forms differ.
TEST_F(ImageToolTest, TheSavingIsTakenInTheToolsOwnForm)
{
    const std::int64_t length = compress(write("probe.jpg", jpegOfSize(2400, 1200, 2 * kMiB))).resultSize;
    const auto own = [&](std::int64_t picked) { return static_cast<double>(picked - length) / static_cast<double>(picked) * 100; };
    const auto other = [&](std::int64_t picked) { return (1 - static_cast<double>(length) / static_cast<double>(picked)) * 100; };
    std::int64_t picked = 2 * kMiB;
    while (own(picked) == other(picked))
        ++picked;
    ASSERT_LT(picked, 2 * kMiB + 10'000);
    const tools::ToolOutcome result = compress(write("saving.jpg", jpegOfSize(2400, 1200, picked)));
    ASSERT_EQ(result.resultSize, length);
    EXPECT_EQ(result.savedPercent, own(picked));
}

TEST_F(ImageToolTest, TargetSizesFollowTheLongerSide)
{
    const std::tuple<int, int, std::int64_t, int, int> cases[] = {
        {4000, 3000, 13 * kMiB, 1280, 960},
        {1000, 3000, 4 * kMiB, 640, 1920},
        {1920, 1080, 2 * kMiB, 1920, 1080}, // not resized
    };
    for (const auto& [w, h, bytes, ew, eh] : cases) {
        const tools::ToolOutcome result = compress(write("size.jpg", jpegOfSize(w, h, bytes)));
        const Image out = decode(readWholeFile(result.resultFile));
        EXPECT_EQ(out.width, ew) << w << "x" << h;
        EXPECT_EQ(out.height, eh) << w << "x" << h;
    }
}

TEST_F(ImageToolTest, OutputNamesAreTimeStampedInTheTemporaryFolder)
{
    // Grain makes the lossless file larger than any JPEG of it.
    Image grainy = gradientPicture(300, 200);
    std::mt19937 random(3);
    for (auto& sample : grainy.frames[0].pixels)
        sample = static_cast<std::uint8_t>(sample ^ (random() & 7));
    const tools::ToolOutcome result = compress(write("name.png", encodePng(grainy)));
    EXPECT_EQ(result.resultFile.string(), (m_folder / "tmp").string() + "/compressed_1700000000001.jpg");
    EXPECT_EQ(downloadFileName(1700000000123), "compressed_image_1700000000123.jpg");
    const auto download = [&](std::int64_t now) {
        return tools::findTool("image")->deliver(m_folder / "name.png", result, m_folder, now);
    };
    const auto copy = download(42);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, m_folder / "compressed_image_42.jpg");
    EXPECT_EQ(readWholeFile(*copy), readWholeFile(result.resultFile));
    fs::remove(result.resultFile);
    EXPECT_FALSE(download(43)) << "a result that has gone downloads nothing";
}

TEST_F(ImageToolTest, LargerReencodingsRetryAboveOneMebibyteAndFallBackOtherwise)
{
    const auto big = noisePng(3000, 3000); // ~1.1 MB: retried at 1280 wide, quality 40
    ASSERT_GT(static_cast<std::int64_t>(big.size()), kMiB);
    const fs::path bigFile = write("noise.png", big);
    const tools::ToolOutcome retried = compress(bigFile);
    EXPECT_EQ(retried.resultFile.filename().string().rfind("compressed_retry_", 0), 0u) << retried.resultFile;
    EXPECT_EQ(decode(readWholeFile(retried.resultFile)).width, 1280);
    EXPECT_EQ(firstQuantiser(retried.resultFile), 20); // quality 40: 16 × 125 %

    const fs::path smallFile = write("small.png", noisePng(400, 400));
    const tools::ToolOutcome kept = compress(smallFile);
    EXPECT_EQ(kept.resultFile, smallFile);
    EXPECT_TRUE(kept.keptOriginal);
    EXPECT_EQ(kept.resultSize, kept.originalSize);
    EXPECT_EQ(kept.savedPercent, 0.0);
    // The larger attempt stays in the temporary folder; nothing is deleted.
    EXPECT_TRUE(fs::exists(m_folder / "tmp" / ("compressed_" + std::to_string(m_now) + ".jpg")));
}

// Sixteen grey levels at random: a PNG of 4 bits a pixel, which no JPEG of it undercuts.
std::vector<std::byte> greyNoisePng(int width, int height)
{
    Image picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = ColorType::Palette;
    picture.bitDepth = 4;
    for (int level = 0; level < 16; ++level) {
        const auto grey = static_cast<std::uint8_t>(level * 17);
        picture.palette.push_back({grey, grey, grey, 255});
    }
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(picture.rowBytes() * static_cast<std::size_t>(height));
    for (auto& b : pixels)
        b = static_cast<std::uint8_t>(random());
    picture.frames.push_back({std::move(pixels)});
    return encodePng(picture);
}

// The retry is exactly 1280 wide whatever the picture's shape: a narrow tall one is
// enlarged, never fitted into 1280 by its longer side.
TEST_F(ImageToolTest, TheRetryEnlargesANarrowPictureTo1280Wide)
{
    const auto picture = greyNoisePng(1200, 1900);
    ASSERT_GT(static_cast<std::int64_t>(picture.size()), kMiB);
    compress(write("narrow.png", picture));
    const fs::path retry = m_folder / "tmp" / ("compressed_retry_" + std::to_string(m_now) + ".jpg");
    ASSERT_TRUE(fs::exists(retry)) << "the first attempt was smaller, so nothing was retried";
    const Image out = decode(readWholeFile(retry));
    EXPECT_EQ(out.width, 1280);
    EXPECT_EQ(out.height, 2027);
}

TEST_F(ImageToolTest, UndecodableAndEmptyFilesEndInTheFallbackWithALogLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"},
        {"photo.heic", std::string("\0\0\0\x18" "ftypheic", 12) + std::string(2 * kMiB, 'x')},
        {"empty.jpg", ""},
    };
    for (const auto& [name, content] : cases) {
        m_log.clear();
        const fs::path picked = write(name, compactra::testing::bytesOf(content));
        const tools::ToolOutcome result = compress(picked);
        EXPECT_EQ(result.resultFile, picked) << name;
        EXPECT_EQ(result.resultSize, static_cast<std::int64_t>(content.size())) << name;
        EXPECT_EQ(result.savedPercent, 0.0) << name;
        ASSERT_FALSE(m_log.empty()) << name;
        EXPECT_EQ(m_log[0].rfind(std::string(kAttemptFailedLog), 0), 0u) << m_log[0];
        // Only the large one is retried.
        EXPECT_EQ(m_log.size(), content.size() > kMiB ? 2u : 1u) << name;
    }
    EXPECT_THROW(compress(m_folder / "missing.jpg"), Error);
}

// A temporary folder that cannot take the JPEG fails the job; it never passes for a
// picture that did not get smaller.
TEST_F(ImageToolTest, AnUnwritableTemporaryFolderFailsInsteadOfKeepingTheOriginal)
{
    const fs::path picked = write("photo.jpg", jpegOfSize(800, 600, 2 * kMiB));
    try {
        compressImage(picked, {.temporaryFolder = m_folder / "missing", .nowMilliseconds = 1});
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(error.what()).find((m_folder / "missing").string()), std::string::npos) << error.what();
    }
}

TEST_F(ImageToolTest, TurnedPhotosComeOutUprightWithoutTheirOrientation)
{
    Image source = gradientPicture(3000, 2000);
    // Big-endian EXIF with one IFD0 entry: orientation 6.
    source.exif = compactra::testing::bytesOf(std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26));
    std::vector<std::byte> jpeg = encodeJpeg(source, {.quality = 30});
    jpeg.resize(4 * kMiB, std::byte{0});
    const tools::ToolOutcome result = compress(write("turned.jpg", jpeg));
    const Image out = decode(readWholeFile(result.resultFile));
    EXPECT_EQ(out.width, 1280);
    EXPECT_EQ(out.height, 1920);
    EXPECT_FALSE(out.exif.empty());
    EXPECT_EQ(exifOrientation(out.exif), 1);
}

class ImageTargetTest : public ImageToolTest {
protected:
    tools::ToolOutcome compressTo(const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false)
    {
        return compressImage(picked, {.temporaryFolder = m_folder / "tmp", .nowMilliseconds = ++m_now,
                                      .sizeTarget = tools::SizeTarget{maxBytes, allowLowQuality}});
    }
    // The failure of a target that cannot be met, with nothing left behind.
    std::string unreachable(const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false)
    {
        const auto filesBefore = std::distance(fs::directory_iterator(m_folder / "tmp"), fs::directory_iterator());
        try {
            compressTo(picked, maxBytes, allowLowQuality);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_EQ(std::distance(fs::directory_iterator(m_folder / "tmp"), fs::directory_iterator()), filesBefore);
            return error.what();
        }
        ADD_FAILURE() << maxBytes << " was met";
        return {};
    }
};

// The result of one target, asked for again with exactly its size, is the same
// step and the same bytes; one byte less takes a later step. A target that the
// picked file meets already keeps it.
TEST_F(ImageTargetTest, ATargetIsMetAtItsBoundary)
{
    const fs::path picked = write("photo.jpg", grainyPhoto(2400, 1600));
    const auto original = static_cast<std::int64_t>(fs::file_size(picked));

    const tools::ToolOutcome quarter = compressTo(picked, original / 4);
    ASSERT_TRUE(quarter.target && quarter.target->chosen);
    EXPECT_TRUE(quarter.target->met);
    EXPECT_LE(quarter.resultSize, original / 4);
    EXPECT_EQ(quarter.resultSize, static_cast<std::int64_t>(fs::file_size(quarter.resultFile)));
    EXPECT_LE(quarter.target->attempts, tools::kMaxTargetAttempts);

    const tools::ToolOutcome exact = compressTo(picked, quarter.resultSize);
    ASSERT_TRUE(exact.target && exact.target->chosen);
    EXPECT_EQ(*exact.target->chosen, *quarter.target->chosen);
    EXPECT_EQ(exact.resultSize, quarter.resultSize);
    EXPECT_EQ(readWholeFile(exact.resultFile), readWholeFile(quarter.resultFile));

    const tools::ToolOutcome under = compressTo(picked, quarter.resultSize - 1);
    ASSERT_TRUE(under.target && under.target->chosen);
    EXPECT_LT(under.target->chosen->jpegQuality, quarter.target->chosen->jpegQuality);
    EXPECT_LE(under.resultSize, quarter.resultSize - 1);
    const Image decoded = decode(readWholeFile(under.resultFile));
    EXPECT_EQ(std::max(decoded.width, decoded.height), std::min(2400, under.target->chosen->longerSide));

    const tools::ToolOutcome fits = compressTo(picked, original);
    EXPECT_TRUE(fits.keptOriginal);
    EXPECT_EQ(fits.resultFile, picked);
    ASSERT_TRUE(fits.target);
    EXPECT_TRUE(fits.target->met);
    EXPECT_EQ(fits.target->attempts, 0);
}

// Below the floor only on request: a target under every size the search saw
// fails without --allow-low-quality, naming the floor and writing nothing, and is
// met with it; the smallest size seen is itself a target met above the floor.
TEST_F(ImageTargetTest, TheQualityFloorHoldsUnlessLowQualityIsAllowed)
{
    const fs::path picked = write("photo.jpg", grainyPhoto(2400, 1600));
    const std::string message = unreachable(picked, 1000);
    const std::size_t at = message.find(" px on the longer side, is ");
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_NE(message.find("Cannot fit under 1000 bytes: the smallest result, at JPEG quality 30 and 800 px"), std::string::npos)
        << message;
    EXPECT_NE(message.find("--allow-low-quality"), std::string::npos);
    const std::int64_t smallest = std::stoll(message.substr(at + 27));

    const tools::ToolOutcome seen = compressTo(picked, smallest);
    ASSERT_TRUE(seen.target && seen.target->chosen);
    EXPECT_GE(seen.target->chosen->jpegQuality, tools::kQualityFloor.jpegQuality);
    EXPECT_LE(seen.resultSize, smallest);

    // The same steps are tried again, and none fits.
    unreachable(picked, smallest - 1);
    const tools::ToolOutcome below = compressTo(picked, smallest - 1, true);
    ASSERT_TRUE(below.target && below.target->chosen);
    EXPECT_TRUE(below.target->met);
    EXPECT_LE(below.resultSize, smallest - 1);
    const std::string lowest = unreachable(picked, 10, true);
    EXPECT_NE(lowest.find("at JPEG quality 10 and 320 px"), std::string::npos) << lowest;
    EXPECT_EQ(lowest.find("--allow-low-quality"), std::string::npos) << lowest;
}

TEST_F(ImageTargetTest, APictureThatDoesNotDecodeFailsItsTarget)
{
    const fs::path picked = write("broken.jpg", compactra::testing::bytesOf(std::string(5000, 'x')));
    EXPECT_THROW(compressTo(picked, 1000), Error);
    EXPECT_TRUE(fs::is_empty(m_folder / "tmp"));
}

} // namespace
} // namespace compactra::imagetool
