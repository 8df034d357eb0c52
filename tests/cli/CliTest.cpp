#include "Scratch.h"
#include "Archives.h"
#include "Pdfs.h"
#include "Pictures.h"
#include "CliApp.h"
#include "CliProcess.h"
#include "common/Files.h"
#include "common/SizeText.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>
#include <span>
#include <sstream>

namespace compactra::cli {
namespace {

namespace fs = std::filesystem;

// The output path a JSON line names.
std::string outputOf(const std::string& line)
{
    const std::string key = "\"output\":\"";
    const std::size_t start = line.find(key);
    if (start == std::string::npos)
        return {};
    const std::size_t from = start + key.size();
    return line.substr(from, line.find('"', from) - from);
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("cli");
        fs::remove_all(m_dir);
        for (const char* sub : {"in", "in/other", "out", "tmp"})
            fs::create_directories(m_dir / sub);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string input(const std::string& name, std::string_view content)
    {
        writeFileAtomically(m_dir / "in" / name, std::as_bytes(std::span(content.data(), content.size())));
        return (m_dir / "in" / name).string();
    }

    int run(std::vector<std::string> arguments)
    {
        m_out.str({});
        m_err.str({});
        const Environment environment{
            .temporaryFolder = m_dir / "tmp",
            .clock = [] { return std::int64_t{1718000000000}; }, // frozen: names must still differ
        };
        return cli::run(arguments, m_out, m_err, environment);
    }

    std::vector<std::string> outLines() const
    {
        std::vector<std::string> lines;
        std::istringstream stream(m_out.str());
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path m_dir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(CliTest, UsageErrorsExitWithTwo)
{
    const std::string missing = (m_dir / "nowhere").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"text"},
        {"zip-ish", "a.txt"},
        {"text", "--frobnicate", "a.txt"},
        {"text", "a.txt", "-o"},
        {"text", "-o", missing, "a.txt"},
        {"image", "--keep-text", "a.jpg"}, // a PDF mode only
        {"text", "-o", input("notes.txt", "x"), "a.txt"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(run(arguments), 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(m_err.str().find("compactra-cli: "), std::string::npos);
        EXPECT_TRUE(m_out.str().empty());
    }
    EXPECT_NE(m_err.str().find("notes.txt is not a folder"), std::string::npos) << m_err.str();
    // Inputs that are no files say so.
    EXPECT_EQ(run({"text", "--json", "-o", (m_dir / "out").string(), (m_dir / "in").string()}), 1);
    EXPECT_NE(m_out.str().find("\"Failed to pick file: " + (m_dir / "in").string() + " is not a regular file\""), std::string::npos)
        << m_out.str();
}

TEST_F(CliTest, HelpAndVersion)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(m_out.str().find("Usage: compactra-cli TOOL"), std::string::npos);
    EXPECT_NE(m_out.str().find("text csv"), std::string::npos);
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_EQ(m_out.str().rfind("compactra-cli ", 0), 0u);
}

TEST_F(CliTest, TextWritesTheDownloadNameAndReportsAFailingInputAmongGoodOnes)
{
    const std::string good = input("notes.txt", "a  b\n\n\nc\n");
    const std::string bad = input("bad.txt", "caf\xE9");
    const std::string blank = input("blank.txt", " \n\t");
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"text", "-o", out, good, bad, blank}), 1);

    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], good + "\t9.00 B\t6.00 B\t33.33%\t" + out + "/Zestpak_notes_compressed.txt");
    EXPECT_EQ(lines[1], bad + "\tfailed");
    EXPECT_EQ(lines[2], blank + "\t3.00 B\t0 B\t0.00%\t(no output)");
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Zestpak_notes_compressed.txt"), "a b\n\nc");
    EXPECT_EQ(m_err.str(), bad + ": Compression failed: The file is not valid UTF-8 text (invalid byte sequence at offset 3)\n");
    // Nothing but the one download was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), 1);
}

TEST_F(CliTest, JsonLinesCarryEveryKey)
{
    const std::string good = input("t.csv", " a , b ,,\nc,,\n");
    const std::string empty = input("empty.csv", "\n \n");
    const std::string missing = (m_dir / "in" / "missing.csv").string();
    EXPECT_EQ(run({"csv", "--json", "-o", (m_dir / "out").string(), good, empty, missing}), 1);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "{\"tool\":\"csv\",\"input\":\"" + good + "\",\"output\":\"" + (m_dir / "out").string()
                            + "/Compressed_1718000000000.csv\",\"original_bytes\":14,\"result_bytes\":6,"
                              "\"saved_percent\":57.14,\"outcome\":\"compressed\"}");
    EXPECT_EQ(lines[1], "{\"tool\":\"csv\",\"input\":\"" + empty
                            + "\",\"output\":null,\"original_bytes\":3,\"result_bytes\":0,\"saved_percent\":0.00,"
                              "\"outcome\":\"unchanged\"}");
    EXPECT_EQ(lines[2].rfind("{\"tool\":\"csv\",\"input\":\"" + missing + "\",\"output\":null", 0), 0u);
    EXPECT_NE(lines[2].find("\"outcome\":\"failed\",\"message\":\"CSV Pick Error: "), std::string::npos);
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Compressed_1718000000000.csv"), "a,b\nc,");
}

