#include "Archives.h"
#include "Bytes.h"
#include "Corpus.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "image/ImageDecoder.h"
#include "image/JpegEncoder.h"
#include "image/PngEncoder.h"
#include "tools/OfficePictures.h"
#include "tools/OfficeTool.h"
#include "tools/Tool.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace compactra::office {
namespace {

namespace fs = std::filesystem;
using compactra::testing::bytesOf;
using compactra::testing::gradientPicture;

constexpr std::int64_t kNow = 1718000000000;
const zip::DosDateTime kOld = zip::DosDateTime::fromUnixTime(1000000000);

class OfficeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("office");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A package with the parts a real document has, plus `media`.
    fs::path package(const std::string& name, const std::string& root, std::vector<std::pair<std::string, std::vector<std::byte>>> media)
    {
        std::vector<zip::ZipEntry> entries;
        const auto text = [&](const std::string& entryName, const std::string& content) {
            entries.push_back(zip::ZipEntry::made(entryName, bytesOf(content), kOld));
        };
        text("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                    "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
        text("_rels/.rels", "<?xml version=\"1.0\"?><Relationships/>");
        text(root + "document.xml", "<?xml version=\"1.0\"?><document>" + std::string(2000, 'x') + "</document>");
        text(root + "_rels/document.xml.rels", "<?xml version=\"1.0\"?><Relationships/>");
        for (auto& [entryName, bytes] : media)
            entries.push_back(zip::ZipEntry::made(entryName, std::move(bytes), kOld));
        const fs::path path = m_dir / name;
        zip::writeArchiveFile(entries, path);
        return path;
    }

    static bool pythonAgrees(const fs::path& input, const fs::path& output, const std::string& media)
    {
        const std::string command = "python3 " COMPACTRA_SOURCE_DIR "/tests/engine/tools/check_office_package.py '" + input.string() + "' '"
            + output.string() + "' " + media + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }

    tools::JobContext context(std::int64_t now = kNow, ProgressSink* progress = &ProgressSink::none()) const
    {
        return {.temporaryFolder = m_dir / "tmp", .nowMilliseconds = now, .progress = progress};
    }

    fs::path m_dir;
};

std::vector<std::byte> jpegOf(int width, int height, int quality = 95)
{
    return image::encodeJpeg(gradientPicture(width, height), {.quality = quality});
}

// One colour: decodes without artefacts, so its PNG is far smaller than the JPEG.
std::vector<std::byte> flatJpeg(int width, int height)
{
    image::Image flat = gradientPicture(width, height);
    std::fill(flat.frames[0].pixels.begin(), flat.frames[0].pixels.end(), std::uint8_t{128});
    return image::encodeJpeg(flat, {.quality = 95});
}

std::vector<std::byte> pngOf(int width, int height)
{
    return image::encodePng(gradientPicture(width, height));
}

const zip::ZipEntry& entryNamed(const zip::ZipArchive& archive, const std::string& name)
{
    const zip::ZipEntry* entry = archive.find(name);
    if (!entry)
        throw std::runtime_error("no entry " + name);
    return *entry;
}

TEST(OfficePictureSizes, ProfileWidths)
{
    const std::pair<int, int> balanced[] = {{1800, 1440}, {1801, 1800}, {2400, 1800}, {1000, 800}, {1, 1}};
    for (const auto& [width, expected] : balanced)
        EXPECT_EQ(profileTargetWidth(width, kBalancedProfile), expected) << width;
    const std::pair<int, int> aggressive[] = {{1280, 832}, {1281, 1280}, {3000, 1280}, {1, 1}, {2, 1}};
    for (const auto& [width, expected] : aggressive)
        EXPECT_EQ(profileTargetWidth(width, kAggressiveProfile), expected) << width;
}

TEST_F(OfficeToolTest, WordPicturesAreRewrittenByNameAndEverythingElseCarried)
{
    const std::vector<std::byte> gif = bytesOf("GIF89a\1\0\1\0\0\0\0;");
    const fs::path picked = package("report.docx", "word/",
                                    {{"word/media/image1.PNG", pngOf(2400, 600)},
                                     {"word/media/photo.jpeg", jpegOf(1000, 500)},
                                     {"word/media/fake.png", flatJpeg(500, 300)}, // JPEG bytes under a PNG name
                                     {"word/media/image2.emf", bytesOf(std::string(300, 'e'))},
                                     {"word/media/image3.gif", gif},
                                     {"word/embeddings/image4.png", pngOf(2400, 600)}});
    const tools::ToolOutcome result = compressDocx(picked, context());
    EXPECT_EQ(result.resultFile, m_dir / "tmp" / "report_compressed_1718000000000.docx");
    EXPECT_EQ(result.resultSize, static_cast<std::int64_t>(fs::file_size(result.resultFile)));
    EXPECT_TRUE(pythonAgrees(picked, result.resultFile, "word/media/"));

    const zip::ZipArchive in = zip::ZipReader::open(picked);
    const zip::ZipArchive out = zip::ZipReader::open(result.resultFile);
    const auto picture = [&](const std::string& name) { return image::decode(entryNamed(out, name).uncompressedBytes()); };
    EXPECT_EQ(picture("word/media/image1.PNG").width, 1800);
    EXPECT_EQ(picture("word/media/image1.PNG").height, 450);
    EXPECT_EQ(picture("word/media/photo.jpeg").width, 800);
    EXPECT_EQ(image::detectFormat(entryNamed(out, "word/media/fake.png").uncompressedBytes()), image::Format::Png);
    EXPECT_EQ(picture("word/media/fake.png").width, 400);
    for (const char* carried : {"word/media/image2.emf", "word/media/image3.gif", "word/embeddings/image4.png", "word/document.xml"}) {
        const auto before = entryNamed(in, carried).storedBytes();
        const auto after = entryNamed(out, carried).storedBytes();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end())) << carried;
        EXPECT_EQ(entryNamed(out, carried).modified(), kOld) << carried;
    }
    const zip::ZipEntry& rewritten = entryNamed(out, "word/media/photo.jpeg");
    EXPECT_EQ(rewritten.modified(), zip::DosDateTime::fromUnixTime(kNow / 1000));
    EXPECT_EQ(rewritten.externalAttributes() >> 16, 0644u);
    EXPECT_EQ(rewritten.method(), 8);
}

