#include "Bytes.h"
#include "Processes.h"
#include "Scratch.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace compactra {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;

unsigned currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

// Whether files in `folder` can be made without a name (O_TMPFILE).
bool unnamedFilesWork(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("atomic-file");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator())); }
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& item : fs::directory_iterator(m_dir))
            found.insert(item.path().filename().string());
        return found;
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, TheTargetChangesOnlyOnCommit)
{
    const fs::path target = m_dir / "out.bin";
    writeFileAtomically(target, bytesOf("old"));
    {
        AtomicFile file(target);
        file.write(bytesOf("new"));
        EXPECT_EQ(readWholeFileAsString(target), "old");
        // Where the file system allows, the unfinished file has no name at all.
        EXPECT_EQ(entries(), unnamedFilesWork(m_dir) ? 1u : 2u);
    } // dropped without commit: the old file stands, the temporary name is gone
    EXPECT_EQ(readWholeFileAsString(target), "old");
    EXPECT_EQ(entries(), 1u);

    AtomicFile file(target);
    file.write(bytesOf("new"));
    file.commit();
    EXPECT_EQ(readWholeFileAsString(target), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, FailuresLeaveNothingBehind)
{
    EXPECT_THROW(AtomicFile(m_dir / "missing" / "out.bin"), Error);
    // The target is a folder: the rename fails and the temporary file goes.
    fs::create_directories(m_dir / "taken" / "inside");
    AtomicFile file(m_dir / "taken");
    file.write(bytesOf("x"));
    EXPECT_THROW(file.commit(), Error);
    EXPECT_EQ(entries(), 1u);
    EXPECT_THROW(copyFileAtomically(m_dir / "absent", m_dir / "copy"), Error);
    EXPECT_EQ(entries(), 1u);
}

// Publishing as new never replaces a file; the file then waits for another name.
TEST_F(AtomicFileTest, CommittingAsNewLeavesATakenNameAlone)
{
    const fs::path target = m_dir / "taken.csv";
    writeFileAtomically(target, bytesOf("theirs"));
    AtomicFile file(target);
    file.write(bytesOf("ours"));
    EXPECT_FALSE(file.commitAsNew(target));
    EXPECT_EQ(readWholeFileAsString(target), "theirs");
    EXPECT_TRUE(file.commitAsNew(m_dir / "free.csv"));
    EXPECT_EQ(readWholeFileAsString(m_dir / "free.csv"), "ours");
    EXPECT_EQ(names(), (std::set<std::string>{"free.csv", "taken.csv"}));
}

// A writer killed before its commit (kill -9 during a delivery) leaves nothing
// once its folder is swept: an unnamed file goes with its process, a named one
// with the sweep.
TEST_F(AtomicFileTest, AWriterKilledBeforeItsCommitLeavesNothingAfterASweep)
{
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile file(m_dir / "result.zip");
        file.write(std::vector<std::byte>(1 << 20, std::byte{'x'}));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    sweepLeftovers(m_dir);
    EXPECT_EQ(names(), std::set<std::string>{});
}

// The sweep removes only temporary files of ours whose writer has ended: a running
// writer's file, other names, folders and links stay.
TEST_F(AtomicFileTest, TheSweepTakesOnlyTheFilesOfEndedWriters)
{
    const std::string ended = std::to_string(testing::endedProcess());
    const std::string running = std::to_string(::getpid());
    struct Item {
        std::string name;
        enum { File, Folder, Link } kind;
        bool swept;
    };
    const std::vector<Item> items{
        {".compactra-" + ended + "-0123456789abcdef.tmp", Item::File, true},
        {".compactra-" + running + "-0123456789abcdef.tmp", Item::File, false},
        {".compactra-" + ended + "-0123456789abcdef.part", Item::File, false},
        {"compactra-" + ended + "-0123456789abcdef.tmp", Item::File, false},
        {".compactra-x" + ended + "-0123456789abcdef.tmp", Item::File, false},
        {".compactra-" + ended + "-folder.tmp", Item::Folder, false},
        {".compactra-" + ended + "-link.tmp", Item::Link, false},
    };
    std::set<std::string> kept;
    for (const Item& item : items) {
        if (item.kind == Item::File)
            std::ofstream(m_dir / item.name) << "x";
        else if (item.kind == Item::Folder)
            fs::create_directory(m_dir / item.name);
        else
            fs::create_symlink(m_dir / "elsewhere", m_dir / item.name);
        if (!item.swept)
            kept.insert(item.name);
    }
    sweepLeftovers(m_dir);
    EXPECT_EQ(names(), kept);
}

// Intermediate files are private; an output carries its input's bits at most.
TEST_F(AtomicFileTest, PermissionBits)
{
    const auto bits = [](const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 0777; };
    writeFileAtomically(m_dir / "intermediate", bytesOf("x"));
    EXPECT_EQ(bits(m_dir / "intermediate"), 0600u);
    const fs::path privateInput = m_dir / "private.txt";
    writeFileAtomically(privateInput, bytesOf("x"), 0600);
    EXPECT_EQ(outputModeFor(privateInput), 0600u);
    fs::permissions(privateInput, fs::perms(0640));
    EXPECT_EQ(outputModeFor(privateInput), 0640u);
    fs::permissions(privateInput, fs::perms(0755));
    EXPECT_EQ(outputModeFor(privateInput), 0644u) << "never executable";
    EXPECT_EQ(outputModeFor(m_dir / "missing"), 0600u);
    copyFileAtomically(privateInput, m_dir / "copy", 0640);
    EXPECT_EQ(bits(m_dir / "copy"), 0640u & ~currentUmask());
}

// Writers of one target never share a temporary name: each publishes a whole file.
TEST_F(AtomicFileTest, ConcurrentWritersOfOneTargetEachPublishAWholeFile)
{
    const fs::path target = m_dir / "shared.bin";
    std::vector<std::string> contents;
    for (char c = 'a'; c < 'a' + 8; ++c)
        contents.push_back(std::string(1 << 20, c));
    {
        std::vector<std::jthread> writers;
        for (const std::string& content : contents)
            writers.emplace_back([&target, &content] {
                for (int round = 0; round < 4; ++round)
                    writeFileAtomically(target, bytesOf(content));
            });
    }
    const std::string published = readWholeFileAsString(target);
    EXPECT_NE(std::find(contents.begin(), contents.end(), published), contents.end()) << "a mixed or partial file";
    EXPECT_EQ(entries(), 1u);
}

} // namespace
} // namespace compactra
