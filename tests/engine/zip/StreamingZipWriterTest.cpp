/*
 * Tests StreamingZipWriter, which adds files from disk to an archive one at a time and publishes
 * it only on close. Each test fills a scratch "in" folder through put, writes an archive beside it
 * and reads it back with ZipReader. The checks cover names, contents, modes, times and methods,
 * show that a failing or cancelled addFile leaves earlier entries intact, and confirm that a stop
 * sink does not change the bytes written. levelWorthSpending is tested on its own, and archives
 * are also tested with unzip where that command exists.
 */
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "zip/StreamingZipWriter.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace compactra::zip {
namespace {

namespace fs = std::filesystem;

class StreamingZipWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch folder is cleared before use so nothing from an earlier run is counted by
        // the directory checks.
        m_dir = testing::scratchFolder("stream");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "in");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the content into the in folder and returns its path, so a test can add it to an
    // archive in one expression.
    fs::path put(const std::string& name, std::string_view content)
    {
        writeFileAtomically(m_dir / "in" / name, std::as_bytes(std::span(content.data(), content.size())));
        return m_dir / "in" / name;
    }

    fs::path m_dir;
};

TEST_F(StreamingZipWriterTest, SmallAndStreamedFilesRoundTripWithTheirTimeAndMode)
{
    // A seeded generator over four letters gives 300,000 bytes that compress yet are the same on
    // each run.
    std::string large;
    std::mt19937 random(3);
    for (int i = 0; i < 300'000; ++i)
        large += static_cast<char>('a' + random() % 4);
    const fs::path small = put("small.txt", "small file");
    const fs::path big = put("big.txt", large);
    const fs::path empty = put("empty.txt", "");
    ::chmod(small.c_str(), 0640);

    // A tiny whole-file limit and buffer make the big file go through the zlib stream
    // and the headers straddle buffer flushes.
    StreamingZipWriter writer(m_dir / "out.zip", {.bufferSize = 4096, .wholeFileLimit = 1000});
    // The backslash in this name is stored as a forward slash, as the first name read back shows.
    writer.addFile(small, "Photos\\small.txt");
    writer.addFile(big, "Photos/sub/big.txt");
    writer.addFile(empty, "Photos/empty.txt");
    EXPECT_FALSE(fs::exists(m_dir / "out.zip")); // published on close
    writer.close();

    const ZipArchive archive = ZipReader::open(m_dir / "out.zip");
    ASSERT_EQ(archive.size(), 3u);
    EXPECT_EQ(archive.entries()[0].name(), "Photos/small.txt");
    EXPECT_EQ(archive.entries()[1].name(), "Photos/sub/big.txt");
    EXPECT_TRUE(std::ranges::equal(archive.entries()[1].uncompressedBytes(), std::as_bytes(std::span(large))));
    EXPECT_EQ(archive.entries()[2].uncompressedBytes().size(), 0u);
    // The top 16 bits hold the Unix mode: 0100640 is the regular-file type with the 0640
    // permissions set above.
    EXPECT_EQ(archive.entries()[0].externalAttributes() >> 16, 0100640u);
    // The stored time is the file's modification time, in whole seconds, converted to DOS form.
    EXPECT_EQ(archive.entries()[0].modified(),
              DosDateTime::fromUnixTime(static_cast<std::int64_t>(
                  std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::file_clock::to_sys(fs::last_write_time(small)).time_since_epoch())
                      .count())));
    // Every entry is deflated, the empty file included.
    for (const ZipEntry& entry : archive.entries())
        EXPECT_EQ(entry.method(), kMethodDeflate);

    // The unzip check runs only where the command is found, so the test still passes without it.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tq " + (m_dir / "out.zip").string() + " >/dev/null").c_str()), 0);
    }
}

TEST_F(StreamingZipWriterTest, AFailedFileLeavesTheArchiveAsItWas)
{
    const fs::path good = put("good.txt", "good");
    StreamingZipWriter writer(m_dir / "out.zip");
    writer.addFile(good, "good.txt");
    // The missing file throws, but the writer stays usable: the next addFile succeeds and the
    // archive holds only the two good entries.
    EXPECT_THROW(writer.addFile(m_dir / "in" / "missing.txt", "missing.txt"), Error);
    writer.addFile(good, "again.txt");
    writer.close();
    const ZipArchive archive = ZipReader::open(m_dir / "out.zip");
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_EQ(archive.entries()[1].name(), "again.txt");
    EXPECT_EQ(archive.entries()[1].uncompressedBytes().size(), 4u);
}

// Says stop from its `from`-th question on.
class StopAt : public ProgressSink {
public:
    explicit StopAt(int from)
        : m_from(from)
    {
    }
    void report(std::int64_t, std::int64_t) override {}
    // Each call counts one question. With from = 3, the first two calls answer false and the third
    // and every later one answer true. The counter is mutable because cancelled is const.
    bool cancelled() const override { return ++m_asked >= m_from; }

private:
    int m_from;
    mutable int m_asked = 0;
};

// Letters a to p from a seeded generator give data that compresses and is the same for each seed.
std::string lettersOf(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    std::mt19937 random(seed);
    for (char& c : text)
        c = static_cast<char>('a' + random() % 16);
    return text;
}

