/*
 * Tests for compressFolder and the helpers beside it (calculateFolderSize, loadFolderContents,
 * outputFileName, folderBaseName). Each test builds a tree under a scratch folder, runs
 * compressFolder with a JobContext whose temporary folder is tmp and whose clock is fixed at kNow,
 * then opens the zip it wrote and checks names, sizes and notices. Progress sinks hook into the
 * moment packing begins, the first report(0, total) with a non-zero total. VanishingSink deletes
 * files at that point and StopWhilePacking asks to stop soon after it. asAnotherUser runs a job as
 * an unprivileged user so that unreadable files really fail.
 */
#include "Archives.h"
#include "Bytes.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/MemoryBudget.h"
#include "tools/FolderTool.h"
#include "tools/Tool.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <random>

namespace compactra::foldertool {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

// Fixed clock in milliseconds; the output name embeds it, giving for Photos the name
// Photos_compressed_1718000000000.zip.
constexpr std::int64_t kNow = 1718000000000;

class FolderToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("folder");
        // Clears anything a crashed earlier run left behind, so every test starts from the same
        // tree.
        cleanUp();
        fs::create_directories(m_dir / "tmp");
        // Photos/sub and Photos/empty exist in every test, so the folder counts of later tests
        // include them.
        fs::create_directories(m_dir / "Photos" / "sub");
        fs::create_directories(m_dir / "Photos" / "empty");
    }
    // rm copes with trees deeper than a path may be long.
    void TearDown() override { cleanUp(); }
    // chmod first because some tests leave folders at mode 000, which rm could not enter; errors
    // are silenced since the folder may not exist yet.
    void cleanUp() { std::system(("chmod -R u+rwx '" + m_dir.string() + "' 2>/dev/null; rm -rf '" + m_dir.string() + "'").c_str()); }

    fs::path put(const std::string& name, std::string_view content)
    {
        const fs::path path = m_dir / name;
        writeFileAtomically(path, std::as_bytes(std::span(content.data(), content.size())));
        return path;
    }

    // The sink is held by pointer, so a caller's sink must outlive the call that uses this
    // context.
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
    // Both access and modification times are set to 1600000000 seconds, so the entry's DOS time
    // can be checked against a known mtime.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, a.c_str(), times, 0);

    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    EXPECT_EQ(outcome.resultFile, m_dir / "tmp" / "Photos_compressed_1718000000000.zip");
    // 3000 bytes of a.jpg plus 4 of b.png.
    EXPECT_EQ(outcome.originalSize, 3004);
    EXPECT_EQ(outcome.resultSize, fileLength(outcome.resultFile));
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_FALSE(outcome.incomplete);
    EXPECT_FALSE(outcome.keptOriginal);

    const zip::ZipArchive archive = zip::ZipReader::open(outcome.resultFile);
    ASSERT_EQ(sortedNames(outcome.resultFile), (std::vector<std::string>{"Photos/a.jpg", "Photos/sub/b.png"}));
    for (const auto& [name, file] : {std::pair{"Photos/a.jpg", a}, std::pair{"Photos/sub/b.png", b}}) {
        const zip::ZipEntry& entry = *archive.find(name);
        struct stat info {};
        ::stat(file.c_str(), &info);
        // The upper 16 bits of a zip entry's external attributes carry the Unix st_mode, file type
        // bits included.
        EXPECT_EQ(entry.externalAttributes() >> 16, info.st_mode) << name;
        EXPECT_EQ(entry.modified(), zip::DosDateTime::fromUnixTime(info.st_mtime)) << name;
        // Method 8 is deflate.
        EXPECT_EQ(entry.method(), 8) << name;
        const std::vector<std::byte> bytes(entry.uncompressedBytes().begin(), entry.uncompressedBytes().end());
        EXPECT_EQ(bytes, readWholeFile(file)) << name;
    }
}

TEST_F(FolderToolTest, AnEmptyFolderGivesAnArchiveOfOnlyTheEndRecord)
{
    const tools::ToolOutcome outcome = compressFolder(photos() / "empty", context());
    // 22 bytes is a bare end-of-central-directory record with no entries and no comment.
    EXPECT_EQ(outcome.resultSize, 22);
    EXPECT_EQ(outcome.originalSize, 0);
    // With an original size of 0, the saving is reported as 0 rather than divided by zero.
    EXPECT_EQ(outcome.savedPercent, 0);
    EXPECT_TRUE(outcome.offersResult());
    EXPECT_EQ(calculateFolderSize(photos() / "empty"), 0);
    EXPECT_TRUE(loadFolderContents(photos() / "empty").empty());
}

