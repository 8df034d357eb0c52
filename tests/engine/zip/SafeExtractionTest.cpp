/*
 * Tests the guard between ZIP archives and the disk. It covers how entry names become relative
 * paths or are refused, how extractAll writes entries under a target folder while skipping unsafe
 * names and stopping at the first failure, and how a byte budget derived from the archive size
 * limits unpacking. Archives are built with ZipEntry::made and writeArchive and saved under the
 * system temp directory. They are then reopened with ZipReader before extraction, so reader,
 * writer and guard are exercised together.
 */
#include "common/Error.h"
#include "common/Files.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include "Bytes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace compactra::zip {
namespace {

namespace fs = std::filesystem;

using compactra::testing::bytesOf;

// A scratch folder with an empty "out" inside, for one test.
fs::path freshFolder(const std::string& name)
{
    // The folder is cleared first so files left by an earlier run cannot make an existence check
    // pass or fail.
    const fs::path dir = fs::temp_directory_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    return dir;
}

// Safe names come back normalised: "." steps and resolvable ".." steps are dropped, and a
// backslash is read as a separator. A name that is absolute, carries a drive letter, climbs above
// the root, names nothing or holds a NUL byte gives an empty result.
TEST(SafeExtraction, NamesThatLeaveTheFolderAreRefused)
{
    const std::pair<std::string_view, const char*> cases[] = {
        {"a.txt", "a.txt"},
        {"dir/b.txt", "dir/b.txt"},
        {"./dir/./c.txt", "dir/c.txt"},
        {"a/../d.txt", "d.txt"},
        {"a\\b.txt", "a/b.txt"},
        {"../evil.txt", nullptr},
        {"/etc/x", nullptr},
        {"\\windows\\x", nullptr},
        {"C:\\x", nullptr},
        {"c:x", nullptr},
        {"a/../../x", nullptr},
        {"..", nullptr},
        {"", nullptr},
        {"./", nullptr},
        {std::string_view("nul\0byte", 8), nullptr},
    };
    // A null expectation marks a name that must be refused, and the name is streamed into each
    // failure so the failing case can be told apart.
    for (const auto& [name, expected] : cases) {
        const auto path = safeRelativePath(name);
        if (expected)
            EXPECT_EQ(path, fs::path(expected)) << name;
        else
            EXPECT_FALSE(path) << name;
    }
}

TEST(SafeExtraction, WritesSafeFilesInOrderAndNothingOutside)
{
    const fs::path dir = freshFolder("compactra-extract");
    const DosDateTime when;
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("folder/", {}, when, 0755));
    entries.push_back(ZipEntry::made("folder/one.txt", bytesOf("1"), when));
    // Three entries escape in different ways and sit between safe entries, so skipping them is
    // seen not to end the run.
    entries.push_back(ZipEntry::made("../evil.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("/tmp/compactra-absolute.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("a/../../escape.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("deep/er/two.txt", bytesOf("22"), when));
    writeFileAtomically(dir / "in.zip", writeArchive(entries));

    const ExtractionResult result = extractAll(ZipReader::open(dir / "in.zip"), dir / "out");
    // Unsafe names are passed over without a failure, and written lists only files, in archive
    // order, leaving out the folder entry.
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.written, (std::vector<fs::path>{dir / "out/folder/one.txt", dir / "out/deep/er/two.txt"}));
    EXPECT_EQ(readWholeFileAsString(dir / "out/deep/er/two.txt"), "22");
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/compactra-absolute.txt"));
    fs::remove_all(dir);
}

TEST(SafeExtraction, AFailureStopsAndKeepsWhatWasWritten)
{
    const fs::path dir = freshFolder("compactra-extract-fail");
    const DosDateTime when;
    // "clash" is written as a file, so "clash/inner.txt" cannot get its folder.
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("first.txt", bytesOf("1"), when));
    entries.push_back(ZipEntry::made("clash", bytesOf("file"), when));
    entries.push_back(ZipEntry::made("clash/inner.txt", bytesOf("x"), when));
    entries.push_back(ZipEntry::made("last.txt", bytesOf("never"), when));
    writeFileAtomically(dir / "in.zip", writeArchive(entries));

    const ExtractionResult result = extractAll(ZipReader::open(dir / "in.zip"), dir / "out");
    // The failure is returned in the result rather than thrown, and written still lists the two
    // files made before it.
    EXPECT_TRUE(result.failure);
    EXPECT_EQ(result.written, (std::vector<fs::path>{dir / "out/first.txt", dir / "out/clash"}));
    EXPECT_FALSE(fs::exists(dir / "out/last.txt"));
    fs::remove_all(dir);
}

TEST(SafeExtraction, TheBudgetIsAnAllowancePlusAMultipleOfTheArchiveUpToACeiling)
{
    constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    // The default budget is 256 MiB plus 100 times the archive size, capped at 64 GiB. For
    // example, 3 MiB gives 256 + 300 = 556 MiB.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 256 * MiB},
        {1, 256 * MiB + 100},
        {3 * MiB, 556 * MiB},
        {(64 * GiB - 256 * MiB) / 100, 64 * GiB - 80}, // just below the ceiling
        {GiB, 64 * GiB},
        {~std::uint64_t{0}, 64 * GiB}, // no wrap round
    };
    for (const auto& [archive, budget] : cases)
        EXPECT_EQ(extractionBudget(archive), budget) << archive;
    // Custom limits follow the same rule: 5 + 3 × 10 = 35, and a ceiling of 30 cuts that to 30.
    EXPECT_EQ(extractionBudget(10, {.allowance = 5, .ratio = 3, .ceiling = 1000}), 35u);
    EXPECT_EQ(extractionBudget(10, {.allowance = 5, .ratio = 3, .ceiling = 30}), 30u);
}

