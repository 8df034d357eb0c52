/*
 * Tests the zip tool's pass over a picked archive. extractZip unpacks it into a fresh folder under
 * the job's temporary folder, optimizeExtractedFiles re-encodes the pictures there in place, and
 * compressExtracted writes a new flat archive or keeps the picked one; compressZip reaches the
 * same outcome in one call. The fixture builds archives from name/bytes pairs and gives every job
 * the same scratch folder and the clock kNow, so result names can be predicted. Cases cover
 * picture shrinking, numbering of repeated names, names that leave the folder, empty or non-zip
 * files, spoiled entries, zip bombs, long names and memory limits.
 */
#include "Archives.h"
#include "Bytes.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "tools/Tool.h"
#include "tools/ZipPictures.h"
#include "tools/ZipTool.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace compactra::ziptool {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;
using compactra::testing::entryNames;
using compactra::testing::gradientPicture;
using Bytes = std::vector<std::byte>;

// A fixed clock: it becomes the number in the result's name, so tests can expect
// "recompressed_1718000000000.zip".
constexpr std::int64_t kNow = 1718000000000;
// One timestamp for every entry the fixture writes, so an archive's bytes depend only on the
// names, contents and level given.
const zip::DosDateTime kOld = zip::DosDateTime::fromUnixTime(1000000000);