// A picture that does not get smaller keeps its own bytes, in a new DEFLATE entry.
TEST_F(OfficeToolTest, PicturesThatGrowKeepTheirBytesInANewEntry)
{
    const std::vector<std::byte> tiny = image::encodePng(gradientPicture(1, 1)); // re-encodes to the same size
    const std::vector<std::byte> coarse = jpegOf(8, 8, 10); // at quality 70 its tables alone are larger
    const fs::path picked = package("small.docx", "word/", {{"word/media/a.png", tiny}, {"word/media/b.jpg", coarse}});
    const tools::ToolOutcome result = compressDocx(picked, context());
    const zip::ZipArchive out = zip::ZipReader::open(result.resultFile);
    for (const auto& [name, bytes] : {std::pair{"word/media/a.png", tiny}, std::pair{"word/media/b.jpg", coarse}}) {
        const zip::ZipEntry& entry = entryNamed(out, name);
        const auto data = entry.uncompressedBytes();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin(), bytes.end())) << name;
        EXPECT_EQ(entry.modified(), zip::DosDateTime::fromUnixTime(kNow / 1000)) << name;
    }
}

TEST_F(OfficeToolTest, OutputDoesNotDependOnTheThreadCount)
{
    std::vector<std::pair<std::string, std::vector<std::byte>>> media;
    for (int i = 0; i < 7; ++i)
        media.emplace_back("ppt/media/image" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"), i % 2 ? pngOf(900 + i, 300) : jpegOf(1500 + i, 400));
    const zip::ZipArchive in = zip::ZipReader::open(package("deck.pptx", "ppt/", media));
    std::vector<std::vector<std::byte>> outputs;
    for (unsigned threads : {1u, 2u, 5u}) {
        const zip::ZipArchive out = rewritePictures(in, {.mediaPrefix = "ppt/media/", .profile = kAggressiveProfile,
                                                         .now = kOld, .threads = threads});
        outputs.push_back(zip::writeArchive(out.entries()));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
}

TEST_F(OfficeToolTest, ForeignAndDamagedInputsFailWithTheReadersDescription)
{
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"old.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
         "The file is password-protected or in the Office 97-2003 format, not an Office Open XML package"},
        {"empty.docx", "", "No end-of-central-directory record found"},
    };
    for (const auto& [name, content, description] : cases) {
        writeFileAtomically(m_dir / name, bytesOf(content));
        try {
            compressDocx(m_dir / name, context());
            ADD_FAILURE() << name;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(description), std::string::npos) << error.what();
        }
        EXPECT_THROW(compressPptx(m_dir / name, context()), Error);
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << "a failed run writes nothing";
}

// A part or a picture whose data disagrees with its CRC fails the package by name,
// whether it is carried over as it lies or rewritten; nothing is written.
TEST_F(OfficeToolTest, DamagedEntriesFailThePackageByName)
{
    for (const char* damaged : {"word/document.xml", "word/media/image1.png"}) {
        SCOPED_TRACE(damaged);
        const fs::path picked = package("badcrc.docx", "word/", {{"word/media/image1.png", pngOf(300, 200)}});
        testing::spoilEntryCrc(picked, damaged);
        for (const auto compress : {compressDocx, compressPptx}) {
            try {
                compress(picked, context());
                ADD_FAILURE() << "a damaged package came out sound";
            } catch (const Error& error) {
                EXPECT_EQ(std::string(error.what()), "entry " + std::string(damaged) + " is damaged");
            }
        }
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
    }
}