// A 300 × 200 PNG with grain: larger than any JPEG of it.
std::string grainyPng()
{
    image::Image picture;
    picture.width = 300;
    picture.height = 200;
    std::mt19937 random(3);
    image::Frame frame;
    for (int i = 0; i < 300 * 200 * 3; ++i)
        frame.pixels.push_back(static_cast<std::uint8_t>((i % 900) / 4 ^ (random() & 7)));
    picture.frames.push_back(std::move(frame));
    const auto png = image::encodePng(picture);
    return {reinterpret_cast<const char*>(png.data()), png.size()};
}

// Asking for JSON is asking for the report: --quiet silences only the text lines.
// And a run leaves nothing in the temporary folder, whatever its inputs did.
TEST_F(CliTest, JsonSurvivesQuietAndTheTemporaryFolderIsLeftEmpty)
{
    const std::string notes = input("notes.txt", "a  b\n");
    const std::string photo = input("photo.png", grainyPng());
    const std::string broken = input("broken.docx", "PK\x03\x04 not really");
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"text", "--json", "--quiet", "-o", out, notes}), 0);
    ASSERT_EQ(outLines().size(), 1u);
    EXPECT_EQ(outLines()[0].rfind("{\"tool\":\"text\"", 0), 0u);
    EXPECT_EQ(run({"text", "--quiet", "-o", out, notes}), 0);
    EXPECT_EQ(m_out.str(), "");

    EXPECT_EQ(run({"image", "-o", out, photo}), 0);
    EXPECT_EQ(run({"docx", "-o", out, broken}), 1);
    // --verbose tells why a picture attempt failed.
    const std::string drawing = input("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    EXPECT_EQ(run({"image", "--verbose", "--quiet", "-o", out, drawing}), 0);
    EXPECT_EQ(m_err.str().rfind("Image codec attempt failed: ", 0), 0u) << m_err.str();
    EXPECT_EQ(run({"image", "--quiet", "-o", out, drawing}), 0);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << "intermediate files were left behind";
}

TEST_F(CliTest, ImageDownloadsTheResultOrThePickedFileUnderAJpgName)
{
    const std::string photo = input("photo.png", grainyPng());
    const std::string drawing = input("logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string missing = (m_dir / "in" / "missing.jpg").string();
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"image", "--json", "-o", out, photo, missing, drawing}), 1);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 3u);
    const fs::path compressed = m_dir / "out" / "compressed_image_1718000000000.jpg";
    const std::int64_t resultBytes = static_cast<std::int64_t>(fs::file_size(compressed));
    const std::int64_t photoBytes = static_cast<std::int64_t>(fs::file_size(photo));
    EXPECT_EQ(lines[0].rfind("{\"tool\":\"image\",\"input\":\"" + photo + "\",\"output\":\"" + compressed.string()
                                 + "\",\"original_bytes\":" + std::to_string(photoBytes)
                                 + ",\"result_bytes\":" + std::to_string(resultBytes) + ",\"saved_percent\":",
                             0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\"}"), std::string::npos);
    EXPECT_NE(lines[1].find("\"outcome\":\"failed\",\"message\":\"Failed to pick file: "), std::string::npos);
    // The drawing does not decode: the picked file itself is offered, named .jpg.
    EXPECT_EQ(lines[2], "{\"tool\":\"image\",\"input\":\"" + drawing + "\",\"output\":\"" + out
                            + "/compressed_image_1718000000001.jpg\",\"original_bytes\":41,\"result_bytes\":41,"
                              "\"saved_percent\":0.00,\"outcome\":\"unchanged\"}");
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "compressed_image_1718000000001.jpg"), readWholeFileAsString(drawing));
    const image::Image result = image::decode(readWholeFile(compressed));
    EXPECT_EQ(result.width, 300);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), 2);
}

