// What we write, read by Info-ZIP's unzip and Python's zipfile; what Info-ZIP zip,
// 7-Zip and Python write, read by us.

#include "Scratch.h"
#include "common/Files.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace compactra::zip {
namespace {

namespace fs = std::filesystem;

// Checks that the ZIP code interoperates with other tools in both directions: archives we write
// must pass Info-ZIP's unzip and Python's zipfile, and archives made by Info-ZIP zip, 7-Zip and
// Python must read back byte for byte. Each test starts from the same small src/ tree that SetUp
// builds, and external programs are driven through the shell. A test skips, or skips its part,
// when the tool it needs is not installed, which `have` detects with `command -v`.
bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns the program's exit code taken from the wait status that std::system gives back, so 0
// means the command succeeded.
int run(const std::string& command)
{
    return WEXITSTATUS(std::system(command.c_str()));
}

class ZipInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("interop");
        // Clearing the scratch folder first keeps files left by an earlier run out of the archives
        // that `zip -r .` builds from src/.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "src" / "sub");
        put("src/readme.txt", std::string(20000, 'r') + "end");
        put("src/sub/data.csv", "a,b,c\n1,2,3\n");
        std::string noise(70000, '\0');
        // The fixed seed gives the same bytes on every run; random bytes do not shrink, so
        // Info-ZIP stores this file rather than deflating it.
        std::mt19937 random(5);
        for (char& c : noise)
            c = static_cast<char>(random());
        put("src/noise.bin", noise);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void put(const std::string& name, std::string_view content)
    {
        writeFileAtomically(m_dir / name, std::as_bytes(std::span(content.data(), content.size())));
    }

    std::string dir() const { return m_dir.string(); }

    // Every entry of `archive` equals the file of the same name under src/.
    void expectMatchesSource(const ZipArchive& archive, std::size_t files)
    {
        std::size_t seen = 0;
        for (const ZipEntry& entry : archive.entries()) {
            if (entry.isFolder())
                continue;
            ++seen;
            // Info-ZIP archives made inside src/ hold names such as "readme.txt", so the prefix is
            // added; names that already start with src/ are used as they are.
            const std::string name = entry.name().starts_with("src/") ? entry.name() : "src/" + entry.name();
            const auto expected = readWholeFile(m_dir / name);
            const auto actual = entry.uncompressedBytes();
            EXPECT_TRUE(std::ranges::equal(expected, actual)) << entry.name();
        }
        // Only file entries are counted, so a folder entry such as "sub/" does not change the
        // expected count of 3.
        EXPECT_EQ(seen, files);
    }

    fs::path m_dir;
};

TEST_F(ZipInterop, OurArchivesPassUnzipAndPython)
{
    if (!have("unzip") || !have("python3"))
        GTEST_SKIP() << "unzip or python3 missing";
    std::vector<ZipEntry> entries;
    // A folder entry with no data and mode 0755, so the readers also meet an entry that is not a
    // file.
    entries.push_back(ZipEntry::made("sub/", {}, {}, 0755));
    for (const char* name : {"readme.txt", "sub/data.csv", "noise.bin"})
        entries.push_back(ZipEntry::made(name, readWholeFile(m_dir / "src" / name), DosDateTime::fromUnixTime(1'700'000'000)));
    writeFileAtomically(m_dir / "ours.zip", writeArchive(entries));

    // unzip -t checks every entry's CRC without extracting, and -q keeps its output short.
    EXPECT_EQ(run("unzip -tq " + dir() + "/ours.zip >/dev/null"), 0);
    // testzip returns the name of the first bad entry or None; the last three bytes must be "end"
    // from the readme's content.
    EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                  "sys.exit(1 if z.testzip() or z.read('readme.txt')[-3:]!=b'end' else 0)\" " + dir() + "/ours.zip"),
              0);
}

TEST_F(ZipInterop, ReadsInfoZipArchivesStoredDeflatedBzip2AndCommented)
{
    if (!have("zip"))
        GTEST_SKIP() << "zip missing";
    // The comment is added to deflated.zip last, because zip -z reads it from standard input and
    // rewrites that archive.
    ASSERT_EQ(run("cd " + dir() + "/src && zip -qr ../deflated.zip . && zip -qr0 ../stored.zip . "
                  "&& zip -qr -Z bzip2 ../bzip2.zip . && echo 'a comment' | zip -qz ../deflated.zip"),
              0);
    for (const char* name : {"deflated.zip", "stored.zip", "bzip2.zip"}) {
        SCOPED_TRACE(name);
        const ZipArchive archive = ZipReader::open(m_dir / name);
        expectMatchesSource(archive, 3);
    }

    // Rewritten: DEFLATE entries keep their bytes and CRC, BZIP2 entries become DEFLATE.
    for (const char* name : {"deflated.zip", "bzip2.zip"}) {
        const ZipArchive input = ZipReader::open(m_dir / name);
        writeFileAtomically(m_dir / "rewritten.zip", writeArchive(input.entries()));
        const ZipArchive output = ZipReader::open(m_dir / "rewritten.zip");
        ASSERT_EQ(output.size(), input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            const ZipEntry& a = input.entries()[i];
            const ZipEntry& b = output.entries()[i];
            EXPECT_EQ(b.name(), a.name());
            EXPECT_EQ(b.modified(), a.modified());
            // The high 16 bits of the external attributes hold the Unix mode, and that mode must
            // survive the rewrite.
            EXPECT_EQ(b.externalAttributes() >> 16, a.externalAttributes() >> 16);
            if (a.isFolder())
                continue;
            EXPECT_EQ(b.crc32(), a.crc32()) << a.name();
            switch (a.method()) {
            case kMethodDeflate:
            case kMethodStored: // zip stores what does not shrink
                EXPECT_EQ(b.method(), a.method());
                EXPECT_TRUE(std::ranges::equal(b.storedBytes(), a.storedBytes())) << a.name();
                break;
            default:
                // Only BZIP2 should reach this branch, because the source archives were made with
                // deflate, store or bzip2.
                EXPECT_EQ(a.method(), kMethodBzip2);
                EXPECT_EQ(b.method(), kMethodDeflate);
                EXPECT_TRUE(std::ranges::equal(b.uncompressedBytes(), a.uncompressedBytes())) << a.name();
            }
        }
        if (have("unzip")) {
            EXPECT_EQ(run("unzip -tq " + dir() + "/rewritten.zip >/dev/null"), 0);
        }
    }
}

TEST_F(ZipInterop, Reads7ZipAndPythonZip64Archives)
{
    if (have("7z")) {
        ASSERT_EQ(run("cd " + dir() + "/src && 7z a -tzip -mx=9 ../seven.zip . >/dev/null"), 0);
        expectMatchesSource(ZipReader::open(m_dir / "seven.zip"), 3);
    }
    if (have("python3")) {
        // force_zip64 makes Python write ZIP64 headers even for these small files, so the reader's
        // ZIP64 path is tested.
        ASSERT_EQ(run("cd " + dir() + "/src && python3 -c \"import zipfile\n"
                      "with zipfile.ZipFile('../zip64.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                      "  for n in ['readme.txt', 'sub/data.csv', 'noise.bin']:\n"
                      "    with open(n, 'rb') as f, z.open(n, 'w', force_zip64=True) as o: o.write(f.read())\""),
                  0);
        expectMatchesSource(ZipReader::open(m_dir / "zip64.zip"), 3);
    }
}

} // namespace
} // namespace compactra::zip
