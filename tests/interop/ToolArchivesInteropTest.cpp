// The ZIP and Folder tools' archives, read back by Info-ZIP's unzip and Python's
// zipfile.

#include "Bytes.h"
#include "Scratch.h"
#include "common/Files.h"
#include "tools/FolderTool.h"
#include "tools/ZipTool.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace compactra {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

int run(const std::string& command)
{
    return WEXITSTATUS(std::system(command.c_str()));
}

const std::string kChecker = "python3 " COMPACTRA_SOURCE_DIR "/tests/interop/check_tool_archive.py ";

class ToolArchivesInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have("unzip") || !have("python3"))
            GTEST_SKIP() << "unzip or python3 missing";
        m_dir = testing::scratchFolder("toolinterop");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path put(const std::string& name, std::string_view content, unsigned mode, std::int64_t seconds)
    {
        const fs::path path = m_dir / name;
        fs::create_directories(path.parent_path());
        writeFileAtomically(path, std::as_bytes(std::span(content.data(), content.size())));
        ::chmod(path.c_str(), mode);
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    tools::JobContext context() const { return {.temporaryFolder = m_dir / "tmp", .nowMilliseconds = 1718000000000}; }
    std::string dir() const { return m_dir.string(); }

    fs::path m_dir;
};

TEST_F(ToolArchivesInterop, TheFolderArchiveExtractsToTheSameTree)
{
    std::string noise(90000, '\0');
    std::mt19937 random(4);
    for (char& c : noise)
        c = static_cast<char>(random());
    put("tree/Photos/a.jpg", noise, 0644, 1600000000);
    put("tree/Photos/sub/b.png", std::string(40000, 'b'), 0600, 1600000123);
    put("tree/Photos/sub/deeper/run.sh", "#!/bin/sh\necho hi\n", 0755, 1500000001);
    put("tree/Photos/empty.txt", "", 0644, 1600000000);
    const tools::ToolOutcome outcome = foldertool::compressFolder(m_dir / "tree" / "Photos", context());
    const std::string archive = outcome.resultFile.string();

    EXPECT_EQ(run("unzip -tq '" + archive + "' >/dev/null"), 0);
    EXPECT_EQ(run(kChecker + "'" + archive + "' '" + dir() + "/tree' --modes"), 0);
    // unzip extracts the same names and bytes.
    ASSERT_EQ(run("unzip -q '" + archive + "' -d '" + dir() + "/out'"), 0);
    EXPECT_EQ(run("diff -r '" + dir() + "/tree/Photos' '" + dir() + "/out/Photos'"), 0);
}

TEST_F(ToolArchivesInterop, TheFlatArchiveOfTheZipToolReadsBack)
{
    const zip::DosDateTime old = zip::DosDateTime::fromUnixTime(1000000000);
    zip::writeArchiveFile({zip::ZipEntry::made("a/readme.txt", bytesOf(std::string(30000, 'r')), old),
                           zip::ZipEntry::made("b/readme.txt", bytesOf("the other readme"), old),
                           zip::ZipEntry::made("b/notes.txt", bytesOf(std::string(30000, 'n')), old)},
                          m_dir / "docs.zip", {.level = 0});
    const tools::ToolOutcome outcome = ziptool::compressZip(m_dir / "docs.zip", context());
    ASSERT_FALSE(outcome.keptOriginal);
    const std::string archive = outcome.resultFile.string();
    EXPECT_EQ(run("unzip -tq '" + archive + "' >/dev/null"), 0);
    ASSERT_EQ(run("unzip -q '" + archive + "' -d '" + dir() + "/flat'"), 0);
    EXPECT_EQ(readWholeFileAsString(m_dir / "flat" / "readme (2).txt"), "the other readme");
    EXPECT_EQ(run(kChecker + "'" + archive + "' '" + dir() + "/flat'"), 0);
}

} // namespace
} // namespace compactra