// --max-size: a unit error and a tool without a target are usage errors; a target
// met is reported with its setting; one that cannot be met fails with the smallest
// size reached and writes nothing.
TEST_F(CliTest, MaxSizeReportsTheTargetAndFailsWithoutWritingWhenUnreachable)
{
    const std::string photo = input("photo.png", grainyPng());
    const std::string notes = input("notes.txt", "a  b\n");
    const std::string out = (m_dir / "out").string();
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } usage[] = {
        {{"image", "--max-size", "10 MBs", photo}, "'10 MBs' is not a size"},
        {{"image", "--max-size", "-5K", photo}, "'-5K' is not a size"},
        {{"image", photo, "--max-size"}, "option --max-size needs a size"},
        {{"text", "--max-size", "1K", notes}, "--max-size is not available for the text tool"},
        {{"image", "--allow-low-quality", photo}, "--allow-low-quality goes with --max-size"},
    };
    for (const auto& c : usage) {
        EXPECT_EQ(run(c.arguments), 2) << c.error;
        EXPECT_NE(m_err.str().find(c.error), std::string::npos) << m_err.str();
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));

    const std::int64_t photoBytes = static_cast<std::int64_t>(fs::file_size(photo));
    EXPECT_EQ(run({"image", "--json", "--max-size", "200", "-o", out, photo}), 1);
    ASSERT_EQ(outLines().size(), 1u);
    const std::string failed = outLines()[0];
    const std::size_t sizeAt = failed.find(" px on the longer side, is ") + 27;
    const std::string smallest = failed.substr(sizeAt, failed.find(" bytes;", sizeAt) - sizeAt);
    EXPECT_GT(std::stoll(smallest), 200);
    EXPECT_EQ(failed, "{\"tool\":\"image\",\"input\":\"" + photo + "\",\"output\":null,\"original_bytes\":" + std::to_string(photoBytes)
                          + ",\"result_bytes\":0,\"saved_percent\":0.00,\"outcome\":\"failed\",\"message\":\"Compression failed: "
                            "Cannot fit under 200 bytes: the smallest result, at JPEG quality 30 and 800 px on the longer side, is "
                          + smallest + " bytes; nothing was written (lower quality only when allowed: --allow-low-quality)\","
                            "\"max_bytes\":200,\"target_met\":false}");
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));

    EXPECT_EQ(run({"image", "--json", "--max-size", "0.02MB", "-o", out, photo}), 0);
    ASSERT_EQ(outLines().size(), 1u);
    const fs::path written = m_dir / "out" / "compressed_image_1718000000000.jpg";
    EXPECT_LE(fs::file_size(written), 20'000u);
    EXPECT_NE(outLines()[0].find("\"outcome\":\"compressed\",\"max_bytes\":20000,\"target_met\":true,\"jpeg_quality\":85,"
                                 "\"longer_side\":4096,\"attempts\":4}"),
              std::string::npos)
        << outLines()[0];
}

// A Word package under --max-size: the step its pictures were taken to is reported
// with the target; one that cannot be met fails with the smallest size and writes
// nothing.
TEST_F(CliTest, MaxSizeForAPackageReportsTheStepOfItsPictures)
{
    const auto old = zip::DosDateTime::fromUnixTime(1000000000);
    const fs::path report = m_dir / "in" / "report.docx";
    zip::writeArchiveFile({zip::ZipEntry::made("word/document.xml", std::vector<std::byte>(3000, std::byte{'x'}), old),
                           zip::ZipEntry::made("word/media/image1.jpeg", testing::grainyPhoto(1200, 900), old)},
                          report);
    const auto original = static_cast<std::int64_t>(fs::file_size(report));
    const std::string out = (m_dir / "out").string();
    const std::string head = "{\"tool\":\"docx\",\"input\":\"" + report.string() + "\",";

    EXPECT_EQ(run({"docx", "--json", "--max-size", "2000", "-o", out, report.string()}), 1);
    ASSERT_EQ(outLines().size(), 1u);
    const std::string failed = outLines()[0];
    const std::size_t sizeAt = failed.find(" px on the longer side, is ") + 27;
    const std::string smallest = failed.substr(sizeAt, failed.find(" bytes;", sizeAt) - sizeAt);
    EXPECT_EQ(failed, head + "\"output\":null,\"original_bytes\":" + std::to_string(original)
                          + ",\"result_bytes\":0,\"saved_percent\":0.00,\"outcome\":\"failed\",\"message\":\"Compression failed: "
                            "Cannot fit under 2000 bytes: the smallest result, at JPEG quality 30 and 800 px on the longer side, is "
                          + smallest + " bytes; nothing was written (lower quality only when allowed: --allow-low-quality)\","
                            "\"max_bytes\":2000,\"target_met\":false}");
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));

    const std::int64_t target = original / 4;
    EXPECT_EQ(run({"docx", "--json", "--max-size", std::to_string(target), "-o", out, report.string()}), 0);
    ASSERT_EQ(outLines().size(), 1u);
    const fs::path written = m_dir / "out" / "Zestpak_report.docx";
    const auto result = static_cast<std::int64_t>(fs::file_size(written));
    EXPECT_LE(result, target);
    EXPECT_EQ(outLines()[0], head + "\"output\":\"" + written.string() + "\",\"original_bytes\":" + std::to_string(original)
                                 + ",\"result_bytes\":" + std::to_string(result)
                                 + ",\"saved_percent\":" + formatFixed(compressionRatio(original, result), 2)
                                 + ",\"outcome\":\"compressed\",\"max_bytes\":" + std::to_string(target)
                                 + ",\"target_met\":true,\"jpeg_quality\":75,\"longer_side\":2560,\"attempts\":4}");
    EXPECT_EQ(std::system(("unzip -tqq '" + written.string() + "'").c_str()), 0);
}