TEST(SafeExtraction, ClaimsPastTheBudgetAreRefusedAndWritingStopsThere)
{
    const fs::path dir = freshFolder("compactra-extract-budget");
    const DosDateTime when;
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("folder/", {}, when, 0755));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        entries.push_back(ZipEntry::made(name, bytesOf(std::string(1000, name[0])), when));
    entries.push_back(ZipEntry::made("../outside.txt", bytesOf(std::string(5000, 'o')), when)); // never written
    writeFileAtomically(dir / "in.zip", writeArchive(entries));
    const ZipArchive archive = ZipReader::open(dir / "in.zip");

    // Three 1000-byte files make 3000. The 5000 bytes under the climbing name are left out of the
    // claim.
    EXPECT_EQ(claimedExtractionBytes(archive), 3000u);
    // The limit is inclusive: a claim equal to the budget passes, and one byte less fails.
    EXPECT_NO_THROW(requireExtractionWithin(archive, 3000));
    EXPECT_THROW(requireExtractionWithin(archive, 2999), Error);
    try {
        requireExtractionWithin(archive, 2000);
        ADD_FAILURE() << "3000 bytes claimed within 2000";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
        // Sizes are shown in units of 1024 bytes: 3000 / 1024 ≈ 2.93 and 2000 / 1024 ≈ 1.95.
        EXPECT_STREQ(error.what(), "The archive is too large to process: its files would unpack to 2.93 KB, more than the "
                                   "1.95 KB allowed for an archive of its size");
    }

    // With a budget of 2500, a.txt and b.txt fit in 2000 bytes, but c.txt would bring the total to
    // 3000. Extraction therefore stops inside c.txt.
    const ExtractionResult result = extractAll(archive, dir / "out", {.budget = 2500});
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->kind(), ErrorKind::LimitExceeded);
    EXPECT_EQ(result.written, (std::vector<fs::path>{dir / "out/a.txt", dir / "out/b.txt"}));
    EXPECT_FALSE(fs::exists(dir / "out/c.txt")); // the entry it stopped in goes
    // A budget equal to the claim lets all three files through into the same out folder.
    EXPECT_EQ(extractAll(archive, dir / "out", {.budget = 3000}).written.size(), 3u);
    fs::remove_all(dir);
}

} // namespace
} // namespace compactra::zip
