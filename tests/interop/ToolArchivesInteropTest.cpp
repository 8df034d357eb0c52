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

#include <cstdio>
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

// What `command` prints on standard output.
std::string output(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    ::pclose(pipe);
    return text;
}

// Python's zipfile opens `archive`, checks every CRC, and lists each entry as its
// UTF-8 flag and its name, one a line; names without the flag Python reads as code
// page 437.
std::string pythonListing(const std::string& archive)
{
    return output("python3 -c \"import zipfile,sys\n"
                  "z = zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "sys.stdout.buffer.write(b''.join(b'%d %s\\n' % (i.flag_bits >> 11 & 1, i.filename.encode()) for i in z.infolist()))\" '"
                  + archive + "' 2>&1");
}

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

// A name from a disk that is not UTF-8 is written without the UTF-8 flag; a code
// page 437 name read from an archive is written as UTF-8 under it. Python's zipfile
// refused the whole archive when such bytes stood under the flag.
TEST_F(ToolArchivesInterop, NamesThatAreNotUtf8AreWrittenSoOtherReadersOpenTheArchive)
{
    put("latin/caf\xe9.txt", "latin-1 name", 0644, 1600000000);
    put("latin/plain.txt", "plain", 0644, 1600000000);
    const tools::ToolOutcome folder = foldertool::compressFolder(m_dir / "latin", context());
    EXPECT_EQ(run("unzip -tq '" + folder.resultFile.string() + "' >/dev/null"), 0);
    // 0xE9 is Theta in code page 437, as Python reads an unflagged name.
    const std::string listing = pythonListing(folder.resultFile.string());
    EXPECT_NE(listing.find("0 latin/caf\xce\x98.txt\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1 latin/plain.txt\n"), std::string::npos) << listing;

    const zip::DosDateTime old = zip::DosDateTime::fromUnixTime(1000000000);
    zip::writeArchiveFile({zip::ZipEntry::made("dos/caf\x82.txt", bytesOf(std::string(30000, 'c')), old),
                           zip::ZipEntry::made("dos/ok.txt", bytesOf(std::string(30000, 'o')), old)},
                          m_dir / "dos.zip", {.level = 0});
    const std::string dosListing = pythonListing((m_dir / "dos.zip").string());
    ASSERT_NE(dosListing.find("0 dos/caf\xc3\xa9.txt\n"), std::string::npos) << dosListing; // a code page 437 archive
    const tools::ToolOutcome flat = ziptool::compressZip(m_dir / "dos.zip", context());
    ASSERT_FALSE(flat.keptOriginal);
    EXPECT_EQ(run("unzip -tq '" + flat.resultFile.string() + "' >/dev/null"), 0);
    EXPECT_EQ(pythonListing(flat.resultFile.string()), "1 caf\xc3\xa9.txt\n1 ok.txt\n");
}

// Every code page 437 byte as a name, from libzip's tests, through the ZIP tool.
TEST_F(ToolArchivesInterop, ACodePage437CorpusArchiveComesOutReadable)
{
    const fs::path picked = fs::path(COMPACTRA_SOURCE_DIR) / "../shared/corpus/zip/libzip/test-cp437.zip";
    const fs::path shared = "/work/shared/corpus/zip/libzip/test-cp437.zip";
    const fs::path input = fs::exists(picked) ? picked : shared;
    if (!fs::exists(input))
        GTEST_SKIP() << "corpus not present";
    const tools::ToolOutcome outcome = ziptool::compressZip(input, context());
    EXPECT_TRUE(outcome.notices.empty());
    // Written whether or not it is offered.
    const std::string archive = (m_dir / "tmp" / ziptool::outputFileName(1718000000000)).string();
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(run("unzip -tq '" + archive + "' >/dev/null"), 0);
    const std::string listing = pythonListing(archive);
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("0 "), std::string::npos) << listing; // every name flagged UTF-8
}

} // namespace
} // namespace compactra