// A text PDF whose rasterised copy is larger is delivered unchanged; a file that is
// no PDF fails with the tool's banner.
TEST_F(CliTest, PdfDeliversThePickedFileWhenItsCopyIsNotSmaller)
{
    const fs::path letter = m_dir / "in" / "letter.pdf";
    testing::writeTextPdf(letter, {{.text = "A short letter."}});
    const std::string broken = input("broken.pdf", "no PDF here\n%%EOF\n");
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"pdf", "--json", "-o", out, letter.string(), broken}), 1);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string bytes = std::to_string(fs::file_size(letter));
    EXPECT_EQ(lines[0], "{\"tool\":\"pdf\",\"input\":\"" + letter.string() + "\",\"output\":\"" + out
                            + "/Compressed_PDF_1718000000000.pdf\",\"original_bytes\":" + bytes + ",\"result_bytes\":" + bytes
                            + ",\"saved_percent\":0.00,\"outcome\":\"unchanged\"}");
    EXPECT_EQ(readWholeFile(m_dir / "out" / "Compressed_PDF_1718000000000.pdf"), readWholeFile(letter));
    EXPECT_NE(lines[1].find("\"outcome\":\"failed\",\"message\":\"Compression failed: the file is not a PDF document"),
              std::string::npos)
        << lines[1];
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// --keep-text reaches the PDF job: the text stays text and the line names the mode.
TEST_F(CliTest, PdfKeepTextWritesACopyThatKeepsItsText)
{
    const fs::path letter = m_dir / "in" / "letter.pdf";
    testing::writeTextPdf(letter, {{.text = "A short letter."}, {.text = "Its second page."}});
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"pdf", "--keep-text", "--json", "-o", out, letter.string()}), 0);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\",\"mode\":\"keep-text\"}"), std::string::npos) << lines[0];
    const fs::path copy = m_dir / "out" / "Compressed_PDF_1718000000000.pdf";
    EXPECT_LT(fs::file_size(copy), fs::file_size(letter));
    if (std::system("command -v pdftotext >/dev/null") == 0) {
        const std::string extract = "pdftotext " + copy.string() + " " + (m_dir / "copy.txt").string();
        ASSERT_EQ(std::system(extract.c_str()), 0);
        EXPECT_EQ(readWholeFileAsString(m_dir / "copy.txt"), "A short letter.\n\n\fIts second page.\n\n\f");
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(CliTest, OfficeToolsWriteZestpakCopiesAndPowerPointNamesItsMode)
{
    // A presentation whose one picture is a 3000-pixel photo-like gradient.
    image::Image picture;
    picture.width = 3000;
    picture.height = 1000;
    image::Frame frame;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 3000; ++x)
            frame.pixels.insert(frame.pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90});
    picture.frames.push_back(std::move(frame));
    const auto now = zip::DosDateTime::fromUnixTime(1000000000);
    const fs::path deck = m_dir / "in" / "deck.pptx";
    zip::writeArchiveFile({zip::ZipEntry::made("ppt/media/image1.jpg", image::encodeJpeg(picture, {.quality = 98}), now)}, deck);
    const std::string notZip = input("old.ppt", std::string("\xD0\xCF\x11\xE0", 4) + std::string(100, '\0'));
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"pptx", "--json", "-o", out, deck.string(), notZip}), 1);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"output\":\"" + out + "/Zestpak_deck.pptx\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\",\"mode\":\"aggressive\",\"message\":\"Compressed with aggressive mode ("),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\"outcome\":\"failed\",\"message\":\"Compression failed: No end-of-central-directory record found"),
              std::string::npos)
        << lines[1];
    // The window's "Success" banner, on standard error.
    EXPECT_EQ(m_err.str().rfind(deck.string() + ": Compressed with aggressive mode (", 0), 0u) << m_err.str();

    fs::copy_file(deck, m_dir / "in" / "memo.docx");
    EXPECT_EQ(run({"docx", "-o", out, (m_dir / "in" / "memo.docx").string()}), 0);
    EXPECT_TRUE(fs::exists(m_dir / "out" / "Zestpak_memo.docx"));
}

