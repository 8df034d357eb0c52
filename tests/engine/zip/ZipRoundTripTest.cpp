/*
 * Tests the ZIP reader and writer together. Archives are built from entries made in memory or read
 * from files, written with writeArchive or writeArchiveFile, reopened with ZipReader and compared
 * field by field. Several tests patch bytes of a written archive through headerOf, patchHeader and
 * headerField to make broken, overlapping, damaged or differently flagged archives, then check the
 * exact errors. One test checks that held entry data counts against a MemoryBudget shared by the
 * archive's entries. Fixtures write into a scratch folder that is cleared before and after each
 * test.
 */
#include "Archives.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/MemoryBudget.h"
#include "common/Files.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include "Bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <array>
#include <filesystem>
#include <random>
#include <string>

namespace compactra::zip {
namespace {

namespace fs = std::filesystem;

using compactra::testing::bytesOf;

// Seeded noise gives the same bytes on each run, and those bytes compress poorly.
std::vector<std::byte> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::byte> out(size);
    for (auto& b : out)
        b = static_cast<std::byte>(random() & 0xFF);
    return out;
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("zip");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes the bytes into the scratch folder and returns the path, so an archive can be saved
    // and reopened in one expression.
    fs::path save(const std::string& name, std::span<const std::byte> bytes)
    {
        writeFileAtomically(m_dir / name, bytes);
        return m_dir / name;
    }

    fs::path m_dir;
};

const DosDateTime kWhen{0x6000, 0x5A21}; // 2025-01-01 12:00:00

TEST_F(ZipTest, MadeEntriesRoundTrip)
{
    std::vector<ZipEntry> entries;
    // The entries cover a folder, repeating text, an empty file, 300,000 bytes of noise and a name
    // with non-ASCII letters.
    entries.push_back(ZipEntry::made("docs/", {}, kWhen, 0755));
    entries.push_back(ZipEntry::made("docs/readme.txt", bytesOf("hello hello hello hello"), kWhen));
    entries.push_back(ZipEntry::made("empty.bin", {}, kWhen));
    entries.push_back(ZipEntry::made("noise.bin", randomBytes(300'000, 1), kWhen));
    entries.push_back(ZipEntry::made("\u00E9t\u00E9/caf\u00E9.txt", bytesOf("unicode name"), kWhen));
    const fs::path path = save("made.zip", writeArchive(entries));

    const ZipArchive archive = ZipReader::open(path);
    ASSERT_EQ(archive.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& read = archive.entries()[i];
        EXPECT_EQ(read.name(), entries[i].name());
        // Only the first entry, whose name ends in a slash, reads back as a folder.
        EXPECT_EQ(read.isFolder(), i == 0);
        EXPECT_EQ(read.modified(), kWhen);
        const auto expected = entries[i].uncompressedBytes();
        const auto actual = read.uncompressedBytes();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), actual.begin(), actual.end())) << read.name();
        // The folder is stored; every other entry is deflated, even the empty one and the noise.
        EXPECT_EQ(read.method(), i == 0 ? kMethodStored : kMethodDeflate);
    }
}

TEST_F(ZipTest, HeaderFieldsFollowTheArchiveRules)
{
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("a.txt", bytesOf("aaaa"), kWhen));
    const auto bytes = writeArchive(entries);

    // Fields are read in file order: the local header, then the data, skipped using the compressed
    // size read from that header, then the central header and the end record.
    LittleEndianReader local(bytes, "test");
    EXPECT_EQ(local.u32(), kLocalHeaderSignature);
    EXPECT_EQ(local.u16(), 20);     // version needed
    EXPECT_EQ(local.u16(), 0x0800); // UTF-8 names, no descriptor, no encryption
    EXPECT_EQ(local.u16(), kMethodDeflate);
    EXPECT_EQ(local.u16(), kWhen.time);
    EXPECT_EQ(local.u16(), kWhen.date);
    EXPECT_EQ(local.u32(), 0xAD98E545u); // CRC-32 of "aaaa"
    const std::uint32_t compressed = local.u32();
    // An uncompressed size of 4 and a name length of 5 match "aaaa" stored under "a.txt".
    EXPECT_EQ(local.u32(), 4u);
    EXPECT_EQ(local.u16(), 5u);
    EXPECT_EQ(local.u16(), 0u); // no extra field
    EXPECT_EQ(local.text(5), "a.txt");
    local.skip(compressed);