TEST_F(FolderToolTest, TheArchiveIsTheSameOnAnyNumberOfThreads)
{
    std::mt19937 random(9);
    for (int i = 0; i < 40; ++i) {
        // Lengths up to 40000 bytes, drawn from alphabets of 2 to 6 letters (i % 5 + 2), so the
        // files compress by different amounts and the threads finish out of order.
        std::string content(static_cast<std::size_t>(random() % 40000), '\0');
        for (char& c : content)
            c = static_cast<char>('a' + random() % (i % 5 + 2));
        // Two files in three (i % 3 non-zero) go into sub, so folders are mixed too.
        put("Photos/" + std::string(i % 3 ? "sub/" : "") + "f" + std::to_string(i) + ".txt", content);
    }
    std::vector<std::byte> first;
    for (const unsigned threads : {1u, 2u, 3u, 7u}) {
        const tools::ToolOutcome outcome = compressFolder(photos(), context(), {.threads = threads});
        const std::vector<std::byte> bytes = readWholeFile(outcome.resultFile);
        // The single-thread run sets the reference bytes; every later thread count must match it
        // exactly.
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << threads << " threads";
    }
    // All runs share kNow and thus one output name, so this opens the file at that name.
    EXPECT_EQ(zip::ZipReader::open(m_dir / "tmp" / outputFileName(photos(), kNow)).size(), 40u);
}

TEST_F(FolderToolTest, LinksAreFollowedButEachFolderIsEnteredOnce)
{
    put("Photos/a.jpg", "a");
    put("Photos/sub/b.png", "b");
    fs::create_directory_symlink("..", photos() / "sub" / "up");       // back to Photos
    fs::create_directory_symlink("sub", photos() / "alias");           // a second way into sub
    fs::create_symlink("a.jpg", photos() / "again.jpg");               // a file is packed each time it is met
    fs::create_symlink("nowhere", photos() / "broken");                // leads nowhere
    fs::create_symlink("self", photos() / "self");                     // leads round in a circle

    // The walk meets the up-link cycle, the alias into sub, the file link and both dead links
    // without any notice.
    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_FALSE(outcome.incomplete);
    // sub's file under whichever of its two names the listing gave first.
    const std::vector<std::string> names = sortedNames(outcome.resultFile);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Photos/a.jpg");
    EXPECT_EQ(names[1], "Photos/again.jpg");
    EXPECT_TRUE(names[2] == "Photos/alias/b.png" || names[2] == "Photos/sub/b.png") << names[2];
    // a.jpg, its link again.jpg and one b.png, one byte each.
    EXPECT_EQ(outcome.originalSize, 3);
    EXPECT_EQ(calculateFolderSize(photos()), 3);

    std::map<std::string, EntryKind> kinds;
    // Only Photos' own entries come back, not b.png inside sub; a link is classed by what it leads
    // to, and a dead or circular one is Other.
    for (const FolderEntry& entry : loadFolderContents(photos()))
        kinds[entry.path.filename().string()] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"a.jpg", EntryKind::File},
                                                       {"again.jpg", EntryKind::File},
                                                       {"alias", EntryKind::Folder},
                                                       {"broken", EntryKind::Other},
                                                       {"empty", EntryKind::Folder},
                                                       {"self", EntryKind::Other},
                                                       {"sub", EntryKind::Folder}}));
}