// A package with an entry under ZIP's own encryption cannot be written again without
// corrupting that entry: it fails, nothing is published and the input is untouched.
TEST_F(CliTest, EncryptedPackagesFailAndPublishNothing)
{
    fs::create_directories(m_dir / "src" / "word" / "media");
    writeFileAtomically(m_dir / "src" / "word" / "document.xml", std::as_bytes(std::span("<document>secret</document>", 26)));
    writeFileAtomically(m_dir / "src" / "word" / "media" / "a.png", image::encodePng(image::Image{.width = 2, .height = 2, .frames = {{std::vector<std::uint8_t>(12, 7)}}}));
    const std::string command = "cd '" + (m_dir / "src").string() + "' && zip -q -r -P secret '" + (m_dir / "in" / "locked.docx").string() + "' word";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::copy_file(m_dir / "in" / "locked.docx", m_dir / "in" / "locked.pptx");
    const auto lockedBytes = readWholeFile(m_dir / "in" / "locked.docx");
    const std::string out = (m_dir / "out").string();
    for (const char* tool : {"docx", "pptx"}) {
        const std::string picked = (m_dir / "in" / (std::string("locked.") + tool)).string();
        EXPECT_EQ(run({tool, "--json", "-o", out, picked}), 1) << tool;
        ASSERT_EQ(outLines().size(), 1u);
        EXPECT_NE(outLines()[0].find("\"outcome\":\"failed\",\"message\":\"Compression failed: word/"), std::string::npos) << outLines()[0];
        EXPECT_NE(outLines()[0].find(" is encrypted\"}"), std::string::npos) << outLines()[0];
        EXPECT_EQ(readWholeFile(picked), lockedBytes) << tool;
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// A few hundred bytes that unpack to a gigabyte fail at once as too large, for each
// tool that unpacks them, and publish nothing.
TEST_F(CliTest, BombsFailAsTooLargeAndPublishNothing)
{
    const auto bomb = testing::oneEntryArchive("word/media/image1.png", std::string(1000, '\0'), 12, 1u << 30);
    const std::string out = (m_dir / "out").string();
    const std::pair<const char*, const char*> cases[] = {
        {"docx", "word/media/image1.png is too large to process"},
        {"pptx", "word/media/image1.png is too large to process"},
        {"zip", "The archive is too large to process: its files would unpack to 1.00 GB"},
    };
    for (const auto& [tool, message] : cases) {
        const fs::path picked = m_dir / "in" / (std::string("bomb.") + tool);
        writeFileAtomically(picked, bomb);
        EXPECT_EQ(run({tool, "-o", out, picked.string()}), 1) << tool;
        EXPECT_NE(m_err.str().find(message), std::string::npos) << m_err.str();
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
}

// The ZIP tool offers its smaller archive, offers nothing for a file that is not an
// archive, and offers the picked archive itself, saying why, for one it could not
// extract whole: never an archive that lacks files. The window reaches the same.
TEST_F(CliTest, ZipOffersASmallerArchiveOrThePickedOneWhenExtractionStops)
{
    const auto old = zip::DosDateTime::fromUnixTime(1000000000);
    const fs::path loose = m_dir / "in" / "loose.zip";
    zip::writeArchiveFile({zip::ZipEntry::made("docs/a.txt", std::vector<std::byte>(20000, std::byte{'a'}), old),
                           zip::ZipEntry::made("docs/b.txt", std::vector<std::byte>(20000, std::byte{'b'}), old)},
                          loose, {.level = 0});
    const fs::path damaged = m_dir / "in" / "damaged.zip";
    zip::writeArchiveFile({zip::ZipEntry::made("a.txt", std::vector<std::byte>(20000, std::byte{'a'}), old),
                           zip::ZipEntry::made("b.txt", std::vector<std::byte>(20000, std::byte{'b'}), old)},
                          damaged);
    testing::spoilEntryCrc(damaged, "b.txt");
    const std::string notZip = input("fake.zip", "not an archive");
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"zip", "--json", "-o", out, loose.string(), notZip, damaged.string()}), 0);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"output\":\"" + out + "/Zestpak_recompressed_1718000000000.zip\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"output\":null,\"original_bytes\":14,\"result_bytes\":0"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"outcome\":\"unchanged\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"output\":\"" + out + "/Zestpak_damaged.zip\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"outcome\":\"unchanged\",\"message\":\"Could not extract every file: entry b.txt is damaged\""),
              std::string::npos)
        << lines[2];
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), 2);
    EXPECT_EQ(readWholeFile(m_dir / "out" / "Zestpak_damaged.zip"), readWholeFile(damaged));
    const zip::ZipArchive result = zip::ZipReader::open(m_dir / "out" / "Zestpak_recompressed_1718000000000.zip");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.entries()[0].name(), "a.txt");
}

// A folder is the Folder tool's input; its archive keeps its own name and the
// original size is the folder's total. A file is not a folder.
TEST_F(CliTest, FolderPacksAFolderUnderItsOwnName)
{
    input("other/x.txt", std::string(5000, 'x'));
    input("other/y.txt", "yy");
    const std::string file = input("z.txt", "z");
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"folder", "--json", "-o", out, (m_dir / "in" / "other").string(), file}), 1);
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"output\":\"" + out + "/other_compressed_1718000000000.zip\",\"original_bytes\":5002,"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"outcome\":\"failed\",\"message\":\"Failed to pick folder: "), std::string::npos) << lines[1];
    const zip::ZipArchive result = zip::ZipReader::open(m_dir / "out" / "other_compressed_1718000000000.zip");
    EXPECT_EQ(result.size(), 2u);
    EXPECT_TRUE(result.find("other/x.txt"));
}

// A folder packed without a subfolder it could not list: the archive is written,
// the window's banner goes to standard error (with --quiet too) and the status says
// the output is incomplete, unless an input failed outright.
TEST_F(CliTest, AnIncompleteFolderArchiveIsSaidAndExitsWithThree)
{
    fs::create_directories(m_dir / "in" / "Photos" / "deep");
    input("Photos/a.txt", "aaaa");
    input("Photos/deep/first.txt", "first");
    testing::deepFolderChain(m_dir / "in" / "Photos" / "deep", 25); // deeper than a path may be long
    input("other/x.txt", "x");
    const std::string photos = (m_dir / "in" / "Photos").string();
    const std::string other = (m_dir / "in" / "other").string();
    const std::string out = (m_dir / "out").string();
    const std::string notice = photos + ": Failed to add directory to zip: Cannot read " + photos + "/deep/";

    EXPECT_EQ(run({"folder", "-o", out, photos}), 3);
    EXPECT_EQ(m_err.str().rfind(notice, 0), 0u) << m_err.str();
    const std::string err = m_err.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_EQ(outLines().size(), 1u);
    EXPECT_NE(outLines()[0].find("\t" + out + "/Photos_compressed_"), std::string::npos) << outLines()[0];

    EXPECT_EQ(run({"folder", "--json", "--quiet", "-o", out, photos, other}), 3);
    EXPECT_EQ(m_err.str().rfind(notice, 0), 0u) << m_err.str();
    const auto lines = outLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"outcome\":\"compressed\",\"message\":\"Failed to add directory to zip: Cannot read "), std::string::npos)
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(",\"incomplete\":true}")) << lines[0];
    EXPECT_EQ(lines[1].find("incomplete"), std::string::npos) << lines[1];

    EXPECT_EQ(run({"folder", "--quiet", "-o", out, photos, input("file.txt", "not a folder")}), 1);
    EXPECT_EQ(run({"folder", "--quiet", "-o", out, other}), 0);
    EXPECT_TRUE(m_err.str().empty()) << m_err.str();
}