    EXPECT_EQ(local.u32(), kCentralHeaderSignature);
    EXPECT_EQ(local.u16(), 20); // made by 2.0 on host 0
    EXPECT_EQ(local.u16(), 20);
    EXPECT_EQ(local.u16(), 0x0800);
    // Skips the method (2), time and date (4), CRC (4), both sizes (4 + 4) and the name length
    // (2).
    local.skip(2 + 4 + 4 + 4 + 4 + 2);
    EXPECT_EQ(local.u16(), 0u); // extra
    EXPECT_EQ(local.u16(), 0u); // comment
    // Skips the disk number and the internal attributes, two bytes each.
    local.skip(4);
    // The external attributes carry mode 0644 in the high 16 bits.
    EXPECT_EQ(local.u32(), 0644u << 16);
    EXPECT_EQ(local.u32(), 0u); // local header offset
    // Skips the five bytes of the name.
    local.skip(5);

    EXPECT_EQ(local.u32(), kEndOfCentralDirectorySignature);
    // Skips the two disk numbers, leaving the entry counts for this disk and for the whole
    // archive.
    local.skip(4);
    EXPECT_EQ(local.u16(), 1u);
    EXPECT_EQ(local.u16(), 1u);
    // Skips the directory's size and offset.
    local.skip(8);
    EXPECT_EQ(local.u16(), 0u); // no archive comment
    // Nothing may follow the end record.
    EXPECT_EQ(local.remaining(), 0u);
}

TEST_F(ZipTest, BytesDoNotDependOnTheThreadCount)
{
    std::vector<ZipEntry> entries;
    // There are 24 entries of growing size and differing repetition, so the compression work
    // splits unevenly across threads.
    for (int i = 0; i < 24; ++i) {
        std::string text;
        for (int k = 0; k < 2000 + i * 500; ++k)
            text += "line " + std::to_string(k % (i + 3)) + "\n";
        entries.push_back(ZipEntry::made("f" + std::to_string(i) + ".txt", bytesOf(text), kWhen));
    }
    const auto one = writeArchive(entries, {.threads = 1});
    EXPECT_EQ(writeArchive(entries, {.threads = 2}), one);
    EXPECT_EQ(writeArchive(entries, {.threads = 7}), one);
    // Written to a file while it is made: the very same bytes, and nothing else left behind.
    writeArchiveFile(entries, m_dir / "streamed.zip", {.threads = 3});
    EXPECT_EQ(readWholeFile(m_dir / "streamed.zip"), one);
    // Only streamed.zip is left in the folder; no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(ZipTest, AFailingEntryLeavesNoFile)
{
    // Carried entries whose data cannot be produced fail the write as a whole.
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("a.txt", bytesOf("a"), kWhen));
    const fs::path source = save("source.zip", writeArchive(entries));
    auto bytes = readWholeFile(source);
    // Method 8 becomes 99 in the central directory: unknown, so its data cannot be made.
    const std::array<std::byte, 4> central{std::byte{'P'}, std::byte{'K'}, std::byte{1}, std::byte{2}};
    const auto at = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
    // Offset 10 of a central header is the low byte of its method field, after the signature, both
    // version fields and the flags.
    at[10] = std::byte{99};
    const ZipArchive broken = ZipReader::open(save("broken.zip", bytes));
    // The archive opens with the unknown method, but writing it throws, and neither the target nor
    // a temporary file named after it remains.
    EXPECT_THROW(writeArchiveFile(broken.entries(), m_dir / "out.zip"), Error);
    EXPECT_FALSE(fs::exists(m_dir / "out.zip"));
    EXPECT_FALSE(fs::exists(m_dir / ".out.zip.tmp"));
}

