#include "Bytes.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"
#include "tools/ReadBack.h"
#include "tools/Tool.h"
#include "xlsx/TextWorkbookWriter.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>

namespace compactra::tools {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;

constexpr std::int64_t kNow = 1718000000000;

// A photo with grain: its own JPEG at quality 95 is far larger than any tool's.
std::vector<std::byte> grainyJpeg(int width, int height)
{
    image::Image picture = testing::gradientPicture(width, height);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> grain(-20, 20);
    for (std::uint8_t& sample : picture.frames[0].pixels)
        sample = static_cast<std::uint8_t>(std::clamp(sample + grain(random), 0, 255));
    return image::encodeJpeg(picture, {.quality = 95});
}

std::string loosePlainText()
{
    std::string text;
    for (int line = 0; line < 400; ++line)
        text += "  line " + std::to_string(line) + "   with    room   to spare   \r\n\r\n\r\n";
    return text;
}

class ReadBackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("read-back");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
        fs::create_directories(m_dir / "out");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    JobContext context(std::int64_t now = kNow) const { return {.temporaryFolder = m_dir / "tmp", .nowMilliseconds = now}; }

    fs::path package(const std::string& name, const std::string& root)
    {
        std::vector<zip::ZipEntry> entries;
        entries.push_back(zip::ZipEntry::made("[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>"), {}));
        entries.push_back(zip::ZipEntry::made(root + "document.xml", bytesOf("<document>" + std::string(3000, 'x') + "</document>"), {}));
        entries.push_back(zip::ZipEntry::made(root + "media/image1.jpg", grainyJpeg(900, 600), {}));
        const fs::path path = m_dir / name;
        zip::writeArchiveFile(entries, path, {.level = 0});
        return path;
    }

    // One small input for each tool whose result is a file, and what it is picked as.
    fs::path input(ToolId tool)
    {
        switch (tool) {
        case ToolId::Image:
            writeFileAtomically(m_dir / "photo.jpg", grainyJpeg(900, 600));
            return m_dir / "photo.jpg";
        case ToolId::Docx:
            return package("report.docx", "word/");
        case ToolId::Pptx:
            return package("deck.pptx", "ppt/");
        case ToolId::Zip: {
            const std::vector<zip::ZipEntry> entries{
                zip::ZipEntry::made("notes.txt", bytesOf(loosePlainText()), {}),
                zip::ZipEntry::made("photo.jpg", grainyJpeg(600, 400), {}),
            };
            zip::writeArchiveFile(entries, m_dir / "bundle.zip", {.level = 0});
            return m_dir / "bundle.zip";
        }
        case ToolId::Folder:
            fs::create_directories(m_dir / "Notes/inner");
            writeFileAtomically(m_dir / "Notes/a.txt", bytesOf(loosePlainText()));
            writeFileAtomically(m_dir / "Notes/inner/b.txt", bytesOf(loosePlainText() + "b"));
            return m_dir / "Notes";
        case ToolId::Text:
            writeFileAtomically(m_dir / "notes.txt", bytesOf(loosePlainText()));
            return m_dir / "notes.txt";
        case ToolId::Csv: {
            std::string csv;
            for (int row = 0; row < 300; ++row)
                csv += "  id" + std::to_string(row) + " ,  name " + std::to_string(row % 7) + " , , \r\n";
            writeFileAtomically(m_dir / "sheet.csv", bytesOf(csv));
            return m_dir / "sheet.csv";
        }
        case ToolId::Excel: {
            xlsx::TextWorkbookWriter writer(300, 3);
            for (int row = 0; row < 300; ++row) {
                const std::string id = "  id" + std::to_string(row) + "  ";
                const std::array<std::string_view, 3> cells{id, "   padded   name ", ""};
                writer.appendRow(cells);
            }
            writeFileAtomically(m_dir / "book.xlsx", writer.encode({}));
            return m_dir / "book.xlsx";
        }
        case ToolId::Pdf:
            break;
        }
        return {};
    }

    fs::path m_dir;
};

// A byte of the written result changed, or the result cut short by one byte.
enum class Damage { FlipMiddleByte, DropLastByte };

void damage(const fs::path& file, Damage how)
{
    std::vector<std::byte> bytes = readWholeFile(file);
    ASSERT_GT(bytes.size(), 2u);
    if (how == Damage::FlipMiddleByte)
        bytes[bytes.size() / 2] ^= std::byte{0x5A};
    else
        bytes.pop_back();
    fs::remove(file);
    writeFileAtomically(file, bytes);
}