// Runs at once with one pinned clock: each publishes whole files and no run's
// output replaces another's time-stamped one; no input changes.
TEST_F(CliTest, ConcurrentRunsWithOneClockLoseNothing)
{
    constexpr int kRuns = 8;
    std::vector<std::string> sheets;
    for (int i = 0; i < kRuns; ++i)
        sheets.push_back(input("sheet" + std::to_string(i) + ".csv", " row , " + std::to_string(i) + " ,,\n"));
    const fs::path deck = m_dir / "in" / "deck.docx";
    std::vector<zip::ZipEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back(zip::ZipEntry::made("word/media/p" + std::to_string(i) + ".jpg",
                                              image::encodeJpeg(image::Image{.width = 900, .height = 600, .frames = {{std::vector<std::uint8_t>(900 * 600 * 3, static_cast<std::uint8_t>(40 * i))}}}, {.quality = 98}),
                                              zip::DosDateTime::fromUnixTime(1000000000)));
    zip::writeArchiveFile(entries, deck);
    const auto deckBytes = readWholeFile(deck);

    const std::string out = (m_dir / "out").string();
    std::vector<int> statuses(2 * kRuns);
    {
        std::vector<std::jthread> runs;
        for (int i = 0; i < kRuns; ++i) {
            runs.emplace_back([&, i] {
                std::ostringstream quiet;
                const Environment environment{.temporaryFolder = m_dir / "tmp", .clock = [] { return std::int64_t{1718000000000}; }};
                statuses[2 * i] = cli::run({"csv", "-o", out, sheets[i]}, quiet, quiet, environment);
                statuses[2 * i + 1] = cli::run({"docx", "-o", out, deck.string()}, quiet, quiet, environment);
            });
        }
    }
    for (int status : statuses)
        EXPECT_EQ(status, 0);
    std::multiset<std::string> saved;
    for (const auto& item : fs::directory_iterator(m_dir / "out"))
        if (item.path().extension() == ".csv")
            saved.insert(readWholeFileAsString(item.path()));
    std::multiset<std::string> expected;
    for (int i = 0; i < kRuns; ++i)
        expected.insert("row," + std::to_string(i));
    EXPECT_EQ(saved, expected) << "every sheet saved once, under a name of its own";
    EXPECT_EQ(std::system(("unzip -tqq '" + out + "/Zestpak_deck.docx'").c_str()), 0);
    EXPECT_EQ(readWholeFile(deck), deckBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), kRuns + 1) << "no temporary names left";
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// Runs at once on distinct archives and on distinct folders of one name, with one
// pinned clock: every result is published under a name of its own, one millisecond
// on from the last, and holds its own input's files.
TEST_F(CliTest, ConcurrentArchiveRunsWithOneClockEachPublishTheirOwnResult)
{
    constexpr int kRuns = 8;
    const auto old = zip::DosDateTime::fromUnixTime(1000000000);
    std::vector<std::string> archives;
    std::vector<std::string> folders;
    for (int i = 0; i < kRuns; ++i) {
        const std::string name = "run" + std::to_string(i) + ".txt";
        const fs::path archive = m_dir / "in" / ("a" + std::to_string(i) + ".zip");
        zip::writeArchiveFile({zip::ZipEntry::made("docs/" + name, std::vector<std::byte>(20000, std::byte{'a'}), old)}, archive,
                              {.level = 0});
        archives.push_back(archive.string());
        fs::create_directories(m_dir / "in" / std::to_string(i) / "data");
        input(std::to_string(i) + "/data/" + name, std::string(5000, 'x'));
        folders.push_back((m_dir / "in" / std::to_string(i) / "data").string());
    }
    const std::string out = (m_dir / "out").string();
    std::vector<std::string> zipLines(kRuns);
    std::vector<std::string> folderLines(kRuns);
    std::vector<int> statuses(2 * kRuns);
    {
        std::vector<std::jthread> runs;
        for (int i = 0; i < kRuns; ++i) {
            runs.emplace_back([&, i] {
                std::ostringstream zipOut;
                std::ostringstream folderOut;
                std::ostringstream err;
                const Environment environment{.temporaryFolder = m_dir / "tmp", .clock = [] { return std::int64_t{1718000000000}; }};
                statuses[2 * i] = cli::run({"zip", "--json", "-o", out, archives[i]}, zipOut, err, environment);
                statuses[2 * i + 1] = cli::run({"folder", "--json", "-o", out, folders[i]}, folderOut, err, environment);
                zipLines[i] = zipOut.str();
                folderLines[i] = folderOut.str();
            });
        }
    }
    for (int status : statuses)
        EXPECT_EQ(status, 0);
    std::set<std::string> zipNames;
    std::set<std::string> folderNames;
    std::set<std::string> expectedZips;
    std::set<std::string> expectedFolders;
    for (int i = 0; i < kRuns; ++i) {
        const std::string stamp = std::to_string(1718000000000 + i);
        expectedZips.insert("Zestpak_recompressed_" + stamp + ".zip");
        expectedFolders.insert("data_compressed_" + stamp + ".zip");
        const fs::path zipResult = outputOf(zipLines[i]);
        const fs::path folderResult = outputOf(folderLines[i]);
        zipNames.insert(zipResult.filename().string());
        folderNames.insert(folderResult.filename().string());
        ASSERT_TRUE(fs::exists(zipResult)) << zipLines[i];
        ASSERT_TRUE(fs::exists(folderResult)) << folderLines[i];
        const zip::ZipArchive zipped = zip::ZipReader::open(zipResult);
        ASSERT_EQ(zipped.size(), 1u);
        EXPECT_EQ(zipped.entries()[0].name(), "run" + std::to_string(i) + ".txt") << "another run's result under this run's name";
        const zip::ZipArchive packed = zip::ZipReader::open(folderResult);
        ASSERT_EQ(packed.size(), 1u);
        EXPECT_EQ(packed.entries()[0].name(), "data/run" + std::to_string(i) + ".txt") << "another run's result under this run's name";
        EXPECT_EQ(std::system(("unzip -tqq '" + zipResult.string() + "' && unzip -tqq '" + folderResult.string() + "'").c_str()), 0);
    }
    EXPECT_EQ(zipNames, expectedZips);
    EXPECT_EQ(folderNames, expectedFolders);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()), 2 * kRuns);
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

