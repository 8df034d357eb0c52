#include "Archives.h"
#include "Bytes.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "tools/FolderTool.h"
#include "tools/Tool.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

namespace compactra::foldertool {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

constexpr std::int64_t kNow = 1718000000000;

class FolderToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("folder");
        cleanUp();
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "Photos" / "sub");
        fs::create_directories(m_dir / "Photos" / "empty");
    }
    // rm copes with trees deeper than a path may be long.
    void TearDown() override { cleanUp(); }
    void cleanUp() { std::system(("rm -rf '" + m_dir.string() + "'").c_str()); }

    fs::path put(const std::string& name, std::string_view content)
    {
        const fs::path path = m_dir / name;
        writeFileAtomically(path, std::as_bytes(std::span(content.data(), content.size())));
        return path;
    }

    tools::JobContext context(ProgressSink* progress = &ProgressSink::none()) const
    {
        return {.temporaryFolder = m_dir / "tmp", .nowMilliseconds = kNow, .progress = progress};
    }

    fs::path photos() const { return m_dir / "Photos"; }

    fs::path m_dir;
};

// The entry names in sorted order: the walk follows the system's listing order.
std::vector<std::string> sortedNames(const fs::path& path)
{
    std::vector<std::string> names = testing::entryNames(path);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FolderToolTest, FilesArePackedUnderTheFolderNameWithTheirTimesAndModes)
{
    const fs::path a = put("Photos/a.jpg", std::string(3000, 'a'));
    const fs::path b = put("Photos/sub/b.png", "bbbb");
    ::chmod(b.c_str(), 0640);
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, a.c_str(), times, 0);

    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    EXPECT_EQ(outcome.resultFile, m_dir / "tmp" / "Photos_compressed_1718000000000.zip");
    EXPECT_EQ(outcome.originalSize, 3004);
    EXPECT_EQ(outcome.resultSize, fileLength(outcome.resultFile));
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_FALSE(outcome.keptOriginal);

    const zip::ZipArchive archive = zip::ZipReader::open(outcome.resultFile);
    ASSERT_EQ(sortedNames(outcome.resultFile), (std::vector<std::string>{"Photos/a.jpg", "Photos/sub/b.png"}));
    for (const auto& [name, file] : {std::pair{"Photos/a.jpg", a}, std::pair{"Photos/sub/b.png", b}}) {
        const zip::ZipEntry& entry = *archive.find(name);
        struct stat info {};
        ::stat(file.c_str(), &info);
        EXPECT_EQ(entry.externalAttributes() >> 16, info.st_mode) << name;
        EXPECT_EQ(entry.modified(), zip::DosDateTime::fromUnixTime(info.st_mtime)) << name;
        EXPECT_EQ(entry.method(), 8) << name;
        const std::vector<std::byte> bytes(entry.uncompressedBytes().begin(), entry.uncompressedBytes().end());
        EXPECT_EQ(bytes, readWholeFile(file)) << name;
    }
}

TEST_F(FolderToolTest, AnEmptyFolderGivesAnArchiveOfOnlyTheEndRecord)
{
    const tools::ToolOutcome outcome = compressFolder(photos() / "empty", context());
    EXPECT_EQ(outcome.resultSize, 22);
    EXPECT_EQ(outcome.originalSize, 0);
    EXPECT_EQ(outcome.savedPercent, 0);
    EXPECT_TRUE(outcome.offersResult());
    EXPECT_EQ(calculateFolderSize(photos() / "empty"), 0);
    EXPECT_TRUE(loadFolderContents(photos() / "empty").empty());
}

