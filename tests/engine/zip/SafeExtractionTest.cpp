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
    const fs::path dir = fs::temp_directory_path() / "compactra-extract";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const DosDateTime when;
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("folder/", {}, when, 0755));
    entries.push_back(ZipEntry::made("folder/one.txt", bytesOf("1"), when));
    entries.push_back(ZipEntry::made("../evil.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("/tmp/compactra-absolute.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("a/../../escape.txt", bytesOf("evil"), when));
    entries.push_back(ZipEntry::made("deep/er/two.txt", bytesOf("22"), when));
    writeFileAtomically(dir / "in.zip", writeArchive(entries));

    const ExtractionResult result = extractAll(ZipReader::open(dir / "in.zip"), dir / "out");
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
    const fs::path dir = fs::temp_directory_path() / "compactra-extract-fail";
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const DosDateTime when;
    // "clash" is written as a file, so "clash/inner.txt" cannot get its folder.
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("first.txt", bytesOf("1"), when));
    entries.push_back(ZipEntry::made("clash", bytesOf("file"), when));
    entries.push_back(ZipEntry::made("clash/inner.txt", bytesOf("x"), when));
    entries.push_back(ZipEntry::made("last.txt", bytesOf("never"), when));
    writeFileAtomically(dir / "in.zip", writeArchive(entries));

    const ExtractionResult result = extractAll(ZipReader::open(dir / "in.zip"), dir / "out");
    EXPECT_TRUE(result.failure);
    EXPECT_EQ(result.written, (std::vector<fs::path>{dir / "out/first.txt", dir / "out/clash"}));
    EXPECT_FALSE(fs::exists(dir / "out/last.txt"));
    fs::remove_all(dir);
}

} // namespace
} // namespace compactra::zip
