#include "Bytes.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ParallelFor.h"
#include "image/ImageDecoder.h"
#include "image/PngEncoder.h"
#include "tools/SizeTarget.h"
#include "tools/Tool.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace compactra::tools {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

constexpr std::int64_t kNow = 1718000000000;
const zip::DosDateTime kOld = zip::DosDateTime::fromUnixTime(1000000000);

// One tool whose pictures inside an archive are its levers, with where it keeps a
// photo, a drawing and a text, and where the photo lands in its result.
struct PackageKind {
    const char* label;
    ToolId tool;
    const char* file;
    const char* photo;
    const char* drawing;
    const char* text;
    const char* photoInResult;
};

const PackageKind kKinds[] = {
    {"docx", ToolId::Docx, "report.docx", "word/media/image1.jpeg", "word/media/image2.png", "word/document.xml", "word/media/image1.jpeg"},
    {"pptx", ToolId::Pptx, "deck.pptx", "ppt/media/image1.jpg", "ppt/media/image2.png", "ppt/slides/slide1.xml", "ppt/media/image1.jpg"},
    // Packed flat again: the folder goes.
    {"zip", ToolId::Zip, "trip.zip", "trip/photo.JPG", "trip/map.png", "notes.txt", "photo.JPG"},
};

std::string textOf(int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "<p>Line " + std::to_string(i * 7919 % 1000) + " of the report, kept as it is.</p>\n";
    return text;
}

class PackageTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("packagetarget");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override
    {
        setCoresPerJob(0);
        fs::remove_all(m_dir);
    }

    fs::path package(const PackageKind& kind, int photoWidth = 1200, int photoHeight = 900)
    {
        const fs::path path = m_dir / kind.file;
        zip::writeArchiveFile({zip::ZipEntry::made(kind.text, bytesOf(textOf(400)), kOld),
                               zip::ZipEntry::made(kind.photo, testing::grainyPhoto(photoWidth, photoHeight), kOld),
                               zip::ZipEntry::made(kind.drawing, image::encodePng(testing::gradientPicture(240, 160)), kOld)},
                              path);
        return path;
    }

    // Each run a millisecond later: a name of its own, entry times in the same second.
    ToolOutcome compressTo(const PackageKind& kind, const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false,
                           std::uint64_t memory = MemoryBudget::kPerInput)
    {
        return descriptor(kind.tool).run(picked, {.temporaryFolder = m_dir / "tmp",
                                                  .nowMilliseconds = ++m_now,
                                                  .memoryPerInput = memory,
                                                  .sizeTarget = SizeTarget{maxBytes, allowLowQuality}});
    }

    // The files in the temporary folder (the ZIP tool's extraction folder is its
    // pick's, not a result).
    std::set<fs::path> temporaryFiles() const
    {
        std::set<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir / "tmp"))
            if (!entry.is_directory())
                files.insert(entry.path());
        return files;
    }

    // The failure of a target that cannot be met, with no file left behind.
    std::string unreachable(const PackageKind& kind, const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false)
    {
        const std::set<fs::path> before = temporaryFiles();
        try {
            compressTo(kind, picked, maxBytes, allowLowQuality);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded) << kind.label;
            EXPECT_EQ(temporaryFiles(), before);
            return error.what();
        }
        ADD_FAILURE() << kind.label << ": " << maxBytes << " was met";
        return {};
    }

    static image::Image photoIn(const PackageKind& kind, const fs::path& result)
    {
        const zip::ZipArchive archive = zip::ZipReader::open(result);
        const zip::ZipEntry* photo = archive.find(kind.photoInResult);
        if (!photo)
            throw std::runtime_error(std::string("no ") + kind.photoInResult);
        const std::span<const std::byte> bytes = photo->uncompressedBytes();
        return image::decode(std::vector<std::byte>(bytes.begin(), bytes.end()));
    }

    fs::path m_dir;
    std::int64_t m_now = kNow;
};

// The result of one target, asked for again with exactly its size, is the same step
// and the same bytes; one byte less takes a lower step. A target that the picked
// file meets already keeps it.
TEST_F(PackageTargetTest, ATargetIsMetAtItsBoundary)
{
    for (const PackageKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const fs::path picked = package(kind);
        const auto original = static_cast<std::int64_t>(fs::file_size(picked));

        const ToolOutcome half = compressTo(kind, picked, original / 2);
        ASSERT_TRUE(half.target && half.target->chosen);
        EXPECT_TRUE(half.target->met);
        EXPECT_FALSE(half.keptOriginal);
        EXPECT_LE(half.resultSize, original / 2);
        EXPECT_EQ(half.resultSize, static_cast<std::int64_t>(fs::file_size(half.resultFile)));
        EXPECT_LE(half.target->attempts, kMaxTargetAttempts);
        const image::Image photo = photoIn(kind, half.resultFile);
        EXPECT_EQ(std::max(photo.width, photo.height), std::min(1200, half.target->chosen->longerSide));
        const std::vector<std::byte> halfBytes = readWholeFile(half.resultFile);

        const ToolOutcome exact = compressTo(kind, picked, half.resultSize);
        ASSERT_TRUE(exact.target && exact.target->chosen);
        EXPECT_EQ(*exact.target->chosen, *half.target->chosen);
        EXPECT_EQ(readWholeFile(exact.resultFile), halfBytes);

        const ToolOutcome under = compressTo(kind, picked, half.resultSize - 1);
        ASSERT_TRUE(under.target && under.target->chosen);
        EXPECT_LT(under.target->chosen->jpegQuality, half.target->chosen->jpegQuality);
        EXPECT_LE(under.resultSize, half.resultSize - 1);

        const ToolOutcome fits = compressTo(kind, picked, original);
        EXPECT_TRUE(fits.keptOriginal);
        EXPECT_EQ(fits.resultFile, picked);
        ASSERT_TRUE(fits.target);
        EXPECT_TRUE(fits.target->met);
        EXPECT_EQ(fits.target->attempts, 0);
    }
}

