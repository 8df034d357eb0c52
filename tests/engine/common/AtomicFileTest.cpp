#include "Bytes.h"
#include "Scratch.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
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
        EXPECT_EQ(entries(), 2u);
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

TEST_F(AtomicFileTest, KeepingAnExistingTargetFailsWithoutTouchingIt)
{
    const fs::path target = m_dir / "taken.csv";
    writeFileAtomically(target, bytesOf("theirs"));
    try {
        writeFileAtomically(target, bytesOf("ours"), 0600, Existing::Keep);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Exists);
    }
    EXPECT_EQ(readWholeFileAsString(target), "theirs");
    EXPECT_EQ(entries(), 1u);
    writeFileAtomically(m_dir / "free.csv", bytesOf("ours"), 0600, Existing::Keep);
    EXPECT_EQ(readWholeFileAsString(m_dir / "free.csv"), "ours");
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