TEST_F(ZipTest, EntriesReadFromFilesOrRecompressedRoundTrip)
{
    const std::string text(40000, 'q');
    writeFileAtomically(m_dir / "data.txt", bytesOf(text));
    std::vector<ZipEntry> entries;
    // The first entry's data is read from disk when written, and the second is noise that
    // compresses badly.
    entries.push_back(ZipEntry::madeFromFile("data.txt", m_dir / "data.txt", kWhen));
    entries.push_back(ZipEntry::made("stored-looking.bin", randomBytes(1000, 9), kWhen));
    writeArchiveFile(entries, m_dir / "first.zip");

    // A full re-pack inflates and compresses every entry again, carried or not.
    const ZipArchive first = ZipReader::open(m_dir / "first.zip");
    std::vector<ZipEntry> again;
    for (const ZipEntry& entry : first.entries())
        again.push_back(entry.toBeRecompressed());
    writeArchiveFile(again, m_dir / "second.zip", {.level = 1});
    const ZipArchive second = ZipReader::open(m_dir / "second.zip");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_TRUE(std::ranges::equal(second.entries()[0].uncompressedBytes(), bytesOf(text)));
    // The same content gives the same CRC, whichever level compressed it.
    EXPECT_EQ(second.entries()[0].crc32(), first.entries()[0].crc32());
    // Level 1 makes other bytes than level 9 did: the data was compressed anew.
    EXPECT_FALSE(std::ranges::equal(second.entries()[0].storedBytes(), first.entries()[0].storedBytes()));
}

TEST_F(ZipTest, AddingAPresentNameReplacesItInPlace)
{
    ZipArchive archive;
    archive.add(ZipEntry::made("a", bytesOf("1"), kWhen));
    archive.add(ZipEntry::made("b", bytesOf("2"), kWhen));
    // Adding "a" again replaces its data but keeps it first, ahead of "b".
    archive.add(ZipEntry::made("a", bytesOf("3"), kWhen));
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_EQ(archive.entries()[0].name(), "a");
    EXPECT_EQ(archive.entries()[0].uncompressedBytes()[0], std::byte{'3'});
    EXPECT_EQ(archive.entries()[1].name(), "b");
}

TEST_F(ZipTest, CarriedEntriesKeepTheirBytesAndAreRewrittenByTheRules)
{
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::made("text.txt", bytesOf(std::string(5000, 'x')), kWhen));
    entries.push_back(ZipEntry::made("noise.bin", randomBytes(5000, 2), kWhen, 0600));
    const fs::path first = save("first.zip", writeArchive(entries));
    const ZipArchive input = ZipReader::open(first);
    // The read entries are written again as they lie, so their stored bytes, CRC, method and
    // attributes carry over unchanged.
    const fs::path second = save("second.zip", writeArchive(input.entries()));
    const ZipArchive output = ZipReader::open(second);
    ASSERT_EQ(output.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const ZipEntry& a = input.entries()[i];
        const ZipEntry& b = output.entries()[i];
        EXPECT_EQ(b.crc32(), a.crc32());
        EXPECT_EQ(b.method(), a.method());
        EXPECT_EQ(b.externalAttributes(), a.externalAttributes());
        EXPECT_TRUE(std::ranges::equal(b.storedBytes(), a.storedBytes())) << a.name();
    }
    // The 0600 mode given to made survives the copy in the high 16 bits.
    EXPECT_EQ(output.entries()[1].externalAttributes(), 0600u << 16);
}