// Below the floor only on request: a target under every size the search saw fails
// with the exact message and writes nothing; the floor's own size is met at the
// floor, one byte less only with --allow-low-quality.
TEST_F(PackageTargetTest, TheQualityFloorHoldsUnlessLowQualityIsAllowed)
{
    for (const PackageKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const fs::path picked = package(kind);
        const std::string message = unreachable(kind, picked, 1000);
        const std::string head = "Cannot fit under 1000 bytes: the smallest result, at JPEG quality 30 and 800 px on the longer side, is ";
        ASSERT_EQ(message.rfind(head, 0), 0u) << message;
        const std::string smallest = message.substr(head.size(), message.find(' ', head.size()) - head.size());
        EXPECT_EQ(message, head + smallest + " bytes; nothing was written (lower quality only when allowed: --allow-low-quality)");

        const ToolOutcome floor = compressTo(kind, picked, std::stoll(smallest));
        ASSERT_TRUE(floor.target && floor.target->chosen);
        EXPECT_EQ(*floor.target->chosen, kQualityFloor);
        EXPECT_EQ(floor.resultSize, std::stoll(smallest));

        unreachable(kind, picked, std::stoll(smallest) - 1);
        const ToolOutcome below = compressTo(kind, picked, std::stoll(smallest) - 1, true);
        ASSERT_TRUE(below.target && below.target->chosen);
        EXPECT_LT(below.target->chosen->jpegQuality, kQualityFloor.jpegQuality);
        EXPECT_LE(below.resultSize, std::stoll(smallest) - 1);
        const std::string lowest = unreachable(kind, picked, 1000, true);
        EXPECT_NE(lowest.find("at JPEG quality 10 and 320 px on the longer side"), std::string::npos) << lowest;
        EXPECT_EQ(lowest.find("--allow-low-quality"), std::string::npos) << lowest;
    }
}

// What the search writes is the tool's own packing of the pictures it chose: the
// same bytes as those entries written afresh, although later attempts carry over
// what the first one compressed. The text arrives unchanged.
TEST_F(PackageTargetTest, TheResultIsTheToolsOwnPackingOfTheChosenPictures)
{
    for (const PackageKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        const fs::path picked = package(kind);
        const ToolOutcome result = compressTo(kind, picked, static_cast<std::int64_t>(fs::file_size(picked)) / 3);
        ASSERT_TRUE(result.target && result.target->met);
        EXPECT_GE(result.target->attempts, 3);

        const zip::ZipArchive written = zip::ZipReader::open(result.resultFile);
        const zip::ZipArchive input = zip::ZipReader::open(picked);
        const zip::DosDateTime now = zip::DosDateTime::fromUnixTime(m_now / 1000);
        std::vector<zip::ZipEntry> fresh;
        for (const zip::ZipEntry& entry : written.entries()) {
            const std::span<const std::byte> bytes = entry.uncompressedBytes();
            const zip::ZipEntry* own = input.find(entry.name());
            // The Office tools carry over every entry but the pictures, as read.
            if (own && kind.tool != ToolId::Zip && entry.name() == kind.text)
                fresh.push_back(*own);
            else
                fresh.push_back(zip::ZipEntry::made(entry.name(), std::vector<std::byte>(bytes.begin(), bytes.end()), now));
        }
        EXPECT_EQ(zip::writeArchive(fresh), readWholeFile(result.resultFile));
        const zip::ZipEntry* text = written.find(kind.tool == ToolId::Zip ? "notes.txt" : kind.text);
        ASSERT_NE(text, nullptr);
        const std::span<const std::byte> textBytes = text->uncompressedBytes();
        EXPECT_EQ(std::vector<std::byte>(textBytes.begin(), textBytes.end()), bytesOf(textOf(400)));
    }
}

// Pictures kept decoded between attempts, or decoded again when their share of
// the memory is too small to keep them, and any number of threads give one result.
TEST_F(PackageTargetTest, TheBytesDoNotDependOnMemoryOrThreads)
{
    for (const PackageKind& kind : kKinds) {
        SCOPED_TRACE(kind.label);
        // Larger than the first attempt's side: every attempt takes it down.
        const fs::path picked = package(kind, 3000, 2000);
        const std::int64_t target = static_cast<std::int64_t>(fs::file_size(picked)) / 15;
        setCoresPerJob(2);
        const ToolOutcome first = compressTo(kind, picked, target);
        // A step that takes the photo down, so that how it was decoded shows.
        ASSERT_TRUE(first.target && first.target->chosen);
        EXPECT_LT(first.target->chosen->longerSide, 3000);
        const std::vector<std::byte> kept = readWholeFile(first.resultFile);
        for (const unsigned threads : {1u, 3u}) {
            setCoresPerJob(threads);
            // 34 MiB leaves the kept pictures 17 MiB: less than the photo's 18 MB of pixels.
            const ToolOutcome again = compressTo(kind, picked, target, false, std::uint64_t{34} << 20);
            EXPECT_TRUE(readWholeFile(again.resultFile) == kept) << threads << " threads";
        }
    }
}

} // namespace
} // namespace compactra::tools