// Each level holds a file and two links to the next: followed blindly, level k is
// reached 2^k times. Entered once each, the walk meets every file once.
TEST_F(FolderToolTest, LinksThatFanOutCostTheTreeNotItsPaths)
{
    constexpr int kLevels = 14;
    // store lies outside Photos and is reached only through the links made below.
    const fs::path store = m_dir / "store";
    for (int k = 0; k < kLevels; ++k) {
        fs::create_directories(store / ("level" + std::to_string(k)));
        put("store/level" + std::to_string(k) + "/f" + std::to_string(k) + ".txt", "12345");
        if (k + 1 < kLevels)
            for (const char* link : {"x", "y"})
                fs::create_directory_symlink("../level" + std::to_string(k + 1), store / ("level" + std::to_string(k)) / link);
    }
    for (const char* link : {"x", "y"})
        fs::create_directory_symlink(store / "level0", photos() / link);

    // Limits far below the 2^14 paths: blind following fails instead of finishing.
    const tools::ToolOutcome outcome = compressFolder(photos(), context(), {.limits = {.maxEntries = 100}});
    EXPECT_TRUE(outcome.notices.empty());
    // 14 files of 5 bytes: 70.
    EXPECT_EQ(outcome.originalSize, 5 * kLevels);
    std::multiset<std::string> files;
    for (const std::string& name : testing::entryNames(outcome.resultFile))
        files.insert(fs::path(name).filename().string());
    std::multiset<std::string> expected;
    for (int k = 0; k < kLevels; ++k)
        expected.insert("f" + std::to_string(k) + ".txt");
    EXPECT_EQ(files, expected);
    EXPECT_EQ(calculateFolderSize(photos()), 5 * kLevels);
}

// Photos holds 3 folders (itself, sub, empty) and 2 files of 7 bytes together.
TEST_F(FolderToolTest, AWalkBeyondItsLimitsFailsBeforeWritingAnything)
{
    put("Photos/a.jpg", "aaa");
    put("Photos/sub/b.png", "bbbb");
    struct Case {
        FolderLimits limits;
        std::uint64_t memory;
        std::string failure; // empty: packed
    };
    // Five entries and seven bytes fit exactly; one entry or one byte less fails, and a memory
    // allowance of 100 cannot hold even this small list.
    const Case cases[] = {
        {{.maxEntries = 5, .maxBytes = 7}, MemoryBudget::kPerInput, ""},
        {{.maxEntries = 4, .maxBytes = 7}, MemoryBudget::kPerInput, "The folder leads to more than 4 files and folders"},
        {{.maxEntries = 5, .maxBytes = 6}, MemoryBudget::kPerInput, "The folder's files add up to more than 6.00 B"},
        {{}, 100, "The folder's list of files is too large to process"},
    };
    for (const Case& c : cases) {
        tools::JobContext limited = context();
        limited.memoryPerInput = c.memory;
        const fs::path output = m_dir / "tmp" / outputFileName(photos(), kNow);
        if (c.failure.empty()) {
            const tools::ToolOutcome outcome = compressFolder(photos(), limited, {.limits = c.limits});
            EXPECT_EQ(outcome.resultSize, fileLength(output));
            EXPECT_EQ(testing::entryNames(output).size(), 2u);
            // Removed so that the emptiness check of the failing cases that follow stays valid.
            fs::remove(output);
            continue;
        }
        try {
            compressFolder(photos(), limited, {.limits = c.limits});
            ADD_FAILURE() << "packed although it should fail with: " << c.failure;
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_EQ(std::string(error.what()), c.failure);
        }
        // A limit failure is found during the walk, before any output file is created.
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << c.failure;
    }
}

TEST_F(FolderToolTest, AFolderThatCannotBeListedGivesOneBannerAndAFinishedArchive)
{
    put("Photos/a.jpg", "a");
    put("Photos/sub/b.png", "b");
    fs::create_directories(photos() / "deep");
    put("Photos/deep/first.txt", "first");
    // Builds a chain below deep that cannot be listed in full; the file placed in deep before it
    // is still packed.
    testing::deepFolderChain(photos() / "deep", 25);

    const tools::ToolOutcome outcome = compressFolder(photos(), context());
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_TRUE(outcome.incomplete);
    EXPECT_EQ(outcome.notices[0].title, "Error");
    // One notice for the part that could not be listed, starting with the kAddFailed prefix, and
    // the archive is still written.
    EXPECT_TRUE(outcome.notices[0].text.starts_with(kAddFailed)) << outcome.notices[0].text;
    const std::vector<std::string> names = sortedNames(outcome.resultFile);
    EXPECT_TRUE(std::ranges::count(names, "Photos/a.jpg") && std::ranges::count(names, "Photos/sub/b.png")
                && std::ranges::count(names, "Photos/deep/first.txt"));
    EXPECT_EQ(names.size(), 3u);
    // Size counting has no notice channel, so the same unlistable chain makes it throw instead of
    // returning a partial sum.
    EXPECT_THROW(calculateFolderSize(photos()), Error);
}