TEST_F(ZipTest, BadInputsFailWithADescription)
{
    const auto good = writeArchive({ZipEntry::made("a.txt", bytesOf(std::string(1000, 'a')), kWhen)});
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "No end-of-central-directory record found"},
        {"text", bytesOf("just some text, not an archive"), "No end-of-central-directory record found"},
        {"truncated tail", {good.begin(), good.end() - 30}, "No end-of-central-directory record found"},
    };
    for (const auto& c : cases) {
        try {
            ZipReader::open(save(c.name, c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }

    // Two directory records for one stream of data, the shape of an overlapping bomb.
    {
        const std::array<std::byte, 4> centralSignature{std::byte{'P'}, std::byte{'K'}, std::byte{1}, std::byte{2}};
        // record is where a.txt's central header starts, and endRecord marks the last 22 bytes,
        // the end record of an archive without a comment.
        const auto record = std::search(good.begin(), good.end(), centralSignature.begin(), centralSignature.end());
        ASSERT_NE(record, good.end());
        const auto endRecord = good.end() - 22;
        std::vector<std::byte> overlapping(good.begin(), endRecord);
        std::vector<std::byte> second(record, endRecord);
        // Byte 46 is the first byte of the name, after the fixed part of a central header. The
        // copy therefore names b.txt but points at a.txt's data.
        second[46] = std::byte{'b'}; // "b.txt"
        overlapping.insert(overlapping.end(), second.begin(), second.end());
        std::vector<std::byte> end(endRecord, good.end());
        // Bytes 8 and 10 of the end record are the low bytes of the entry counts on this disk and
        // in total.
        end[8] = end[10] = std::byte{2}; // two entries
        // The directory size at bytes 12 to 15 becomes two records. The offset is left alone
        // because the directory still starts where it did.
        const auto size = static_cast<std::uint32_t>(2 * second.size());
        for (int i = 0; i < 4; ++i)
            end[12 + i] = static_cast<std::byte>((size >> (8 * i)) & 0xFF);
        overlapping.insert(overlapping.end(), end.begin(), end.end());
        try {
            ZipReader::open(save("overlapping.zip", overlapping));
            ADD_FAILURE() << "overlapping entries opened";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "The data of a.txt overlaps another entry");
        }
    }

    // A directory that is neither where the end record says nor right before it.
    auto broken = good;
    const std::array<std::byte, 4> central{std::byte{'P'}, std::byte{'K'}, std::byte{1}, std::byte{2}};
    const auto at = std::search(broken.begin(), broken.end(), central.begin(), central.end());
    ASSERT_NE(at, broken.end());
    // Changing the last signature byte leaves no central header at the recorded offset or right
    // before the end record.
    at[3] = std::byte{9};
    try {
        ZipReader::open(save("broken.zip", broken));
        ADD_FAILURE() << "broken directory opened";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The central directory is not where the archive says it is");
    }

    // Cutting into the data: the archive opens, the entry's data fails.
    auto cut = good;
    // The checked block covers both opening and reading, so the throw may come from either step.
    cut.erase(cut.begin() + 40, cut.begin() + 60);
    EXPECT_THROW(
        {
            const ZipArchive archive = ZipReader::open(save("cut.zip", cut));
            for (const ZipEntry& entry : archive.entries())
                entry.uncompressedBytes();
        },
        Error);
}

// Read in pieces, as extraction does: the pieces joined, and the largest piece.
std::pair<std::string, std::size_t> readInPieces(const ZipEntry& entry)
{
    std::string joined;
    std::size_t largest = 0;
    // Each piece is appended as it arrives and the largest size is kept, so a test can bound the
    // piece size.
    entry.readUncompressed([&](std::span<const std::byte> piece) {
        joined.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        largest = std::max(largest, piece.size());
    });
    return {joined, largest};
}

TEST_F(ZipTest, StoredAndBzip2EntriesAreReadInPiecesAndBzip2ClaimsAreChecked)
{
    std::string text;
    // Lines use i × 7919 mod 10007 until the text reaches 1.5 MB, so it compresses without being
    // one long run.
    for (int i = 0; text.size() < 1'500'000; ++i)
        text += "line " + std::to_string(i * 7919 % 10007) + " of a long log\n";
    for (const std::uint16_t method : {kMethodStored, kMethodBzip2}) {
        const ZipArchive archive = ZipReader::open(save("one.zip", testing::oneEntryArchive("log.txt", text, method)));
        const auto [joined, largest] = readInPieces(archive.entries()[0]);
        EXPECT_EQ(joined, text) << method;
        // Neither method hands over a piece larger than 1 MiB, although the text is larger.
        EXPECT_LE(largest, std::size_t{1} << 20) << method;
        const auto whole = archive.entries()[0].uncompressedBytes();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(whole.data()), whole.size()), text) << method;
    }

    // 1,000 zeros pack into a few dozen bytes; claiming 100 MiB for them is far past
    // what BZIP2 gives for anything but runs of one byte, and is refused unread.
    const struct {
        const char* name;
        std::uint32_t claimed;
        const char* message;
    } lies[] = {
        {"claims 100 MiB", 100u << 20, "zeros.bin is too large to process: its BZIP2 data claims to expand"},
        {"claims less than it holds", 100, "The BZIP2 data of zeros.bin is longer than recorded"},
    };
    // Each lie is tried both whole and in pieces, so the claim is checked on both reading paths.
    // The second lie records 100 bytes for 1000 zeros.
    for (const auto& lie : lies) {
        const ZipArchive archive = ZipReader::open(
            save("lie.zip", testing::oneEntryArchive("zeros.bin", std::string(1000, '\0'), kMethodBzip2, lie.claimed)));
        for (const bool inPieces : {false, true}) {
            try {
                if (inPieces)
                    readInPieces(archive.entries()[0]);
                else
                    archive.entries()[0].uncompressedBytes();
                ADD_FAILURE() << lie.name;
            } catch (const Error& error) {
                EXPECT_TRUE(std::string_view(error.what()).starts_with(lie.message)) << lie.name << ": " << error.what();
            }
        }
    }
}