// giflib output callback: EGifOpen stores &out as UserData, and each chunk of encoded GIF is
// appended there; returning size reports the whole chunk as written.
int gifWrite(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

// Four-colour noise: LZW can do little with it, so a PNG of 70 % of its width is smaller.
Bytes noiseGif(int width, int height)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Colour resolution 2 and background index 0, with the four colours as the global palette.
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    // A single image over the whole screen, not interlaced, using the global palette (nullptr for
    // a local one).
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    // Fixed seed: the same noise on every run, so the size comparisons in the tests stay stable.
    std::mt19937 random(7);
    std::vector<GifByteType> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (auto& index : row)
            index = static_cast<GifByteType>(random() % 4);
        // Each row holds width palette indices in 0..3.
        EGifPutLine(gif, row.data(), width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A PNG stored without compression: any re-encoding at level 9 is smaller.
Bytes loosePng(int width, int height)
{
    return image::encodePng(gradientPicture(width, height), {.level = 0});
}

class ZipToolTest : public ::testing::Test {
protected:
    // Removes whatever an earlier run left before creating tmp, so each test starts from an empty
    // folder; the bomb test relies on that when it checks tmp is empty.
    void SetUp() override
    {
        m_dir = testing::scratchFolder("ziptool");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Entries keep the order of files. A name ending in '/' becomes a folder entry with no data
    // and mode 0755, and any other name takes its bytes, moved out of files. level is the writer's
    // deflate level; 0 leaves the picked archive easy to shrink.
    fs::path archive(const std::string& name, std::vector<std::pair<std::string, Bytes>> files, int level = 9)
    {
        std::vector<zip::ZipEntry> entries;
        for (auto& [entryName, bytes] : files)
            entries.push_back(entryName.ends_with('/') ? zip::ZipEntry::made(entryName, {}, kOld, 0755)
                                                       : zip::ZipEntry::made(entryName, std::move(bytes), kOld));
        const fs::path path = m_dir / name;
        zip::writeArchiveFile(entries, path, {.level = level});
        return path;
    }

    // Every job shares the temporary folder and clock; when log is given, each logged line is
    // appended to it.
    tools::JobContext context(std::vector<std::string>* log = nullptr) const
    {
        tools::JobContext job{.temporaryFolder = m_dir / "tmp", .nowMilliseconds = kNow};
        if (log)
            job.log = [log](const std::string& line) { log->push_back(line); };
        return job;
    }

    // The folder extractZip uses for an archive stem, e.g. "same" gives tmp/extracted_same,
    // matching extractionFolderName.
    fs::path extracted(const std::string& stem) const { return m_dir / "tmp" / ("extracted_" + stem); }

    fs::path m_dir;
};

// File names only, in the same order, so tests check both which files came out and their order.
std::vector<std::string> baseNames(const std::vector<fs::path>& files)
{
    std::vector<std::string> names;
    for (const fs::path& file : files)
        names.push_back(file.filename().string());
    return names;
}

TEST_F(ZipToolTest, PicturesShrinkToSeventyPercentOfTheirWidth)
{
    const fs::path picked = archive("photos.zip", {{"w1000.png", loosePng(1000, 20)},
                                                   {"deep/w3.png", loosePng(3, 20)},
                                                   {"w1.PNG", loosePng(1, 20)},
                                                   {"w5000.jpg", image::encodeJpeg(gradientPicture(5000, 4), {.quality = 100})}});
    // Entries are flattened: deep/w3.png lands under its base name, and the result is looked up by
    // that name below.
    const Extraction extraction = extractZip(picked, context());
    ASSERT_FALSE(extraction.failure);
    ASSERT_EQ(extraction.files.size(), 4u);
    const tools::ToolOutcome outcome = compressExtracted(picked, extraction, context());

    // 70 % of each width: 1000 gives 700, 3 gives 2 (3 × 0.7 is just under 2.1), 1 stays 1, and
    // 5000 gives 3500; the ".PNG" in capitals still counts as a picture.
    const std::pair<std::string, int> widths[] = {{"w1000.png", 700}, {"w3.png", 2}, {"w1.PNG", 1}, {"w5000.jpg", 3500}};
    const zip::ZipArchive result = zip::ZipReader::open(outcome.resultFile);
    for (const auto& [name, width] : widths) {
        const zip::ZipEntry* entry = result.find(name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(image::decode(entry->uncompressedBytes()).width, width) << name;
    }
    EXPECT_FALSE(outcome.keptOriginal);
    // The result sits in the temporary folder and is named from kNow.
    EXPECT_EQ(outcome.resultFile, m_dir / "tmp" / "recompressed_1718000000000.zip");
    // The download name puts a fixed prefix before the result's file name.
    EXPECT_EQ(downloadFileName(outcome), "Zestpak_recompressed_1718000000000.zip");
}

TEST_F(ZipToolTest, APictureKeepsItsBytesWhenItsReencodingIsNotSmaller)
{
    // Noise as a 1-bit PNG under a JPEG name: every JPEG of it is larger.
    const Bytes noise = testing::noisePng(300, 300);
    // 200 × 120 noise; a PNG at 140 wide is expected below, since 200 × 0.7 = 140.
    const Bytes gif = noiseGif(200, 120);
    const fs::path picked = archive("mixed.zip", {{"noise.jpg", noise}, {"photo.GIF", gif}, {"notes.txt", bytesOf("hello")}});
    const Extraction extraction = extractZip(picked, context());
    ASSERT_EQ(extraction.files.size(), 3u);
    // Works on the extracted files in place; no archive is written here.
    optimizeExtractedFiles(extraction.files);

    // Every re-encoding of the noise was larger, so its original bytes stay.
    EXPECT_EQ(readWholeFile(extraction.files[0]), noise);
    const Bytes regif = readWholeFile(extraction.files[1]);
    // Guards the regif[1] read below.
    ASSERT_GE(regif.size(), 8u);
    EXPECT_LT(regif.size(), gif.size());
    // The second byte of the PNG signature is 'P'.
    EXPECT_EQ(regif[1], std::byte{'P'}); // the ".GIF" now holds PNG data
    EXPECT_EQ(image::decode(regif).width, 140);
    EXPECT_EQ(readWholeFile(extraction.files[2]), bytesOf("hello"));
    // Listing the folder and comparing it, sorted, with the files shows that nothing else was left
    // beside them.
    std::vector<fs::path> present;
    for (const auto& item : fs::directory_iterator(extracted("mixed")))
        present.push_back(item.path());
    std::sort(present.begin(), present.end());
    std::vector<fs::path> files = extraction.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(present, files); // no temporary file left beside them
}

TEST_F(ZipToolTest, ThePicturePassWritesTheSameBytesOnAnyNumberOfThreads)
{
    std::vector<std::pair<std::string, Bytes>> files;
    for (int i = 0; i < 6; ++i)
        files.push_back({"p" + std::to_string(i) + (i % 2 ? ".jpg" : ".png"), loosePng(40 + 17 * i, 30)});
    const fs::path picked = archive("many.zip", files);
    std::vector<Bytes> first;
    // Each thread count extracts afresh, since the pass rewrites files in place; the first run's
    // bytes are the reference for all the others.
    for (const unsigned threads : {1u, 2u, 3u, 7u}) {
        const Extraction extraction = extractZip(picked, context());
        optimizeExtractedFiles(extraction.files, {.threads = threads});
        std::vector<Bytes> now;
        for (const fs::path& file : extraction.files)
            now.push_back(readWholeFile(file));
        if (first.empty())
            first = now;
        EXPECT_EQ(now, first) << threads << " threads";
    }
}

TEST_F(ZipToolTest, FilesAreFlattenedToTheirBaseNamesAndDuplicatesNumbered)
{
    // Level 0, so the new archive is smaller and keptOriginal stays false.
    const fs::path picked = archive("docs.zip", {{"a/", {}},
                                                 {"a/readme.txt", bytesOf("first readme")},
                                                 {"b/notes.txt", bytesOf("notes")},
                                                 {"b/readme.txt", bytesOf("second readme")},
                                                 {"readme (2).txt", bytesOf("a real readme (2)")},
                                                 {"c/Makefile", bytesOf("all:")},
                                                 {"d/Makefile", bytesOf("all: d")}},
                                    0);
    const Extraction extraction = extractZip(picked, context());
    // Extraction keeps repeated base names in their own folders, and the folder entry "a/" gives
    // no file; numbering happens only when the archive is written.
    EXPECT_EQ(baseNames(extraction.files),
              (std::vector<std::string>{"readme.txt", "notes.txt", "readme.txt", "readme (2).txt", "Makefile", "Makefile"}));
    const tools::ToolOutcome outcome = compressExtracted(picked, extraction, context());
    ASSERT_FALSE(outcome.keptOriginal);
    // The first readme.txt keeps its name, and the second becomes "readme (2).txt"; the real
    // "readme (2).txt" then clashes and becomes "readme (2) (2).txt". A Makefile, having no
    // extension, takes " (2)" at its end.
    const std::vector<std::string> expected = {"readme.txt", "notes.txt", "readme (2).txt", "readme (2) (2).txt", "Makefile",
                                               "Makefile (2)"};
    EXPECT_EQ(entryNames(outcome.resultFile), expected);
    const zip::ZipArchive result = zip::ZipReader::open(outcome.resultFile);
    const std::pair<std::string, std::string> contents[] = {{"readme.txt", "first readme"},
                                                            {"readme (2).txt", "second readme"},
                                                            {"readme (2) (2).txt", "a real readme (2)"},
                                                            {"Makefile (2)", "all: d"}};
    for (const auto& [name, text] : contents) {
        const zip::ZipEntry* entry = result.find(name);
        ASSERT_TRUE(entry) << name;
        const Bytes bytes(entry->uncompressedBytes().begin(), entry->uncompressedBytes().end());
        EXPECT_EQ(bytes, bytesOf(text)) << name;
    }
}

TEST_F(ZipToolTest, NamesThatLeaveTheFolderAreNeitherWrittenNorListed)
{
    const fs::path picked = archive("evil.zip", {{"../evil.txt", bytesOf("x")},
                                                 {"/tmp/compactra-absolute-evil.txt", bytesOf("x")},
                                                 {"a/../../evil2.txt", bytesOf("x")},
                                                 {"good.txt", bytesOf("good")}});
    // Entries that would leave the folder are skipped without a failure, and only good.txt is
    // listed.
    const Extraction extraction = extractZip(picked, context());
    EXPECT_FALSE(extraction.failure);
    EXPECT_EQ(baseNames(extraction.files), std::vector<std::string>{"good.txt"});
    EXPECT_FALSE(fs::exists(m_dir / "tmp" / "evil.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "tmp" / "evil2.txt"));
    // Also checks that the absolute name was not written at its own path outside the scratch
    // folder.
    EXPECT_FALSE(fs::exists("/tmp/compactra-absolute-evil.txt"));
}

TEST_F(ZipToolTest, ArchivesWithoutFilesGiveAnEmptyListAndNothingToOffer)
{
    // A folder-only archive and a file that is not a zip both give no files; neither offers a
    // result, from either caller.
    const fs::path folders = archive("folders.zip", {{"a/", {}}, {"a/b/", {}}});
    const fs::path notZip = m_dir / "fake.zip";
    writeFileAtomically(notZip, bytesOf("this is not an archive at all"));
    for (const fs::path& picked : {folders, notZip}) {
        std::vector<std::string> log;
        const Extraction extraction = extractZip(picked, context(&log));
        EXPECT_TRUE(extraction.files.empty()) << picked;
        EXPECT_FALSE(extraction.failure) << picked; // silent: no banner
        const tools::ToolOutcome outcome = compressExtracted(picked, extraction, context());
        EXPECT_FALSE(outcome.offersResult()) << picked;
        EXPECT_FALSE(compressZip(picked, context()).offersResult()) << picked;
    }
    // The non-zip file still logs exactly one line, starting with kExtractionLog.
    std::vector<std::string> log;
    extractZip(notZip, context(&log));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with(kExtractionLog)) << log[0];
}

// Both callers, the window's pick-then-compress and the CLI's compressZip, reach
// one outcome: the picked archive offered with a notice saying what stopped.
TEST_F(ZipToolTest, AnIncompleteExtractionKeepsThePickedArchiveForEveryCaller)
{
    // spoil alters the archive on disk at the named entry; notice is the exact text the user is
    // shown.
    const struct {
        const char* name;
        void (*spoil)(const fs::path&, std::string_view entry);
        std::string notice;
    } cases[] = {
        {"damaged", testing::spoilEntryData,
         "Could not extract every file: The DEFLATE data of dir/e5.txt is damaged or longer than recorded"},
        {"encrypted", testing::markEncrypted, "Could not extract every file: dir/e5.txt is encrypted"},
        {"badcrc", testing::spoilEntryCrc, "Could not extract every file: entry dir/e5.txt is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, Bytes>> files;
        // 5000 copies of one letter deflate well, so each entry has real DEFLATE data to spoil.
        for (int i = 1; i <= 5; ++i)
            files.push_back({"dir/e" + std::to_string(i) + ".txt", bytesOf(std::string(5000, char('a' + i)))});
        const fs::path picked = archive(std::string(c.name) + ".zip", files);
        c.spoil(picked, "dir/e5.txt");
        std::vector<std::string> log;
        const Extraction extraction = extractZip(picked, context(&log));
        // The four entries before the spoiled one are extracted, and failure records where it
        // stopped.
        EXPECT_EQ(extraction.files.size(), 4u);
        ASSERT_TRUE(extraction.failure);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(fs::exists(extracted(c.name) / "dir" / "e5.txt")); // the entry it stopped in goes

        // The window's path reuses this partial extraction, while compressZip extracts again on
        // its own.
        const tools::ToolOutcome window = compressExtracted(picked, extraction, context());
        const tools::ToolOutcome cli = compressZip(picked, context());
        for (const tools::ToolOutcome& outcome : {window, cli}) {
            EXPECT_TRUE(outcome.keptOriginal);
            EXPECT_EQ(outcome.resultFile, picked);
            // resultSize is the picked archive's own length, since nothing new is offered.
            EXPECT_EQ(outcome.resultSize, fileLength(picked));
            EXPECT_EQ(downloadFileName(outcome), "Zestpak_" + picked.filename().string());
            ASSERT_EQ(outcome.notices.size(), 1u);
            EXPECT_EQ(outcome.notices[0].title, "Error");
            EXPECT_EQ(outcome.notices[0].text, c.notice);
        }
        // When the extraction is incomplete, no new archive is written.
        EXPECT_FALSE(fs::exists(m_dir / "tmp" / outputFileName(kNow)));
    }
}

// One entry of 3 GiB of zeros in a 3 MB archive is refused from the directory's
// claims: nothing is extracted, and both callers fail the run as too large.
TEST_F(ZipToolTest, AnArchiveThatUnpacksToFarMoreThanItsSizeFailsBeforeWritingAnything)
{
    const fs::path picked = m_dir / "bomb.zip";
    // 3 << 30 bytes of zeros, the "3.00 GB" of the expected message.
    testing::writeZeroBomb(picked, "zeros.bin", std::uint64_t{3} << 30);
    // Keeps the archive small, so the refusal comes from the ratio of unpacked size to archive
    // size.
    ASSERT_LT(fileLength(picked), 4'000'000);
    const Extraction extraction = extractZip(picked, context());
    EXPECT_TRUE(extraction.files.empty());
    ASSERT_TRUE(extraction.failure);
    EXPECT_EQ(extraction.failure->kind(), ErrorKind::LimitExceeded);
    EXPECT_FALSE(fs::exists(extracted("bomb")));
    // The allowed size comes from zip::extractionBudget of the archive's length, so the test
    // follows that rule rather than a fixed number.
    const std::string expected = "The archive is too large to process: its files would unpack to 3.00 GB, more than the "
        + formatBytes(static_cast<std::int64_t>(zip::extractionBudget(static_cast<std::uint64_t>(fileLength(picked)))))
        + " allowed for an archive of its size";
    // Both callers must throw LimitExceeded with the same message; returning normally is a
    // failure.
    for (const auto& run : {std::function([&] { compressExtracted(picked, extraction, context()); }),
                            std::function([&] { compressZip(picked, context()); })}) {
        try {
            run();
            ADD_FAILURE() << "a bomb must fail the run";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_EQ(std::string(error.what()), expected);
        }
    }
    // Neither caller left anything in the temporary folder.
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// The names of the extraction folder and of the picked archive's download are each
// refused only when they are the names the run would really write.
TEST_F(ZipToolTest, LongPickedNamesAreRefusedOnlyOverNamesTheRunWrites)
{
    // length counts the whole picked name with ".zip". shrinks picks 20000 'a's stored at level 0,
    // which shrink, over noise at level 9, which does not and so offers the picked archive under
    // its prefixed name. In these cases "extracted_" plus a stem of 245 (length 249) passes at 255
    // bytes, while 246 (length 250) is refused at 256.
    const struct {
        std::size_t length;
        bool shrinks;
        const char* refusal; // nothing: the run succeeds
    } cases[] = {
        {248, true, nullptr},
        {249, true, nullptr},
        {248, false, "The result's name Zestpak_"},
        {250, true, "The extraction folder's name extracted_"},
        {251, true, "The extraction folder's name extracted_"},
    };
    // Seeded random bytes: deflate cannot shrink them, so the new archive is no smaller.
    std::string noise(20000, '\0');
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // length − 4 letters, then ".zip".
        const std::string name = std::string(c.length - 4, 'n') + ".zip";
        const fs::path picked = c.shrinks ? archive(name, {{"a.txt", bytesOf(std::string(20000, 'a'))}}, 0)
                                          : archive(name, {{"noise.bin", bytesOf(noise)}});
        try {
            const tools::ToolOutcome outcome = compressZip(picked, context());
            EXPECT_FALSE(c.refusal) << "offered " << outcome.resultFile;
            EXPECT_FALSE(outcome.keptOriginal);
        } catch (const Error& error) {
            ASSERT_TRUE(c.refusal) << error.what();
            EXPECT_TRUE(std::string_view(error.what()).starts_with(c.refusal)) << error.what();
        }
        // Removed so each case works on only its own picked archive.
        fs::remove(picked);
    }
}

// The pictures worked on at once share the archive's memory: past it, the archive
// fails as too large rather than keeping some pictures as they were.
TEST_F(ZipToolTest, PicturesBeyondTheArchivesMemoryFailItAsTooLarge)
{
    const fs::path picked = archive("photos.zip", {{"a.png", loosePng(200, 200)}, {"b.png", loosePng(200, 200)}});
    tools::JobContext job = context();
    // Below the 200 × 200 × 4 = 160,000 bytes one picture needs.
    job.memoryPerInput = 100'000;
    const Extraction extraction = extractZip(picked, job);
    ASSERT_FALSE(extraction.failure);
    try {
        compressExtracted(picked, extraction, job);
        ADD_FAILURE() << "a picture of 160,000 bytes worked on in 100,000";
    } catch (const Error& error) {
        EXPECT_TRUE(std::string_view(error.what()).ends_with(" is too large to process")) << error.what();
    }
    // A failed run leaves no result archive behind.
    EXPECT_FALSE(fs::exists(m_dir / "tmp" / "recompressed_1718000000000.zip"));
}

TEST_F(ZipToolTest, ANewArchiveThatIsNotSmallerLeavesThePickedOneStanding)
{
    std::string noise(20000, '\0');
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    // Already flat and at level 9: packing again gives the very same size.
    const fs::path picked = archive("packed.zip", {{"noise.bin", bytesOf(noise)}});
    const tools::ToolOutcome outcome = compressZip(picked, context());
    EXPECT_TRUE(outcome.keptOriginal);
    EXPECT_EQ(outcome.resultFile, picked);
    // Nothing saved: sizes equal and savedPercent is 0.
    EXPECT_EQ(outcome.resultSize, outcome.originalSize);
    EXPECT_EQ(outcome.savedPercent, 0);
    EXPECT_EQ(downloadFileName(outcome), "Zestpak_packed.zip");
    EXPECT_TRUE(fs::exists(m_dir / "tmp" / outputFileName(kNow))); // written, unused
}

TEST_F(ZipToolTest, PickingTheSameArchiveAgainStartsAFreshExtractionFolder)
{
    const fs::path picked = archive("same.zip", {{"a.txt", bytesOf("a")}});
    extractZip(picked, context());
    // A leftover file in the extraction folder, to show that picking again clears it.
    writeFileAtomically(extracted("same") / "stale.txt", bytesOf("left from before"));
    const Extraction again = extractZip(picked, context());
    EXPECT_EQ(baseNames(again.files), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(fs::exists(extracted("same") / "stale.txt"));
}

TEST(ZipToolNames, FlatNamesNumberEachRepeatBeforeItsExtension)
{
    const std::vector<fs::path> files = {"x/readme.txt", "y/readme.txt", "z/readme.txt", "a/.bashrc", "b/.bashrc",
                                         "c/archive.tar.gz", "d/archive.tar.gz"};
    // The number goes before the last extension only: "archive.tar.gz" gives "archive.tar (2).gz",
    // while ".bashrc", read as having none, takes " (2)" at its end; the third repeat gets "(3)".
    EXPECT_EQ(flatEntryNames(files), (std::vector<std::string>{"readme.txt", "readme (2).txt", "readme (3).txt", ".bashrc",
                                                               ".bashrc (2)", "archive.tar.gz", "archive.tar (2).gz"}));
    EXPECT_EQ(extractionFolderName("/home/me/photos.zip"), "extracted_photos");
}

} // namespace
} // namespace compactra::ziptool