TEST_F(FolderToolTest, TheArchiveIsTheSameOnAnyNumberOfThreads)
{
    std::mt19937 random(9);
    for (int i = 0; i < 40; ++i) {
        std::string content(static_cast<std::size_t>(random() % 40000), '\0');
        for (char& c : content)
            c = static_cast<char>('a' + random() % (i % 5 + 2));
        put("Photos/" + std::string(i % 3 ? "sub/" : "") + "f" + std::to_string(i) + ".txt", content);
    }
    std::vector<std::byte> first;
    for (const unsigned threads : {1u, 2u, 3u, 7u}) {
        const tools::ToolOutcome outcome = compressFolder(photos(), context(), {.threads = threads});
        const std::vector<std::byte> bytes = readWholeFile(outcome.resultFile);
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << threads << " threads";
    }
    EXPECT_EQ(zip::ZipReader::open(m_dir / "tmp" / outputFileName(photos(), kNow)).size(), 40u);
}

TEST_F(FolderToolTest, LinksAreFollowedButALoopIsEnteredOnce)
{
    put("Photos/a.jpg", "a");
    put("Photos/sub/b.png", "b");
    fs::create_directory_symlink("..", photos() / "sub" / "up");       // back to Photos
    fs::create_directory_symlink("sub", photos() / "alias");           // a second way into sub
    fs::create_symlink("nowhere", photos() / "broken");                // leads nowhere
    fs::create_symlink("self", photos() / "self");                     // leads round in a circle

    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(sortedNames(outcome.resultFile),
              (std::vector<std::string>{"Photos/a.jpg", "Photos/alias/b.png", "Photos/sub/b.png"}));
    EXPECT_EQ(calculateFolderSize(photos()), 3);

    std::map<std::string, EntryKind> kinds;
    for (const FolderEntry& entry : loadFolderContents(photos()))
        kinds[entry.path.filename().string()] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"a.jpg", EntryKind::File},
                                                       {"alias", EntryKind::Folder},
                                                       {"broken", EntryKind::Other},
                                                       {"empty", EntryKind::Folder},
                                                       {"self", EntryKind::Other},
                                                       {"sub", EntryKind::Folder}}));
}

TEST_F(FolderToolTest, AFolderThatCannotBeListedGivesOneBannerAndAFinishedArchive)
{
    put("Photos/a.jpg", "a");
    put("Photos/sub/b.png", "b");
    fs::create_directories(photos() / "deep");
    put("Photos/deep/first.txt", "first");
    testing::deepFolderChain(photos() / "deep", 25);

    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].title, "Error");
    EXPECT_TRUE(outcome.notices[0].text.starts_with(kAddFailed)) << outcome.notices[0].text;
    const std::vector<std::string> names = sortedNames(outcome.resultFile);
    EXPECT_TRUE(std::ranges::count(names, "Photos/a.jpg") && std::ranges::count(names, "Photos/sub/b.png")
                && std::ranges::count(names, "Photos/deep/first.txt"));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_THROW(calculateFolderSize(photos()), Error);
}

// Deletes a file when the walk has found everything and packing is about to begin.
class VanishingSink : public ProgressSink {
public:
    explicit VanishingSink(fs::path file)
        : m_file(std::move(file))
    {
    }
    void report(std::int64_t done, std::int64_t total) override
    {
        if (done == 0 && total > 0)
            fs::remove(m_file);
    }
    bool cancelled() const override { return false; }

private:
    fs::path m_file;
};

TEST_F(FolderToolTest, AFileThatVanishesAfterTheListingIsReported)
{
    put("Photos/a.jpg", "a");
    const fs::path b = put("Photos/sub/b.png", "b");
    VanishingSink sink(b);
    const tools::ToolOutcome outcome = compressFolder(photos(), context(&sink));
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_TRUE(outcome.notices[0].text.starts_with(std::string(kAddFailed) + "Cannot open")) << outcome.notices[0].text;
    EXPECT_EQ(sortedNames(outcome.resultFile), std::vector<std::string>{"Photos/a.jpg"});
}

TEST_F(FolderToolTest, ANameWithATrailingSeparatorStillNamesTheFolder)
{
    EXPECT_EQ(folderBaseName(m_dir / "Photos" / ""), "Photos");
    EXPECT_EQ(outputFileName(m_dir / "Photos" / "", 5), "Photos_compressed_5.zip");
}

} // namespace
} // namespace compactra::foldertool