// Deletes files when the walk has found everything and packing is about to begin.
class VanishingSink : public ProgressSink {
public:
    explicit VanishingSink(std::vector<fs::path> files)
        : m_files(std::move(files))
    {
    }
    explicit VanishingSink(fs::path file)
        : VanishingSink(std::vector<fs::path>{std::move(file)})
    {
    }
    void report(std::int64_t done, std::int64_t total) override
    {
        // The walk has reported nothing yet at the first report with done 0 and a non-zero total,
        // so the files deleted here are still in the list to pack.
        if (done == 0 && total > 0)
            for (const fs::path& file : m_files)
                fs::remove(file);
    }
    bool cancelled() const override { return false; }

private:
    std::vector<fs::path> m_files;
};

// The files of a folder in the order the walk meets them.
std::vector<fs::path> listedFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    // Keeps only the File entries, in the listing order the walk also uses, so the test can pick
    // which files fail first.
    for (const FolderEntry& entry : loadFolderContents(folder))
        if (entry.kind == EntryKind::File)
            files.push_back(entry.path);
    return files;
}

// The first files the listing gives fail: everything after them is still packed,
// and each folder that lost files gives one notice.
TEST_F(FolderToolTest, AFileThatCannotBeReadCostsOnlyItself)
{
    for (int i = 0; i < 6; ++i)
        put("Photos/f" + std::to_string(i) + ".txt", "f");
    put("Photos/sub/s0.png", "s");
    put("Photos/sub/s1.png", "s");
    const std::vector<fs::path> top = listedFiles(photos());
    const std::vector<fs::path> sub = listedFiles(photos() / "sub");
    // Two files of Photos and one of sub vanish after the listing.
    VanishingSink sink({top[0], top[1], sub[0]});

    const tools::ToolOutcome outcome = compressFolder(photos(), context(&sink));
    EXPECT_TRUE(outcome.incomplete);
    std::vector<std::string> expected;
    for (const fs::path& file : {top[2], top[3], top[4], top[5]})
        expected.push_back("Photos/" + file.filename().string());
    // Only the second file of sub survives; the sort makes the comparison independent of listing
    // order.
    expected.push_back("Photos/sub/" + sub[1].filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedNames(outcome.resultFile), expected);

    std::set<std::string> texts;
    for (const tools::Notice& notice : outcome.notices) {
        EXPECT_EQ(notice.title, "Error");
        texts.insert(notice.text);
    }
    EXPECT_EQ(texts, (std::set<std::string>{
                         std::string(kAddFailed) + "Cannot open " + top[0].string() + ": No such file or directory (and 1 more in that folder)",
                         std::string(kAddFailed) + "Cannot open " + sub[0].string() + ": No such file or directory",
                     }));
}

TEST_F(FolderToolTest, AFileThatVanishesAfterTheListingIsReported)
{
    put("Photos/a.jpg", "a");
    const fs::path b = put("Photos/sub/b.png", "b");
    VanishingSink sink(b);
    const tools::ToolOutcome outcome = compressFolder(photos(), context(&sink));
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_TRUE(outcome.incomplete);
    EXPECT_TRUE(outcome.notices[0].text.starts_with(std::string(kAddFailed) + "Cannot open")) << outcome.notices[0].text;
    EXPECT_EQ(sortedNames(outcome.resultFile), std::vector<std::string>{"Photos/a.jpg"});
}

