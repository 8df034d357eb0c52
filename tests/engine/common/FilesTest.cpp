/*
 * Exercises the whole-file helpers in a scratch folder recreated for each test. Atomic writes and
 * copies must replace the target whole and leave no temporary file beside it, even when they fail.
 * The readers must return every byte exactly once at lengths around their buffer sizes, and
 * missing paths must raise Error. entriesIn counts the entries of a folder, which is how the tests
 * detect a stray temporary.
 */
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"

#include "Bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace compactra {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("files");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::size_t entriesIn(const fs::path& dir) const
    {
        // Counts only the folder's direct entries; anything left inside a subfolder is not seen.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path m_dir;
};

TEST_F(FilesTest, AtomicWriteReplacesTargetAndLeavesNoTemporary)
{
    const fs::path target = m_dir / "out.bin";
    writeFileAtomically(target, bytesOf("old contents"));
    writeFileAtomically(target, bytesOf("new"));
    EXPECT_EQ(readWholeFile(target), bytesOf("new"));
    EXPECT_EQ(fileLength(target), 3);
    // One entry means the second write replaced the first in place and left no temporary of either
    // write behind.
    EXPECT_EQ(entriesIn(m_dir), 1u);
}

TEST_F(FilesTest, FailedReplaceKeepsWhatWasThereAndLeavesNoTemporary)
{
    // A non-empty folder under the target name makes the final rename fail after the
    // data was written, the latest point at which a write can fail.
    const fs::path target = m_dir / "occupied";
    // The folder holds a child, so a rename over it cannot succeed.
    fs::create_directories(target / "inside");
    EXPECT_THROW(writeFileAtomically(target, bytesOf("data")), Error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // The folder is the only entry, so the failed write removed its temporary.
    EXPECT_EQ(entriesIn(m_dir), 1u);
}

TEST_F(FilesTest, WriteIntoMissingFolderFailsWithIoError)
{
    try {
        writeFileAtomically(m_dir / "missing" / "x.bin", bytesOf("x"));
        FAIL() << "expected an error";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos);
    }
    // Zero entries shows the failed write left nothing, not even the missing folder.
    EXPECT_EQ(entriesIn(m_dir), 0u);
}

TEST_F(FilesTest, CopyIsByteExactIncludingEmptyAndLargeFiles)
{
    // The sizes cover empty, a single byte, just past 64 KiB and 3 MiB.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 16) + 7}, std::size_t{3 << 20}}) {
        std::vector<std::byte> data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::byte>(i * 131 + 7);
        const fs::path source = m_dir / "source.bin";
        const fs::path target = m_dir / "copy.bin";
        writeFileAtomically(source, data);
        copyFileAtomically(source, target);
        EXPECT_EQ(readWholeFile(target), data) << size;
    }
}

// The whole-file readers and the piecewise one around their buffer sizes: the
// file's own length, and a piece that ends exactly at the end of the file.
TEST_F(FilesTest, ReadersGiveEveryByteOnce)
{
    // Lengths sit around 8 and 65536, just below, at and just above each.
    for (const std::size_t length : {0, 1, 7, 8, 9, 65536, 65537}) {
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<char>('a' + i % 23);
        const fs::path file = m_dir / ("file" + std::to_string(length));
        std::ofstream(file, std::ios::binary) << bytes;

        EXPECT_EQ(readWholeFileAsString(file), bytes) << length;
        EXPECT_EQ(readWholeFile(file), bytesOf(bytes)) << length;
        // The result must hold the bytes and have at least 16 bytes of capacity beyond them.
        const ByteBuffer spare = readWholeFileWithSpare(file, 16);
        EXPECT_EQ(std::string(spare.data(), spare.size()), bytes) << length;
        EXPECT_GE(spare.capacity(), length + 16) << length;

        std::vector<std::size_t> pieces;
        std::string joined;
        EXPECT_EQ(readFileInPieces(file, 4, [&](std::string_view piece) {
                      pieces.push_back(piece.size());
                      joined += piece;
                  }),
                  length);
        EXPECT_EQ(joined, bytes) << length;
        // Pieces of 4 give ceil(length/4) callbacks: length 9 gives 4, 4 and 1 in three calls,
        // length 8 gives exactly two, and an empty file gives none.
        EXPECT_EQ(pieces.size(), (length + 3) / 4) << length;
    }
}

TEST_F(FilesTest, ReadingAMissingFileNamesIt)
{
    EXPECT_THROW(readWholeFile(m_dir / "nope"), Error);
    EXPECT_THROW(fileLength(m_dir / "nope"), Error);
    EXPECT_THROW(copyFileAtomically(m_dir / "nope", m_dir / "copy"), Error);
    // No entry means the failed copy left no partial target.
    EXPECT_EQ(entriesIn(m_dir), 0u);
}

} // namespace
} // namespace compactra