// A temporary folder that cannot be used fails the run under its own name, with
// status 1 and no usage hint, and nothing is written into the current folder.
TEST_F(CliTest, AnUnusableTemporaryFolderFailsUnderItsOwnName)
{
    const std::string text = input("notes.txt", "a  b");
    const fs::path notAFolder = m_dir / "in" / "file";
    writeFileAtomically(notAFolder, std::as_bytes(std::span("x", 1)));
    fs::create_directories(m_dir / "cwd");
    const struct {
        std::string tmpdir;
        const char* reason;
    } cases[] = {
        {(m_dir / "missing").string(), "No such file or directory"},
        {notAFolder.string(), "Not a directory"},
    };
    for (const auto& c : cases) {
        const pid_t cli = startCli({"text", "-o", (m_dir / "out").string(), text}, m_dir / "cwd", c.tmpdir, m_dir / "stdout",
                                   m_dir / "stderr");
        int status = 0;
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.tmpdir;
        EXPECT_EQ(readWholeFileAsString(m_dir / "stderr"), "compactra-cli: Cannot create a temporary folder in " + c.tmpdir + ": "
                                                               + c.reason + "; set TMPDIR to a folder you can write to\n");
        EXPECT_TRUE(fs::is_empty(m_dir / "cwd"));
        EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    }
}