// A package is worked on within one memory budget: entries and pictures that would
// pass it fail the package as too large, before the memory is taken, and nothing
// is written; a picture is not quietly carried over in its place.
TEST_F(OfficeToolTest, PackagesBeyondTheirMemoryFailAsTooLarge)
{
    const fs::path lyingBzip2 = m_dir / "bzip2.zip";
    writeFileAtomically(lyingBzip2, testing::oneEntryArchive("word/media/image1.png", std::string(1000, '\0'),
                                                             zip::kMethodBzip2, 1u << 30));
    const struct {
        const char* name;
        tools::ToolOutcome (*compress)(const fs::path&, const tools::JobContext&);
        fs::path pictures;
    } tools[] = {
        {"Word", compressDocx, package("two.docx", "word/", {{"word/media/a.png", pngOf(200, 200)}, {"word/media/b.png", pngOf(200, 200)}})},
        {"PowerPoint", compressPptx, package("two.pptx", "ppt/", {{"ppt/media/a.png", pngOf(200, 200)}, {"ppt/media/b.png", pngOf(200, 200)}})},
    };
    for (const auto& tool : tools) {
        const struct {
            const char* name;
            fs::path picked;
            std::uint64_t memory;
            const char* message;
        } cases[] = {
            {"a 1,000-byte BZIP2 entry claiming 1 GiB", lyingBzip2, MemoryBudget::kPerInput,
             "word/media/image1.png is too large to process: its BZIP2 data claims to expand"},
            {"a picture whose pixels pass the memory left", tool.pictures, 100'000, "The picture is too large to process"},
        };
        for (const auto& c : cases) {
            tools::JobContext job = context();
            job.memoryPerInput = c.memory;
            try {
                tool.compress(c.picked, job);
                ADD_FAILURE() << tool.name << ", " << c.name;
            } catch (const Error& error) {
                EXPECT_TRUE(std::string_view(error.what()).starts_with(c.message)) << tool.name << ", " << c.name << ": " << error.what();
            }
            EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << tool.name << ", " << c.name;
        }
    }
    for (const auto& tool : tools)
        EXPECT_NO_THROW(tool.compress(tool.pictures, context())) << tool.name << ": the same package within the usual memory";
}

TEST_F(OfficeToolTest, CandidateChoiceAndItsTies)
{
    struct Case {
        std::size_t zipOnly, balanced, aggressive;
        Candidate expected;
    };
    const Case cases[] = {
        {100, 80, 60, Candidate::Aggressive}, {100, 60, 60, Candidate::Balanced}, {100, 60, 80, Candidate::Balanced},
        {100, 100, 100, Candidate::ZipOnly},  {99, 100, 100, Candidate::ZipOnly}, {60, 60, 80, Candidate::ZipOnly},
        {80, 90, 79, Candidate::Aggressive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseCandidate(c.zipOnly, c.balanced, c.aggressive), c.expected) << c.zipOnly << " " << c.balanced << " " << c.aggressive;
    EXPECT_EQ(successMessage(Candidate::Balanced, 1000, 625), "Compressed with balanced mode (37.5% saved)");
    EXPECT_EQ(successMessage(Candidate::ZipOnly, 3, 2), "Compressed with zip-only mode (33.3% saved)");
}

TEST_F(OfficeToolTest, PresentationKeepsTheShortestCandidateOrNothing)
{
    const fs::path photos = package("photos.pptx", "ppt/", {{"ppt/media/image1.jpg", jpegOf(3000, 2000, 98)}});
    const tools::ToolOutcome shrunk = compressPptx(photos, context());
    EXPECT_EQ(shrunk.mode, "aggressive");
    EXPECT_FALSE(shrunk.keptOriginal);
    EXPECT_EQ(shrunk.resultFile, m_dir / "tmp" / "photos_compressed_1718000000000.pptx");
    ASSERT_EQ(shrunk.notices.size(), 1u);
    EXPECT_EQ(shrunk.notices[0].title, "Success");
    EXPECT_EQ(shrunk.notices[0].text, successMessage(Candidate::Aggressive, shrunk.originalSize, shrunk.resultSize));
    EXPECT_EQ(image::decode(entryNamed(zip::ZipReader::open(shrunk.resultFile), "ppt/media/image1.jpg").uncompressedBytes()).width, 1280);
    EXPECT_TRUE(pythonAgrees(photos, shrunk.resultFile, "ppt/media/"));

    // Written by this very writer: re-packing cannot win, and tiny pictures only grow.
    const fs::path tight = package("tight.pptx", "ppt/", {{"ppt/media/dot.png", image::encodePng(gradientPicture(1, 1))}});
    const std::int64_t size = static_cast<std::int64_t>(fs::file_size(tight));
    const tools::ToolOutcome kept = compressPptx(tight, context(kNow + 1));
    EXPECT_TRUE(kept.keptOriginal);
    EXPECT_EQ(kept.resultFile, tight) << "the picked file itself is offered";
    EXPECT_EQ(kept.resultSize, size);
    EXPECT_EQ(kept.savedPercent, 0.0);
    ASSERT_EQ(kept.notices.size(), 1u);
    EXPECT_EQ(kept.notices[0].title, "Info");
    EXPECT_EQ(kept.notices[0].text, kNoReduction);
    // Only the first run's result is left: the candidates' own files are gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator()), 1);
}

// Asked to stop once the first picture is done, a PowerPoint job ends at its next
// picture with Error(Cancelled), having joined its threads, and leaves no file.
TEST_F(OfficeToolTest, ACancelledPresentationStopsAtTheNextPictureAndLeavesNothing)
{
    std::vector<std::pair<std::string, std::vector<std::byte>>> media;
    for (int i = 0; i < 24; ++i)
        media.emplace_back("ppt/media/image" + std::to_string(i) + ".jpg", jpegOf(2000 + i, 1500));
    const fs::path deck = package("large.pptx", "ppt/", media);

    class CancelAfterFirst final : public ProgressSink {
    public:
        void report(std::int64_t done, std::int64_t) override
        {
            reports = done;
            stop = true;
        }
        bool cancelled() const override { return stop; }
        std::atomic<std::int64_t> reports = 0;
        std::atomic<bool> stop = false;
    } sink;
    try {
        compressPptx(deck, context(kNow, &sink));
        FAIL() << "the job ran to its end";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    }
    // Pictures already started finish; no new one starts.
    EXPECT_LE(sink.reports, 2) << "of 48";
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));

    // Cancelled while the package is written: the half-written file goes too.
    class CancelAtWriting final : public ProgressSink {
    public:
        void report(std::int64_t done, std::int64_t total) override { stop = stop || done == total; }
        bool cancelled() const override { return stop; }
        std::atomic<bool> stop = false;
    } late;
    EXPECT_THROW(compressDocx(package("report.docx", "word/", {{"word/media/a.jpg", jpegOf(300, 200)}}), context(kNow, &late)), Error);
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(OfficeToolTest, NamesOfOutputsAndDownloads)
{
    EXPECT_EQ(outputFileName("/a/report.final.docx", 5, ".docx"), "report.final_compressed_5.docx");
    EXPECT_EQ(downloadFileName("/a/report.docx"), "Zestpak_report.docx");
    const fs::path picked = package("deck.pptx", "ppt/", {});
    tools::ToolOutcome offered;
    offered.resultFile = picked;
    for (const char* tool : {"docx", "pptx"}) {
        const auto copy = tools::findTool(tool)->deliver(picked, offered, m_dir / "tmp", kNow);
        ASSERT_TRUE(copy);
        EXPECT_EQ(*copy, m_dir / "tmp" / "Zestpak_deck.pptx");
        EXPECT_EQ(readWholeFile(*copy), readWholeFile(picked));
    }
}

// Packages written by real office suites and libraries, rewritten by both tools'
// rules and read back by Python's zipfile.
TEST_F(OfficeToolTest, CorpusPackagesKeepEveryOtherEntryByteForByte)
{
    const auto folder = testing::corpusFolder("docx-pptx");
    if (!folder)
        GTEST_SKIP() << "corpus not present";
    const std::set<std::string> failing = testing::markedInCorpus(*folder, "MUST FAIL|NOT A ZIP");
    int packages = 0;
    for (const auto& item : fs::recursive_directory_iterator(*folder)) {
        const std::string name = fs::relative(item.path(), *folder).string();
        const std::string extension = item.path().extension().string();
        if (!item.is_regular_file() || (extension != ".docx" && extension != ".docm" && extension != ".pptx"))
            continue;
        const bool word = extension != ".pptx";
        if (failing.contains(name)) {
            EXPECT_THROW(compressDocx(item.path(), context()), Error) << name;
            continue;
        }
        ++packages;
        if (word) {
            EXPECT_TRUE(pythonAgrees(item.path(), compressDocx(item.path(), context()).resultFile, "word/media/")) << name;
        } else {
            const tools::ToolOutcome deck = compressPptx(item.path(), context());
            if (!deck.keptOriginal) {
                EXPECT_TRUE(pythonAgrees(item.path(), deck.resultFile, "ppt/media/")) << name;
            }
        }
    }
    EXPECT_GE(packages, 20);
}

} // namespace
} // namespace compactra::office