// A stop is heard inside a file, not only between files, and leaves the archive as
// it was before that file.
TEST_F(StreamingZipWriterTest, AStopIsHeardWithinAFile)
{
    struct Case {
        const char* what;
        std::size_t size;
        StreamingZipWriter::Options options;
        int stopAt;
    };
    // Question 1 is asked as before.txt is read, the later ones by the big file.
    const Case cases[] = {
        {"streamed", 300'000, {.bufferSize = 4096, .wholeFileLimit = 1000}, 3},
        {"read whole", 300'000, {.bufferSize = 4096}, 3},
        // Five pieces of 1 MiB read, then a question while it is compressed.
        {"compressed whole", std::size_t{5} << 20, {}, 7},
    };
    const fs::path before = put("before.txt", "kept");
    // Every case rewrites big.txt and out.zip in place. The writer sits in its own block so it is
    // closed and destroyed before the archive is reopened.
    for (const Case& c : cases) {
        const fs::path file = put("big.txt", lettersOf(c.size, 4));
        StopAt stop(c.stopAt);
        StreamingZipWriter::Options options = c.options;
        options.stop = &stop;
        {
            StreamingZipWriter writer(m_dir / "out.zip", options);
            writer.addFile(before, "before.txt");
            try {
                writer.addFile(file, "big.txt");
                ADD_FAILURE() << c.what << ": packed whole although stopped";
            } catch (const Error& error) {
                EXPECT_EQ(error.kind(), ErrorKind::Cancelled) << c.what;
            }
            // The cancelled file is not counted, so before.txt is the only entry.
            EXPECT_EQ(writer.entryCount(), 1u) << c.what;
            writer.close();
        }
        const ZipArchive archive = ZipReader::open(m_dir / "out.zip");
        ASSERT_EQ(archive.size(), 1u) << c.what;
        EXPECT_EQ(archive.entries()[0].name(), "before.txt");
    }
}

// A file compressed where a stop can be heard gives the same bytes as one that is not.
TEST_F(StreamingZipWriterTest, AStoppableCompressionWritesTheSameBytes)
{
    const fs::path file = put("big.txt", lettersOf(std::size_t{5} << 20, 5));
    StopAt never(INT_MAX);
    // One archive is written with no sink and one with a sink that never says stop; the two files
    // must match byte for byte.
    for (const auto& [name, stop] : {std::pair{"plain.zip", static_cast<const ProgressSink*>(nullptr)}, std::pair{"stoppable.zip", static_cast<const ProgressSink*>(&never)}}) {
        StreamingZipWriter writer(m_dir / name, {.stop = stop});
        writer.addFile(file, "big.txt");
        writer.close();
    }
    EXPECT_EQ(readWholeFile(m_dir / "plain.zip"), readWholeFile(m_dir / "stoppable.zip"));
    EXPECT_TRUE(std::ranges::equal(ZipReader::open(m_dir / "stoppable.zip").entries()[0].uncompressedBytes(),
                                   readWholeFile(file)));
}

// Each byte comes from the generator's full range, so the data hardly compresses.
std::string noiseOf(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Level 1 for data whose middle does not compress, the level asked for otherwise.
TEST(LevelWorthSpending, QuickOnlyForDataThatDoesNotCompress)
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::string noiseAroundText = noiseOf(kMiB, 3);
    // 80,000 letters replace the noise on the 40,000 bytes either side of the middle. A sample
    // taken there compresses even though the rest does not.
    noiseAroundText.replace(kMiB / 2 - 40'000, 80'000, lettersOf(80'000, 3));
    const struct {
        const char* what;
        std::string data;
        int level;
        int expected;
    } cases[] = {
        {"noise", noiseOf(kMiB, 1), 9, 1},
        {"noise at level 6", noiseOf(kMiB, 1), 6, 1},
        {"noise at level 0", noiseOf(kMiB, 1), 0, 0},
        {"text", lettersOf(kMiB, 1), 9, 9},
        {"noise too small to sample", noiseOf(256 * 1024 - 1, 2), 9, 9},
        {"noise of the smallest sampled size", noiseOf(256 * 1024, 2), 9, 1},
        {"noise around text", noiseAroundText, 9, 9},
    };
    // Noise drops to level 1 at level 9 or 6, but level 0 stays 0, and text keeps its level. Noise
    // one byte under 256 KiB is not sampled and keeps 9, while exactly 256 KiB is cut to 1.
    for (const auto& c : cases)
        EXPECT_EQ(levelWorthSpending(std::as_bytes(std::span(c.data)), c.level), c.expected) << c.what;
}

// Data deflated at the quick level reads back whole, on both compression paths.
TEST_F(StreamingZipWriterTest, DataThatDoesNotCompressRoundTrips)
{
    const std::string small = noiseOf(std::size_t{1} << 20, 6);
    const std::string large = noiseOf(std::size_t{5} << 20, 7);
    StopAt never(INT_MAX);
    // The never-stopping sink sends both files down the stoppable path, so quick-level data is
    // checked there as well.
    StreamingZipWriter writer(m_dir / "out.zip", {.stop = &never});
    writer.addFile(put("small.bin", small), "small.bin");
    writer.addFile(put("large.bin", large), "large.bin");
    writer.close();
    const ZipArchive archive = ZipReader::open(m_dir / "out.zip");
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_TRUE(std::ranges::equal(archive.entries()[0].uncompressedBytes(), std::as_bytes(std::span(small))));
    EXPECT_TRUE(std::ranges::equal(archive.entries()[1].uncompressedBytes(), std::as_bytes(std::span(large))));
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tq " + (m_dir / "out.zip").string() + " >/dev/null").c_str()), 0);
    }
}

TEST_F(StreamingZipWriterTest, AnArchiveThatIsNeverClosedLeavesNothing)
{
    {
        StreamingZipWriter writer(m_dir / "out.zip");
        writer.addFile(put("a.txt", "a"), "a.txt");
    }
    // The unclosed writer leaves neither the archive nor a temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1); // only in/
    // A writer whose target folder does not exist throws while being constructed, before any file
    // is added.
    EXPECT_THROW(StreamingZipWriter(m_dir / "no" / "such" / "out.zip"), Error);
}

} // namespace
} // namespace compactra::zip