TEST_F(ZipTest, HeldEntriesCountAgainstTheArchivesMemory)
{
    std::vector<ZipEntry> entries;
    for (const char* name : {"a.bin", "b.bin"})
        entries.push_back(ZipEntry::made(name, randomBytes(600'000, 3), kWhen));
    const fs::path path = save("two.zip", writeArchive(entries));
    // The 2,000,000-byte budget is given to ZipReader::open and shared by every entry of this
    // archive.
    const ZipArchive archive = ZipReader::open(path, std::make_shared<MemoryBudget>(2'000'000));
    const ZipEntry& a = archive.entries()[0];
    const ZipEntry& b = archive.entries()[1];

    a.uncompressedBytes(); // its stored and its inflated bytes: about 1.2 MB
    try {
        // Holding b too would need about another 1.2 MB, past the budget.
        b.uncompressedBytes();
        ADD_FAILURE() << "two entries held in the memory of one";
    } catch (const BudgetExceeded& error) {
        EXPECT_STREQ(error.what(), "b.bin is too large to process");
    }
    EXPECT_EQ(readInPieces(b).first.size(), 600'000u); // streaming holds only the stored bytes

    // Releasing a's bytes returns its share, so b then fits whole.
    a.releaseData();
    EXPECT_EQ(b.uncompressedBytes().size(), 600'000u);
    const ZipEntry copy = b; // copies share the bytes, counted once
    // b now holds about 1.2 MB, so a cannot be held beside it.
    EXPECT_THROW(a.uncompressedBytes(), BudgetExceeded);
}

// Patches the little-endian field at `offset` after the header of `signature`
// ("PK\3\4" or "PK\1\2") of entry `name`.
void patchHeader(std::vector<std::byte>& bytes, std::string_view signature, std::string_view name, std::size_t offset,
                 std::uint32_t value, int width)
{
    // headerOf finds that entry's header, and the value is written low byte first over width
    // bytes.
    const std::size_t at = testing::headerOf(bytes, signature, name) + offset;
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

std::uint32_t headerField(const std::vector<std::byte>& bytes, std::string_view signature, std::string_view name,
                          std::size_t offset, int width)
{
    // Reads width bytes at the same place, low byte first, as patchHeader writes them.
    const std::size_t at = testing::headerOf(bytes, signature, name) + offset;
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

constexpr std::string_view kLocal("PK\3\4", 4);
constexpr std::string_view kCentral("PK\1\2", 4);

// Data that does not match what the headers record fails as damaged wherever it is
// read: unpacked whole, in pieces, or carried into a new archive as it lies.
TEST_F(ZipTest, DamagedDataFailsWhereverItIsReadOrCarried)
{
    const std::string text = std::string(3000, 'a') + std::string(3000, 'b');
    const struct {
        const char* name;
        std::uint16_t method;
        void (*spoil)(std::vector<std::byte>&);
    } cases[] = {
        {"stored byte changed", kMethodStored, [](std::vector<std::byte>& b) { b[testing::headerOf(b, kLocal, "a.txt") + 30 + 5 + 100] ^= std::byte{1}; }},
        {"CRC of both headers", kMethodDeflate, [](std::vector<std::byte>& b) {
             // The CRC sits at offset 14 in a local header and 16 in a central one. Flipping its
             // lowest bit in both keeps the headers agreeing with each other but not with the
             // data.
             patchHeader(b, kLocal, "a.txt", 14, headerField(b, kLocal, "a.txt", 14, 4) ^ 1, 4);
             patchHeader(b, kCentral, "a.txt", 16, headerField(b, kCentral, "a.txt", 16, 4) ^ 1, 4);
         }},
        {"central CRC only", kMethodDeflate, [](std::vector<std::byte>& b) { patchHeader(b, kCentral, "a.txt", 16, headerField(b, kCentral, "a.txt", 16, 4) ^ 1, 4); }},
        {"local CRC only", kMethodStored, [](std::vector<std::byte>& b) { patchHeader(b, kLocal, "a.txt", 14, headerField(b, kLocal, "a.txt", 14, 4) ^ 1, 4); }},
        {"length one longer", kMethodDeflate, [](std::vector<std::byte>& b) {
             // The uncompressed size sits at offset 22 (local) and 24 (central). 6001 claims one
             // byte more than the 6000 that inflate.
             patchHeader(b, kLocal, "a.txt", 22, 6001, 4);
             patchHeader(b, kCentral, "a.txt", 24, 6001, 4);
         }},
        {"stored length one shorter", kMethodStored, [](std::vector<std::byte>& b) {
             // For stored data, 5999 claims one byte fewer than the data holds.
             patchHeader(b, kLocal, "a.txt", 22, 5999, 4);
             patchHeader(b, kCentral, "a.txt", 24, 5999, 4);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = [&] {
            // Stored archives come from oneEntryArchive and deflated ones from writeArchive. The
            // assert below confirms the method before the bytes are spoilt.
            return c.method == kMethodStored ? testing::oneEntryArchive("a.txt", text, kMethodStored)
                                             : writeArchive({ZipEntry::made("a.txt", bytesOf(text), kWhen)});
        };
        auto bytes = made();
        ASSERT_EQ(ZipReader::open(save("made.zip", bytes)).entries()[0].method(), c.method);
        c.spoil(bytes);
        const fs::path path = save("spoilt.zip", bytes);
        // Each way of reading must throw with the same message, and any other outcome is a
        // failure.
        const auto expectDamaged = [](const std::function<void()>& read) {
            try {
                read();
                ADD_FAILURE() << "damaged data was read as sound";
            } catch (const Error& error) {
                EXPECT_STREQ(error.what(), "entry a.txt is damaged");
            }
        };
        expectDamaged([&] { ZipReader::open(path).entries()[0].uncompressedBytes(); });
        expectDamaged([&] { readInPieces(ZipReader::open(path).entries()[0]); });
        expectDamaged([&] { writeArchive(ZipReader::open(path).entries()); });
        expectDamaged([&] { writeArchiveFile(ZipReader::open(path).entries(), m_dir / "out.zip"); });
        // The failed file write leaves no archive behind.
        EXPECT_FALSE(fs::exists(m_dir / "out.zip"));
        // The unspoilt archive reads and carries over.
        const auto sound = save("sound.zip", made());
        EXPECT_EQ(ZipReader::open(sound).entries()[0].uncompressedBytes().size(), 6000u);
        EXPECT_NO_THROW(writeArchive(ZipReader::open(sound).entries()));
    }
}

// Names without the UTF-8 flag are code page 437 unless they are UTF-8 already; a
// name written is flagged UTF-8 exactly when it is.
TEST_F(ZipTest, NamesAreReadAsUtf8AndFlaggedOnlyWhenTheyAreUtf8)
{
    const struct {
        const char* stored;
        bool flagged;
        const char* read;
    } cases[] = {
        {"plain.txt", false, "plain.txt"},
        {"caf\x82.txt", false, "caf\xc3\xa9.txt"},                // CP437 0x82 is é
        {"\x80\xe1\xff", false, "\xc3\x87\xc3\x9f\xc2\xa0"},  // Ç ß and a no-break space
        {"\xb0\xdb", false, "\xe2\x96\x91\xe2\x96\x88"},       // box shades, three bytes each
        {"caf\xc3\xa9.txt", false, "caf\xc3\xa9.txt"},            // UTF-8 without the flag stays
        {"caf\xe9.txt", true, "caf\xe9.txt"},                       // flagged bytes are taken as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto bytes = writeArchive({ZipEntry::made(c.stored, bytesOf("x"), kWhen)});
        // The UTF-8 flag is in the flags at offset 6 of a local header and 8 of a central one. It
        // is set or cleared in both to match the case.
        for (const auto& [signature, offset] : {std::pair{kLocal, std::size_t{6}}, std::pair{kCentral, std::size_t{8}}}) {
            const std::uint32_t flags = headerField(bytes, signature, c.stored, offset, 2);
            patchHeader(bytes, signature, c.stored, offset, c.flagged ? flags | kFlagUtf8Names : flags & ~std::uint32_t{kFlagUtf8Names}, 2);
        }
        const ZipArchive archive = ZipReader::open(save("names.zip", bytes));
        // Unflagged names that are not valid UTF-8 are converted from code page 437, while flagged
        // names are kept byte for byte.
        EXPECT_EQ(archive.entries()[0].name(), c.read);
    }

    // On writing, the flag is set for plain ASCII and valid UTF-8 names and left off for bytes
    // that are not UTF-8.
    for (const auto& [name, flag] : {std::pair{"a.txt", true}, std::pair{"caf\xc3\xa9.txt", true}, std::pair{"caf\xe9.txt", false}}) {
        SCOPED_TRACE(name);
        const auto bytes = writeArchive({ZipEntry::made(name, bytesOf("x"), kWhen)});
        const std::uint32_t expected = flag ? kFlagUtf8Names : 0;
        EXPECT_EQ(headerField(bytes, kLocal, name, 6, 2) & kFlagUtf8Names, expected);
        EXPECT_EQ(headerField(bytes, kCentral, name, 8, 2) & kFlagUtf8Names, expected);
    }
}

// Entries to compress past the whole-entry limit are deflated piece by piece into
// the file; the archive reads back whole, CRC and length checked.
TEST_F(ZipTest, LargeEntriesAreStreamedIntoTheArchiveFile)
{
    // Makes a file holding "head" followed by zeros up to the given size; resize_file extends it
    // without writing the zeros.
    const auto sparse = [this](const std::string& name, std::uint64_t size) {
        const fs::path path = m_dir / name;
        writeFileAtomically(path, bytesOf("head"));
        fs::resize_file(path, size); // zeros after the head, without writing them
        return path;
    };
    // The limit is 3 MiB: a file of exactly that size is not streamed, but one byte more is.
    const std::uint64_t limit = 3 << 20;
    const WriteOptions options{.wholeEntryLimit = limit};
    std::vector<ZipEntry> entries;
    entries.push_back(ZipEntry::madeFromFile("at-limit.bin", sparse("at", limit), kWhen));
    entries.push_back(ZipEntry::made("small.txt", bytesOf("small"), kWhen));
    // Noise, so that its compressed data outgrows the output's buffer before the
    // header is patched.
    auto noise = bytesOf("head");
    // Four bytes of head plus limit − 3 bytes of noise make limit + 1 bytes in all.
    const auto rest = randomBytes(limit + 1 - 4, 11);
    noise.insert(noise.end(), rest.begin(), rest.end());
    entries.push_back(ZipEntry::madeFromFile("past-limit.bin", save("past", noise), kWhen));
    EXPECT_FALSE(isStreamed(entries[0], options));
    EXPECT_FALSE(isStreamed(entries[1], options));
    EXPECT_TRUE(isStreamed(entries[2], options));
    EXPECT_FALSE(isStreamed(entries[2], {})); // the default limit is far above

    writeArchiveFile(entries, m_dir / "big.zip", options);
    const ZipArchive archive = ZipReader::open(m_dir / "big.zip");
    ASSERT_EQ(archive.size(), 3u);
    const std::pair<std::string, std::uint64_t> expected[] = {{"at-limit.bin", limit}, {"small.txt", 5}, {"past-limit.bin", limit + 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        const ZipEntry& entry = archive.entries()[i];
        EXPECT_EQ(entry.name(), expected[i].first);
        EXPECT_EQ(entry.uncompressedSize(), expected[i].second);
        EXPECT_EQ(entry.method(), kMethodDeflate);
        std::uint64_t length = 0;
        std::string head;
        // Pieces are counted and the first bytes kept, so each entry's length and start are
        // checked without holding it whole.
        entry.readUncompressed([&](std::span<const std::byte> piece) {
            // The head can take up to four bytes from each piece while it is short, so only its
            // first four are compared.
            if (head.size() < 4)
                head.append(reinterpret_cast<const char*>(piece.data()), std::min<std::size_t>(piece.size(), 4));
            length += piece.size();
        }); // throws when the CRC or length disagree
        EXPECT_EQ(length, expected[i].second);
        // The small entry starts with "smal", and the other two start with the "head" written into
        // them.
        EXPECT_EQ(head.substr(0, 4), i == 1 ? "smal" : "head");
    }
}

} // namespace
} // namespace compactra::zip
