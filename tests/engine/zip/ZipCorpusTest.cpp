// Archives from other projects' test suites (shared/corpus/zip): every file is opened
// and every entry's data produced under our limits. Files the corpus marks MUST FAIL
// or NOT A ZIP must fail to open or fail on some entry; the others must open.

#include "Corpus.h"
#include "common/Error.h"
#include "zip/SafeExtraction.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace compactra::zip {
namespace {

namespace fs = std::filesystem;

using compactra::testing::corpusFolder;
using compactra::testing::markedInCorpus;

// Where the corpus's projects disagree with each other, and which side we take.
const std::map<std::string, std::string> kKnownDisagreements = {
    {"yauzl/failure/invalid-comment-length.zip",
     "one stray byte after an end record without comment: yauzl refuses it, while Go's test-trailing-junk and "
     "libzip's junk-at-end require archives with bytes after the end record to open; we open them all"},
    {"libzip/incons-zip64-checkcons-overflow.zip",
     "an entry whose Zip64 size runs past the central directory: libzip opens it unless asked to check consistency, "
     "we refuse entries whose data overlap anything at open (the shape of an overlapping-entry bomb)"},
};

enum class Outcome { Opened, OpenFailed, DataFailed };

Outcome probe(const fs::path& path)
{
    ZipArchive archive;
    try {
        archive = ZipReader::open(path);
    } catch (const Error&) {
        return Outcome::OpenFailed;
    }
    Outcome outcome = Outcome::Opened;
    for (const ZipEntry& entry : archive.entries()) {
        safeRelativePath(entry.name());
        if (entry.isFolder())
            continue;
        try {
            entry.uncompressedBytes();
        } catch (const Error&) {
            outcome = Outcome::DataFailed;
        }
        entry.releaseData();
    }
    return outcome;
}

TEST(ZipCorpus, EveryFileIsHandledAsItsProjectExpects)
{
    const auto folder = corpusFolder("zip");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    const std::set<std::string> failing = markedInCorpus(*folder, "MUST FAIL|NOT A ZIP");
    // "(strict)" files fail only in readers that cross-check local against central
    // fields: they may open or fail (the CRC ones fail; see below).
    const std::set<std::string> strict = markedInCorpus(*folder, "MUST FAIL \\(strict\\)");
    ASSERT_GT(failing.size(), 10u);
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(*folder)) {
        if (!item.is_regular_file() || item.path().filename() == "README.md" || item.path().filename() == "SHA256SUMS")
            continue;
        ++files;
        const std::string name = fs::relative(item.path(), *folder).string();
        const Outcome outcome = probe(item.path());
        if (strict.contains(name) || kKnownDisagreements.contains(name))
            continue;
        if (failing.contains(name))
            EXPECT_NE(outcome, Outcome::Opened) << name << " should fail";
        else
            EXPECT_NE(outcome, Outcome::OpenFailed) << name << " should open";
    }
    EXPECT_GT(files, 100u);
}

// Archives whose data disagrees with a recorded CRC are never carried into a new
// archive, where the damage would be sealed under sound headers.
TEST(ZipCorpus, DamagedDataIsNeverCarriedOver)
{
    const auto folder = corpusFolder("zip");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    for (const char* name : {"libzip/incons-data.zip", "libzip/incons-local-crc.zip", "libzip/incons-central-crc.zip"}) {
        SCOPED_TRACE(name);
        const ZipArchive archive = ZipReader::open(*folder / name);
        try {
            writeArchive(archive.entries());
            ADD_FAILURE() << "written as sound";
        } catch (const Error& error) {
            EXPECT_TRUE(std::string_view(error.what()).starts_with("entry ")) << error.what();
            EXPECT_TRUE(std::string_view(error.what()).ends_with(" is damaged")) << error.what();
        }
    }
}

} // namespace
} // namespace compactra::zip