// The disk gives back other bytes than were written: the step fails, the result
// is removed and nothing is offered, and the picked file is as it was.
TEST_F(ReadBackTest, ADamagedResultOfEveryKindFailsTheStep)
{
    const struct {
        ToolId tool;
        Damage damage;
    } cases[] = {
        {ToolId::Image, Damage::FlipMiddleByte},  {ToolId::Docx, Damage::FlipMiddleByte},
        {ToolId::Pptx, Damage::FlipMiddleByte},   {ToolId::Zip, Damage::FlipMiddleByte},
        {ToolId::Folder, Damage::FlipMiddleByte}, {ToolId::Image, Damage::DropLastByte},
        {ToolId::Docx, Damage::DropLastByte},     {ToolId::Folder, Damage::DropLastByte},
        {ToolId::Text, Damage::FlipMiddleByte},   {ToolId::Text, Damage::DropLastByte},
        {ToolId::Csv, Damage::FlipMiddleByte},
    };
    for (const auto& c : cases) {
        const ToolDescriptor& tool = descriptor(c.tool);
        SCOPED_TRACE(std::string(tool.id) + (c.damage == Damage::FlipMiddleByte ? " flipped" : " cut short"));
        const fs::path picked = input(c.tool);
        const auto pickedBytes = tool.picksFolder ? std::vector<std::byte>{} : readWholeFile(picked);
        fs::path result;
        try {
            tool.run(picked, context(), [&](const ToolOutcome& outcome) {
                ASSERT_FALSE(outcome.keptOriginal);
                result = outcome.resultFile;
                damage(result, c.damage);
            });
            ADD_FAILURE() << "the damaged result passed";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Malformed);
            EXPECT_NE(std::string(error.what()).find("did not read back"), std::string::npos) << error.what();
        }
        ASSERT_FALSE(result.empty());
        EXPECT_FALSE(fs::exists(result));
        if (!tool.picksFolder) {
            EXPECT_EQ(readWholeFile(picked), pickedBytes);
        }
        fs::remove_all(m_dir / "tmp");
        fs::create_directories(m_dir / "tmp");
    }
}

// The spreadsheet tools hold their result and write it at the download: the copy
// the download wrote is compared before it is published.
TEST_F(ReadBackTest, AHeldResultIsComparedWithWhatTheDownloadWrote)
{
    xlsx::TextWorkbookWriter writer(1, 1);
    const std::array<std::string_view, 1> cell{"kept"};
    writer.appendRow(cell);
    const std::vector<std::byte> workbook = writer.encode({});
    std::vector<std::byte> flipped = workbook;
    flipped[flipped.size() / 2] ^= std::byte{1};
    const std::vector<std::byte> csv = bytesOf("a,b\r\nc,d\r\n");
    const std::vector<std::byte> shortCsv(csv.begin(), csv.end() - 1);
    const std::vector<std::byte> notAnArchive = bytesOf("PK but not a workbook");
    const struct {
        ToolId tool;
        std::span<const std::byte> written;
        std::span<const std::byte> held;
        bool passes;
    } cases[] = {
        {ToolId::Excel, workbook, workbook, true},   {ToolId::Excel, flipped, workbook, false},
        {ToolId::Csv, csv, csv, true},               {ToolId::Csv, shortCsv, csv, false},
        {ToolId::Excel, notAnArchive, notAnArchive, false}, // the same bytes, but no archive
    };
    for (const auto& c : cases) {
        AtomicFile file(m_dir / "out/held");
        file.write(c.written);
        bool passed = true;
        try {
            readBackHeld(c.tool, file.descriptor(), c.held);
        } catch (const Error& error) {
            passed = false;
            EXPECT_NE(std::string(error.what()).find("did not read back"), std::string::npos) << error.what();
        }
        EXPECT_EQ(passed, c.passes) << static_cast<int>(c.tool) << " " << c.written.size();
    }
}

// A tool run again and again on its own result never makes it larger and always
// hands back something that reads back (run() checks). The text tools settle on
// the second run: the same size, nothing more to gain. The picture tools do not:
// their rules shrink every picture again on each run (a width share for the
// packages and archives, another JPEG generation for the Image tool).
TEST_F(ReadBackTest, RunsOnTheirOwnResultNeverGrow)
{
    const struct {
        ToolId tool;
        bool settles;
    } cases[] = {
        {ToolId::Text, true},  {ToolId::Csv, true},  {ToolId::Excel, true}, {ToolId::Image, false},
        {ToolId::Docx, false}, {ToolId::Pptx, false}, {ToolId::Zip, false},
    };
    for (const auto& c : cases) {
        const ToolDescriptor& tool = descriptor(c.tool);
        SCOPED_TRACE(tool.id);
        fs::path picked = input(c.tool);
        std::string sizes = std::to_string(fs::file_size(picked));
        bool settled = false;
        for (int run = 1; run <= 3; ++run) {
            const ToolOutcome outcome = tool.run(picked, context(kNow + run));
            ASSERT_TRUE(outcome.offersResult());
            const fs::path folder = m_dir / ("run" + std::to_string(run));
            fs::create_directories(folder);
            const fs::path delivered = *tool.deliver(picked, outcome, folder, kNow + run);
            const auto size = static_cast<std::int64_t>(fs::file_size(delivered));
            sizes += " -> " + std::to_string(size);
            // The first run may grow a file that is not the tool's own (Excel's).
            if (run > 1) {
                EXPECT_LE(size, outcome.originalSize) << sizes;
                settled = settled || size == outcome.originalSize;
            }
            picked = delivered;
        }
        EXPECT_EQ(settled, c.settles) << sizes;
        for (int run = 1; run <= 3; ++run)
            fs::remove_all(m_dir / ("run" + std::to_string(run)));
    }
}

} // namespace
} // namespace compactra::tools
