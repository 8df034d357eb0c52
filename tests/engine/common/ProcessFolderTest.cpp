/*
 * Checks ProcessFolder::make and the sweep it performs. Each call must give a distinct folder,
 * named with the prefix, the current process id and a suffix, with mode 0700. The folder must go
 * away with its contents when the object is destroyed, and a missing parent must throw Error.
 * Helpers from Processes.h supply the id of a process that has ended, so stale folders can be set
 * up.
 */
#include "Processes.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/ProcessFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace compactra {
namespace {

namespace fs = std::filesystem;

class ProcessFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("process-folder");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(ProcessFolderTest, PrivateUniqueAndRemovedWithItsFiles)
{
    fs::path first;
    {
        const ProcessFolder a = ProcessFolder::make(m_dir, "tool");
        const ProcessFolder b = ProcessFolder::make(m_dir, "tool");
        EXPECT_NE(a.path(), b.path());
        first = a.path();
        // rfind with position 0 only matches at the start, so this checks the name begins with the
        // prefix and the process id.
        EXPECT_EQ(first.filename().string().rfind("tool-" + std::to_string(::getpid()) + "-", 0), 0u) << first;
        struct stat info {};
        ASSERT_EQ(::stat(first.c_str(), &info), 0);
        // The mask drops the type bits, leaving only the permission bits.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::ofstream(first / "result.txt") << "x";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_empty(m_dir));
    EXPECT_THROW(ProcessFolder::make(m_dir / "missing", "tool"), Error);
}

// Folders of ended processes go; a running process's folder, other prefixes and
// plain files stay.
TEST_F(ProcessFolderTest, MakingOneSweepsTheFoldersOfEndedProcesses)
{
    const fs::path stale = m_dir / ("tool-" + std::to_string(testing::endedProcess()) + "-abc123");
    // The parent process is still running while the test runs, so its folder must survive.
    const fs::path live = m_dir / ("tool-" + std::to_string(::getppid()) + "-def456");
    // After the prefix comes "cli", not a process id, so this folder is not taken for a stale one.
    const fs::path other = m_dir / ("tool-cli-" + std::to_string(testing::endedProcess()) + "-ghi789");
    for (const fs::path& folder : {stale, live, other})
        fs::create_directories(folder / "inside");
    // A plain file named like a stale folder must stay, since the sweep removes folders only.
    std::ofstream(m_dir / ("tool-" + std::to_string(testing::endedProcess()) + "-file")) << "a user's file";

    const ProcessFolder folder = ProcessFolder::make(m_dir, "tool");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live / "inside"));
    EXPECT_TRUE(fs::exists(other / "inside"));
    // Four entries remain: the live folder, the other-prefix folder, the plain file and the newly
    // made folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 4);
}

} // namespace
} // namespace compactra