// An interrupted or terminated run removes its temporary folder, with what a job
// was writing into it, and ends by that signal.
TEST_F(CliTest, AnInterruptedRunRemovesItsTemporaryFolder)
{
    // A folder whose packing takes a while: one large file of zeros, sparse on disk.
    fs::create_directories(m_dir / "in" / "big");
    {
        const int fd = ::open((m_dir / "in" / "big" / "zeros.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
        ::close(fd);
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t cli = startCli({"folder", "-o", (m_dir / "out").string(), (m_dir / "in" / "big").string()}, m_dir,
                                   (m_dir / "tmp").string(), m_dir / "stdout", m_dir / "stderr");
        // Until its run folder is there; the run is at work from then on.
        int status = 0;
        pid_t ended = 0;
        while (fs::is_empty(m_dir / "tmp") && (ended = ::waitpid(cli, &status, WNOHANG)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(ended, 0) << "the run ended before it made its folder: " << readWholeFileAsString(m_dir / "stderr");
        ::kill(cli, signal);
        ASSERT_EQ(::waitpid(cli, &status, 0), cli);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << signal;
        EXPECT_TRUE(fs::is_empty(m_dir / "out")) << signal;
    }
}

// A file in the temporary folder that carries a tool's intermediate name is the
// user's: a run neither changes nor removes it. And outputs keep a private input private.
TEST_F(CliTest, UserFilesInTheTemporaryFolderStayAndPrivateInputsStayPrivate)
{
    const fs::path notes = m_dir / "tmp" / "notes.txt";
    const fs::path theirs = m_dir / "tmp" / "notes_compressed.txt";
    writeFileAtomically(notes, std::as_bytes(std::span("a  b\n", 5)));
    writeFileAtomically(theirs, std::as_bytes(std::span("keep   me\n", 10)));
    const std::string out = (m_dir / "out").string();
    EXPECT_EQ(run({"text", "-o", out, notes.string(), theirs.string()}), 0);
    EXPECT_EQ(readWholeFileAsString(theirs), "keep   me\n");
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Zestpak_notes_compressed.txt"), "a b");
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Zestpak_notes_compressed_compressed.txt"), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator()), 2);

    fs::permissions(notes, fs::perms(0600));
    fs::remove(m_dir / "out" / "Zestpak_notes_compressed.txt");
    EXPECT_EQ(run({"text", "-o", out, notes.string()}), 0);
    EXPECT_EQ(static_cast<unsigned>(fs::status(m_dir / "out" / "Zestpak_notes_compressed.txt").permissions()) & 0777, 0600u);
}

// Any name a file may have works as long as its results' names fit too; one whose
// result name would be too long is refused before any work.
TEST_F(CliTest, LongNamesWorkUpToWhatTheirResultsAllow)
{
    const std::string out = (m_dir / "out").string();
    const std::string longest = input(std::string(232, 'n') + ".txt", "a  b"); // Zestpak_ + stem + _compressed.txt: 255 bytes
    EXPECT_EQ(run({"text", "-o", out, longest}), 0) << m_err.str();
    const std::string tooLong = input(std::string(233, 'n') + ".txt", "a  b");
    EXPECT_EQ(run({"text", "--json", "-o", out, tooLong}), 1);
    EXPECT_NE(m_out.str().find("would be longer than a file name may be (256 bytes, at most 255)"), std::string::npos) << m_out.str();

    const fs::path deck = m_dir / "in" / (std::string(250, 'd') + ".pptx");
    zip::writeArchiveFile({zip::ZipEntry::made("ppt/slides/slide1.xml", std::vector<std::byte>(100, std::byte{'x'}),
                                               zip::DosDateTime::fromUnixTime(1000000000))},
                          deck);
    EXPECT_EQ(run({"pptx", "--json", "-o", out, deck.string()}), 1);
    EXPECT_NE(m_out.str().find("Compression failed: The result's name"), std::string::npos) << m_out.str();
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(CliTest, NoOutputOfARunReplacesAnother)
{
    // The clock is frozen, yet each CSV output takes a fresh millisecond.
    const std::string csv = input("t.csv", "x");
    EXPECT_EQ(run({"csv", "-o", (m_dir / "out").string(), csv, csv}), 0);
    EXPECT_TRUE(fs::exists(m_dir / "out" / "Compressed_1718000000000.csv"));
    EXPECT_TRUE(fs::exists(m_dir / "out" / "Compressed_1718000000001.csv"));

    // Two texts of the same name would share their download name: the second fails.
    const std::string first = input("notes.txt", "first");
    const std::string second = input("other/notes.txt", "second");
    EXPECT_EQ(run({"text", "-o", (m_dir / "out").string(), first, second}), 1);
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Zestpak_notes_compressed.txt"), "first");
    EXPECT_NE(m_err.str().find("already written by an earlier input of this run"), std::string::npos);
}

TEST_F(CliTest, AFileFromBeforeTheRunIsReplaced)
{
    const std::string text = input("notes.txt", "new");
    writeFileAtomically(m_dir / "out" / "Zestpak_notes_compressed.txt", std::as_bytes(std::span("old", 3)));
    EXPECT_EQ(run({"text", "--quiet", "-o", (m_dir / "out").string(), text}), 0);
    EXPECT_TRUE(m_out.str().empty());
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "Zestpak_notes_compressed.txt"), "new");
}

// Any file name stays one line: JSON that Python reads back into the very bytes
// (non-UTF-8 bytes as surrogate escapes), and text lines with control characters
// escaped.
TEST_F(CliTest, AnyFileNameStaysOneLineAndCanBeReadBack)
{
    const std::string odd = input("q\"uo\\te\nline\xFF.csv", "a");
    EXPECT_EQ(run({"csv", "--json", "-o", (m_dir / "out").string(), odd}), 0);
    EXPECT_NE(m_out.str().find("q\\\"uo\\\\te\\u000aline\\udcff.csv"), std::string::npos) << m_out.str();
    const fs::path line = m_dir / "line.json";
    writeFileAtomically(line, std::as_bytes(std::span(m_out.str().data(), m_out.str().size())));
    const std::string check = "python3 -c \"import json,sys; v=json.loads(open(sys.argv[1]).read())['input'];"
                              " sys.exit(0 if v.encode('utf-8','surrogateescape')==open(sys.argv[2],'rb').read() else 1)\" '"
        + line.string() + "' '" + (m_dir / "name.bin").string() + "'";
    writeFileAtomically(m_dir / "name.bin", std::as_bytes(std::span(odd.data(), odd.size())));
    EXPECT_EQ(std::system(check.c_str()), 0);

    EXPECT_EQ(run({"csv", "-o", (m_dir / "out").string(), odd}), 0);
    EXPECT_EQ(outLines().size(), 1u) << m_out.str();
    EXPECT_NE(m_out.str().find("te\\x0aline"), std::string::npos) << m_out.str();
}

} // namespace
} // namespace compactra::cli
