/*
 * Checks FileSource against real files in a scratch folder that SetUp recreates empty and TearDown
 * removes. Positioned reads must return the full count inside the file and fall short only past
 * its end. Size, mode and modification time must stay as they were at opening, even after the file
 * shrinks. Open and read failures must raise Io errors whose message names the path and the
 * system's reason.
 */
#include "Scratch.h"
#include "common/ByteSource.h"
#include "common/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace compactra {
namespace {

namespace fs = std::filesystem;

class FileSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("byte-source");
        // Clearing first means files left by an earlier run that aborted before TearDown cannot
        // leak into this one.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Fills the buffer with '?' and then cuts it to the count FileSource::readAt returns, so the
    // string holds only the bytes actually read; on the ten digits, offset 8 with count 4 returns
    // 2 and gives "89".
    static std::string readAt(const FileSource& file, std::uint64_t offset, std::size_t count)
    {
        std::string bytes(count, '?');
        bytes.resize(file.readAt(offset, std::span(bytes)));
        return bytes;
    }

    fs::path m_dir;
};

TEST_F(FileSourceTest, ReadsAtAnyOffsetAndShortOnlyAtTheEnd)
{
    const FileSource file(write("digits", "0123456789"));
    EXPECT_EQ(file.size(), 10u);
    struct Case {
        std::uint64_t offset;
        std::size_t count;
        const char* bytes;
    };
    // Reads that run past the end are cut at byte 10; one that starts at or beyond 10 gives
    // nothing. A zero count gives nothing, and a count of 64 from 0 gives the whole file.
    const Case cases[] = {
        {0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""}, {4000, 4, ""}, {3, 0, ""}, {0, 64, "0123456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAt(file, c.offset, c.count), c.bytes) << c.offset << "+" << c.count;
}

// Another program may shorten the file while it is read: the reads come back short
// instead of failing or faulting, and the size stays the one measured at opening.
TEST_F(FileSourceTest, AShortenedFileGivesShortReads)
{
    const fs::path path = write("shrinking", std::string(8192, 'x'));
    const FileSource file(path);
    // The file is cut from 8192 to 100 bytes after opening, so bytes 96 to 99 still exist and
    // anything from 100 on does not.
    fs::resize_file(path, 100);
    EXPECT_EQ(file.size(), 8192u);
    EXPECT_EQ(readAt(file, 96, 8).size(), 4u);
    EXPECT_EQ(readAt(file, 4096, 8), "");
}

TEST_F(FileSourceTest, KeepsTheModeAndTimeOfOpening)
{
    const fs::path path = write("dated", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // utimensat takes access time first and modification time second, so only the second value
    // must come back from modifiedTime.
    const struct timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileSource file(path);
    // The mode carries the regular-file type bits as well as the permissions set by chmod.
    EXPECT_EQ(file.mode(), static_cast<std::uint32_t>(S_IFREG | 0640));
    EXPECT_EQ(file.modifiedTime(), 1'234'567'890);
    EXPECT_EQ(file.path(), path);
}

TEST_F(FileSourceTest, FailuresNameTheFileAndTheReason)
{
    try {
        FileSource missing(m_dir / "nope");
        ADD_FAILURE() << "opened a missing file";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_EQ(std::string(error.what()), "Cannot open " + (m_dir / "nope").string() + ": No such file or directory");
    }
    // A folder opens for reading; reading it is what fails.
    const FileSource folder(m_dir);
    try {
        readAt(folder, 0, 4);
        ADD_FAILURE() << "read a folder";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_EQ(std::string(error.what()), "Cannot read " + m_dir.string() + ": Is a directory");
    }
}

} // namespace
} // namespace compactra