// What `job` gives when run by a user who cannot read what mode 000 keeps closed:
// this process when it is not root, else a child that has become nobody (root reads
// everything). Nothing when the job failed or the child could not drop root.
std::optional<std::string> asAnotherUser(const std::function<std::string()>& job)
{
    // Without root, the current user is already bound by the modes, so the job runs in place.
    if (::geteuid() != 0)
        return job();
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    // The child only writes, so it closes the read end; the parent closes the write end below so
    // its read loop ends when the child exits.
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        // Groups are dropped first and the uid last, because after setuid the process may no
        // longer change its groups or gid.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        try {
            const std::string text = job();
            // write may take only part of the text, so it loops until all is sent.
            for (std::size_t sent = 0; sent < text.size();) {
                const ssize_t wrote = ::write(channel[1], text.data() + sent, text.size() - sent);
                if (wrote <= 0)
                    ::_exit(3);
                sent += static_cast<std::size_t>(wrote);
            }
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any exit other than a clean 0, including a failed drop of root, gives nullopt and fails the
    // ASSERT in the test.
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// As a user who may not read them, a locked file and a locked folder are left out,
// each with its notice, and nothing beside them is lost.
TEST_F(FolderToolTest, WhatAnotherUserCannotReadIsLeftOutAlone)
{
    put("Photos/a.jpg", "a");
    put("Photos/sub/b.png", "b");
    const fs::path secret = put("Photos/secret.txt", "s");
    fs::create_directories(photos() / "locked");
    put("Photos/locked/c.txt", "c");
    // Open to everyone but the two locked ones, whatever the umask.
    ::chmod(m_dir.c_str(), 0755);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(photos()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(photos().c_str(), 0755);
    ::chmod(secret.c_str(), 0);
    ::chmod((photos() / "locked").c_str(), 0);
    ::chmod((m_dir / "tmp").c_str(), 0777);

    const std::optional<std::string> report = asAnotherUser([&] {
        const tools::ToolOutcome outcome = compressFolder(photos(), context());
        std::string text = outcome.incomplete ? "incomplete\n" : "complete\n";
        for (const tools::Notice& notice : outcome.notices)
            text += notice.title + ": " + notice.text + "\n";
        return text;
    });
    ASSERT_TRUE(report);
    const std::string add = "Error: " + std::string(kAddFailed);
    const std::string secretLine = add + "Cannot open " + secret.string() + ": Permission denied\n";
    const std::string lockedLine = add + "Cannot list " + (photos() / "locked").string() + ": Permission denied\n";
    // The two notices follow listing order, so either order is accepted.
    EXPECT_TRUE(*report == "incomplete\n" + secretLine + lockedLine || *report == "incomplete\n" + lockedLine + secretLine) << *report;
    EXPECT_EQ(sortedNames(m_dir / "tmp" / outputFileName(photos(), kNow)),
              (std::vector<std::string>{"Photos/a.jpg", "Photos/sub/b.png"}));
}

// Asks to stop on its third question once packing has begun.
class StopWhilePacking : public ProgressSink {
public:
    // Once packing has begun, the flag stays set for the rest of the job.
    void report(std::int64_t done, std::int64_t total) override { m_packing = m_packing || (done == 0 && total > 0); }
    // Counts only questions asked after packing began; the third and every later one answer yes.
    // Atomics allow calls from several packing threads.
    bool cancelled() const override { return m_packing && ++m_asked >= 3; }

private:
    std::atomic<bool> m_packing = false;
    // mutable because cancelled() is const but counts its calls.
    mutable std::atomic<int> m_asked = 0;
};

// A file beyond the whole-file limit is streamed block by block: the job stops within
// it (its first question is before the file, the next ones between its blocks) and
// leaves nothing behind.
TEST_F(FolderToolTest, AStopIsHeardWithinALargeFile)
{
    const fs::path big = photos() / "big.bin";
    ::close(::open(big.c_str(), O_WRONLY | O_CREAT, 0644));
    // The file is large enough to be streamed in blocks rather than read whole, yet costs no disk
    // space.
    fs::resize_file(big, std::uint64_t{80} << 20); // sparse: 80 MiB of zeros
    StopWhilePacking stop;
    try {
        compressFolder(photos(), context(&stop));
        ADD_FAILURE() << "packed whole although stopped";
    } catch (const Error& error) {
        // A stop surfaces as a Cancelled error, not as an incomplete archive.
        EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    }
    // The partly written archive is removed, so tmp is left empty.
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(FolderToolTest, ANameWithATrailingSeparatorStillNamesTheFolder)
{
    // Appending an empty element leaves a trailing separator, so the path's own filename is empty;
    // the base name still comes out as Photos.
    EXPECT_EQ(folderBaseName(m_dir / "Photos" / ""), "Photos");
    EXPECT_EQ(outputFileName(m_dir / "Photos" / "", 5), "Photos_compressed_5.zip");
}

} // namespace
} // namespace compactra::foldertool
