/*
 * Tests the PDF tool end to end: the size classes and keep rule, rendering a photo PDF smaller,
 * keep-text re-encoding, size-target searches in both modes, cancellation, a killed render worker,
 * unreadable inputs and the read-back check. Photo PDFs are built with img2pdf and results are
 * inspected with qpdf and poppler's tools, and tests skip when those are absent. Most tests end by
 * checking the temporary folder, so any failure path that leaves a file behind shows up. The
 * fixture's fixed clock names each result compressed_<milliseconds>.pdf, so runs that must not
 * overwrite each other advance it first.
 */
#include "../pdf/PdfChecks.h"
#include "Pdfs.h"
#include "Pictures.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/ProgressSink.h"
#include "image/JpegEncoder.h"
#include "tools/PdfTool.h"
#include "tools/ReadBack.h"
#include "tools/Tool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <random>

namespace compactra::pdftool {
namespace {

namespace fs = std::filesystem;
using compactra::testing::outputOf;
using compactra::testing::quoted;
using ::testing::HasSubstr;

// Each class includes its upper bound: exactly 2 MiB still gets 80 and one byte more gets 65,
// likewise at 5 and 10 MiB; zero bytes falls in the first class.
TEST(PdfQualityTest, SizeClassesAreStrictlyGreaterThan)
{
    // 2^20 bytes, so the bounds are binary megabytes.
    const std::int64_t mib = 1'048'576;
    const struct {
        std::int64_t bytes;
        int quality;
    } cases[] = {
        {0, 80}, {2 * mib, 80}, {2 * mib + 1, 65}, {5 * mib, 65}, {5 * mib + 1, 45}, {10 * mib, 45}, {10 * mib + 1, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageQuality(c.bytes), c.quality) << c.bytes;
}

// The copy wins only when it is strictly smaller: an equal size keeps the picked file, and {0, 0}
// shows that even an empty copy loses a tie.
TEST(PdfQualityTest, OnlyAStrictlySmallerCopyReplacesThePickedFile)
{
    const struct {
        std::int64_t copy;
        std::int64_t picked;
        bool kept;
    } cases[] = {
        {999, 1000, true}, {1000, 1000, false}, {1001, 1000, false}, {0, 1, true}, {0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keepsCopy(c.copy, c.picked), c.kept) << c.copy << " against " << c.picked;
}

// A smooth photo with grain, as a scanner gives it: its own JPEG at quality 95 is
// far larger than our pages at 80.
std::vector<std::byte> photoJpeg(int width, int height)
{
    // The fixed seed 7 makes every call give the same grain, so photo bytes and everything derived
    // from them repeat between runs.
    image::Image picture = testing::gradientPicture(width, height);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    // Every sample of the first frame gets its own offset of −12 to 12, clamped to 0–255 so bright
    // or dark samples do not wrap.
    for (std::uint8_t& sample : picture.frames[0].pixels)
        sample = static_cast<std::uint8_t>(std::clamp(sample + grain(random), 0, 255));
    return image::encodeJpeg(picture, {.quality = 95});
}

// Cancels once the first page has been reported, or kills the job's workers then.
class FirstPageSink : public ProgressSink {
public:
    enum class Then { Cancel, KillWorkers };
    explicit FirstPageSink(Then then)
        : m_then(then)
    {
    }
    // Acts only when the first page is reported; later reports change nothing, and once set the
    // cancelled flag stays set.
    void report(std::int64_t done, std::int64_t) override
    {
        if (done != 1)
            return;
        if (m_then == Then::Cancel)
            m_cancelled = true;
        else
            killWorkers();
    }
    bool cancelled() const override { return m_cancelled; }

private:
    // Every child process of this test that is a render worker.
    static void killWorkers()
    {
        // Reads Linux's /proc, so this sink only works where that exists.
        DIR* processes = opendir("/proc");
        while (dirent* entry = readdir(processes)) {
            std::string stat;
            // Only the first line of each stat file is needed; entries that are not processes give
            // an empty line and are skipped below.
            std::getline(std::ifstream(std::string("/proc/") + entry->d_name + "/stat"), stat);
            // "<pid> (<name>) <state> <ppid> ..."
            const std::size_t close = stat.rfind(')');
            // The name is matched by a prefix inside the parentheses; rfind is used for the
            // closing one because a process name may itself contain ')'.
            if (stat.find("(compactra-pdf-w") == std::string::npos || close == std::string::npos)
                continue;
            // After ")" come a space, the one-letter state and a space, so the parent pid starts
            // four characters on; only workers whose parent is this test process are killed, and
            // std::stoi reads the leading pid.
            if (std::stol(stat.substr(close + 4)) == getpid())
                kill(std::stoi(stat), SIGKILL);
        }
        closedir(processes);
    }

    // Chosen once at construction: cancel the job, or kill its workers.
    Then m_then;
    bool m_cancelled = false;
};

class PdfToolTest : public ::testing::Test {
protected:
    // Each test starts from an emptied scratch folder with only an empty tmp folder, which is
    // where the tool writes.
    void SetUp() override
    {
        m_dir = testing::scratchFolder("pdftool");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
        // The fixed time is what the expected result name compressed_1700000000000.pdf is built
        // from.
        m_context = {.temporaryFolder = m_dir / "tmp", .nowMilliseconds = 1700000000000};
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A PDF of one photo per page, made by img2pdf on pages of `points`.
    fs::path photoPdf(const std::string& name, const std::string& points, int pages = 1)
    {
        // An empty path tells the caller to skip the test when img2pdf is not installed.
        if (std::system("command -v img2pdf >/dev/null") != 0)
            return {};
        std::string pictures;
        for (int i = 0; i < pages; ++i) {
            const fs::path picture = m_dir / ("photo" + std::to_string(i) + ".jpg");
            // Every page gets the same 900 × 1200 grainy photo, since the grain seed is fixed.
            writeFileAtomically(picture, photoJpeg(900, 1200));
            pictures += " " + quoted(picture);
        }
        const fs::path pdf = m_dir / name;
        // The command's status is not checked; whether the PDF exists decides success.
        outputOf("img2pdf --pagesize " + points + pictures + " -o " + quoted(pdf));
        return fs::exists(pdf) ? pdf : fs::path();
    }

    std::vector<fs::path> temporaryFiles() const
    {
        // Lists every entry in tmp, folders included.
        return {fs::directory_iterator(m_dir / "tmp"), fs::directory_iterator()};
    }

    fs::path m_dir;
    tools::JobContext m_context;
};

// A 595.5 × 842 point page of a photo comes out as an 893.25 × 1263 point page
// holding one 893 × 1263 pixel JPEG, and smaller than the picked file.
TEST_F(PdfToolTest, APhotoPdfComesOutSmallerAtOneAndAHalfTimesItsSize)
{
    // 595.5 × 842 points times 1.5 gives the expected 893.25 × 1263 point page.
    const fs::path picked = photoPdf("photo.pdf", "595.5ptx842pt");
    if (picked.empty() || !testing::havePdfTools())
        GTEST_SKIP() << "img2pdf, qpdf or poppler-utils missing";
    const tools::ToolOutcome outcome = compressPdf(picked, m_context);

    EXPECT_FALSE(outcome.keptOriginal);
    EXPECT_EQ(outcome.resultFile, m_dir / "tmp/compressed_1700000000000.pdf");
    EXPECT_EQ(outcome.originalSize, static_cast<std::int64_t>(fs::file_size(picked)));
    EXPECT_EQ(outcome.resultSize, static_cast<std::int64_t>(fs::file_size(outcome.resultFile)));
    EXPECT_LT(outcome.resultSize, outcome.originalSize);
    EXPECT_GT(outcome.savedPercent, 0);
    // Only the result itself may remain in tmp.
    EXPECT_EQ(temporaryFiles().size(), 1u);

    int status = -1;
    outputOf("qpdf --check " + quoted(outcome.resultFile), &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(outputOf("pdfinfo " + quoted(outcome.resultFile)), HasSubstr("Page size:       893.25 x 1263 pts"));
    // The pdfimages row reads width, height, colour space, components, bits per component and
    // encoding.
    EXPECT_THAT(outputOf("pdfimages -list " + quoted(outcome.resultFile)), HasSubstr("893  1263  rgb     3   8  jpeg"));
}

// Keep-text mode: the picture is re-encoded in place of rendering the page, so the
// page keeps its size and the picture its pixels (the page shows it above 150 ppi).
TEST_F(PdfToolTest, KeepTextCopyKeepsThePageAndReencodesItsPicture)
{
    const fs::path picked = photoPdf("photo.pdf", "595.5ptx842pt");
    if (picked.empty() || !testing::havePdfTools())
        GTEST_SKIP() << "img2pdf, qpdf or poppler-utils missing";
    tools::JobContext context = m_context;
    context.keepText = true;
    const tools::ToolOutcome outcome = compressPdf(picked, context);

    // The outcome reports which of the two modes produced it.
    EXPECT_EQ(outcome.mode, "keep-text");
    EXPECT_FALSE(outcome.keptOriginal);
    EXPECT_EQ(outcome.resultFile, m_dir / "tmp/compressed_1700000000000.pdf");
    EXPECT_EQ(outcome.resultSize, static_cast<std::int64_t>(fs::file_size(outcome.resultFile)));
    EXPECT_LT(outcome.resultSize, outcome.originalSize);
    EXPECT_EQ(temporaryFiles().size(), 1u);
    int status = -1;
    outputOf("qpdf --check " + quoted(outcome.resultFile), &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(outputOf("pdfinfo " + quoted(outcome.resultFile)), HasSubstr("Page size:       595.5 x 842 pts"));
    // The page keeps its size and the picture keeps all 900 × 1200 pixels; only its JPEG encoding
    // changes.
    EXPECT_THAT(outputOf("pdfimages -list " + quoted(outcome.resultFile)), HasSubstr("900  1200  rgb     3   8  jpeg"));
}

class KeepTextTargetTest : public PdfToolTest {
protected:
    // A 4 × 5⅓ inch page filled by a 900 × 1200 photo: the steps above 225 pixels per
    // inch keep every pixel, those below take the picture down.
    fs::path page()
    {
        const fs::path picked = photoPdf("photo.pdf", "288ptx384pt");
        if (picked.empty() || !testing::havePdfTools())
            return {};
        return picked;
    }

    // Each run gets its own millisecond and therefore its own result file, and goes through the
    // tool descriptor so the size target is honoured.
    tools::ToolOutcome compressTo(const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false,
                                  std::uint64_t memory = MemoryBudget::kPerInput)
    {
        tools::JobContext context = m_context;
        context.nowMilliseconds = ++m_now;
        context.keepText = true;
        context.memoryPerInput = memory;
        context.sizeTarget = tools::SizeTarget{maxBytes, allowLowQuality};
        return tools::descriptor(tools::ToolId::Pdf).run(picked, context);
    }

    // The failure of a target that cannot be met, with nothing left behind.
    std::string unreachable(const fs::path& picked, std::int64_t maxBytes, bool allowLowQuality = false)
    {
        // Compares only the number of files before and after, which is enough since a failed
        // search must add none.
        const auto filesBefore = temporaryFiles().size();
        try {
            compressTo(picked, maxBytes, allowLowQuality);
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_EQ(temporaryFiles().size(), filesBefore);
            return error.what();
        }
        ADD_FAILURE() << maxBytes << " was met";
        return {};
    }

    // The width and height of the one picture, as poppler lists it.
    std::string pictureSize(const fs::path& pdf)
    {
        // pdfimages -list prints a header row and a dashed row first, so the third line describes
        // the first picture.
        std::istringstream rows(outputOf("pdfimages -list " + quoted(pdf)));
        std::string row;
        for (int i = 0; i < 3; ++i)
            std::getline(rows, row);
        std::istringstream fields(row);
        std::string page, number, type, width, height;
        // Skips the page, number and type columns to reach width and height.
        fields >> page >> number >> type >> width >> height;
        return width + "x" + height;
    }

    // Starts at the fixture's time, so the first run here is one millisecond later.
    std::int64_t m_now = 1700000000000;
};

// The keep-text copy's levers are the pictures' pixels per inch and quality: the
// result of one target, asked for again with exactly its size, is the same step and
// the same bytes; one byte less takes a lower step. A picked file that fits is kept.
TEST_F(KeepTextTargetTest, ATargetIsMetAtItsBoundary)
{
    const fs::path picked = page();
    if (picked.empty())
        GTEST_SKIP() << "img2pdf, qpdf or poppler-utils missing";
    const auto original = static_cast<std::int64_t>(fs::file_size(picked));

    // A third of the picked size is small enough that the search must reduce the picture.
    const tools::ToolOutcome third = compressTo(picked, original / 3);
    ASSERT_TRUE(third.target && third.target->chosen);
    EXPECT_TRUE(third.target->met);
    // In keep-text mode the search varies pixels per inch, not the longer side.
    EXPECT_EQ(third.target->lever, tools::SizeLever::PixelsPerInch);
    EXPECT_EQ(third.mode, "keep-text");
    EXPECT_LE(third.resultSize, original / 3);
    EXPECT_EQ(third.resultPages, 1);
    EXPECT_LE(third.target->attempts, tools::kMaxTargetAttempts);
    const int ppi = third.target->chosen->pixelsPerInch;
    // The page is 4 inches wide and 16/3 inches tall; (16·ppi + 2)/3 rounds the height up, e.g.
    // 100 ppi gives 400 × 534, and both are capped at the photo's own pixels.
    const int width = std::min(900, (4 * ppi)), height = std::min(1200, (16 * ppi + 2) / 3);
    EXPECT_EQ(pictureSize(third.resultFile), std::to_string(width) + "x" + std::to_string(height)) << ppi;
    // The text layer must extract exactly as before.
    EXPECT_EQ(outputOf("pdftotext " + quoted(third.resultFile) + " -"), outputOf("pdftotext " + quoted(picked) + " -"));

    // Asking again with the exact result size must pick the same step and produce identical bytes.
    const tools::ToolOutcome exact = compressTo(picked, third.resultSize);
    ASSERT_TRUE(exact.target && exact.target->chosen);
    EXPECT_EQ(*exact.target->chosen, *third.target->chosen);
    EXPECT_EQ(readWholeFile(exact.resultFile), readWholeFile(third.resultFile));

    // One byte less can only be met by a lower JPEG quality.
    const tools::ToolOutcome under = compressTo(picked, third.resultSize - 1);
    ASSERT_TRUE(under.target && under.target->chosen);
    EXPECT_LT(under.target->chosen->jpegQuality, third.target->chosen->jpegQuality);
    EXPECT_LE(under.resultSize, third.resultSize - 1);

    // Pictures kept decoded between copies, or decoded again for want of memory,
    // give the same copy.
    const tools::ToolOutcome tight = compressTo(picked, third.resultSize, false, std::uint64_t{6} << 20);
    // With 6 MiB for this input the copy must still match the unrestricted run byte for byte.
    EXPECT_EQ(readWholeFile(tight.resultFile), readWholeFile(third.resultFile));

    // A target equal to the picked size is met without any attempt, and the picked file itself is
    // the result.
    const tools::ToolOutcome fits = compressTo(picked, original);
    EXPECT_TRUE(fits.keptOriginal);
    EXPECT_EQ(fits.resultFile, picked);
    EXPECT_EQ(fits.mode, "keep-text");
    ASSERT_TRUE(fits.target);
    EXPECT_EQ(fits.target->attempts, 0);
}

// Below the floor of 72 pixels per inch only on request, with the exact message and
// nothing written when the target cannot be met.
TEST_F(KeepTextTargetTest, TheQualityFloorHoldsUnlessLowQualityIsAllowed)
{
    const fs::path picked = page();
    if (picked.empty())
        GTEST_SKIP() << "img2pdf, qpdf or poppler-utils missing";
    // 500 bytes is below anything the floor can produce, so the message reports the smallest size
    // the search reached.
    const std::string message = unreachable(picked, 500);
    const std::string head = "Cannot fit under 500 bytes: the smallest result, at JPEG quality 30 and 72 pixels per inch, is ";
    ASSERT_EQ(message.rfind(head, 0), 0u) << message;
    // The smallest size is the number between the fixed head and the next space.
    const std::string smallest = message.substr(head.size(), message.find(' ', head.size()) - head.size());
    EXPECT_EQ(message, head + smallest + " bytes; nothing was written (lower quality only when allowed: --allow-low-quality)");

    // Using that reported size as the target must land exactly on the floor step with exactly that
    // size.
    const tools::ToolOutcome floor = compressTo(picked, std::stoll(smallest));
    ASSERT_TRUE(floor.target && floor.target->chosen);
    EXPECT_EQ(*floor.target->chosen, tools::kQualityFloor);
    EXPECT_EQ(floor.resultSize, std::stoll(smallest));
    // 72 pixels per inch on a 4 × 16/3 inch page gives 288 × 384 pixels.
    EXPECT_EQ(pictureSize(floor.resultFile), "288x384");

    // One byte below the floor fails without permission, and succeeds with it below.
    unreachable(picked, std::stoll(smallest) - 1);
    const tools::ToolOutcome below = compressTo(picked, std::stoll(smallest) - 1, true);
    ASSERT_TRUE(below.target && below.target->chosen);
    EXPECT_LT(below.target->chosen->jpegQuality, tools::kQualityFloor.jpegQuality);
    EXPECT_LE(below.resultSize, std::stoll(smallest) - 1);
}

TEST_F(PdfToolTest, ACancelledKeepTextJobWritesNothing)
{
    const fs::path picked = photoPdf("photo.pdf", "595.5ptx842pt");
    if (picked.empty())
        GTEST_SKIP() << "img2pdf missing";
    // A sink that reports cancellation from the start, so the job stops before writing anything;
    // its reports are ignored.
    class Cancelled : public ProgressSink {
    public:
        void report(std::int64_t, std::int64_t) override {}
        bool cancelled() const override { return true; }
    } cancelled;
    tools::JobContext context = m_context;
    context.keepText = true;
    context.progress = &cancelled;
    try {
        compressPdf(picked, context);
        ADD_FAILURE() << "not cancelled";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

// Text is cheaper as text than as pictures: the picked file stands, nothing is written.
TEST_F(PdfToolTest, ATextPdfWhoseCopyIsLargerKeepsThePickedFile)
{
    const fs::path picked = m_dir / "letter.pdf";
    // A single short text page, which is cheaper to keep as text than to render as a picture.
    testing::writeTextPdf(picked, {{.text = "Dear reader, this page is mostly white."}});
    const tools::ToolOutcome outcome = compressPdf(picked, m_context);
    EXPECT_TRUE(outcome.keptOriginal);
    EXPECT_EQ(outcome.resultFile, picked);
    EXPECT_EQ(outcome.resultSize, outcome.originalSize);
    // A kept file saves nothing, so the percentage is zero.
    EXPECT_EQ(outcome.savedPercent, 0);
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(PdfToolTest, InputsThatAreNoReadablePdfFail)
{
    const fs::path text = m_dir / "text.pdf";
    // Three blank pages, the source for the damaged variants below.
    testing::writeTextPdf(text, {{}, {}, {}});
    const std::vector<std::byte> whole = readWholeFile(text);

    const fs::path encrypted = m_dir / "encrypted.pdf";
    // Makes a password-protected copy; without qpdf the test is skipped.
    if (std::system(("qpdf --encrypt secret owner 256 -- " + quoted(text) + " " + quoted(encrypted)).c_str()) != 0)
        GTEST_SKIP() << "qpdf missing";
    const fs::path truncated = m_dir / "truncated.pdf";
    // Keeps only the first half of the bytes, so the file ends early.
    writeFileAtomically(truncated, std::span(whole).first(whole.size() / 2));
    const fs::path notPdf = m_dir / "notes.pdf";
    // Ends with an %%EOF marker but has no PDF header or body.
    std::ofstream(notPdf) << "These are plain notes, not a PDF.\n%%EOF\n";
    const fs::path empty = m_dir / "empty.pdf";
    // A zero-byte file counts as damaged or truncated, the same as the cut one.
    std::ofstream{empty};

    const struct {
        fs::path picked;
        const char* expected;
    } cases[] = {
        {encrypted, "protected by a password"},
        {truncated, "damaged or truncated"},
        {notPdf, "not a PDF document"},
        {empty, "damaged or truncated"},
        {m_dir / "absent.pdf", "absent.pdf"},
    };
    // Each case must fail with its own wording, the missing file's message naming the file, and
    // leave tmp empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        try {
            compressPdf(c.picked, m_context);
            ADD_FAILURE() << "no failure";
        } catch (const Error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.expected));
        }
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// A worker killed in the middle ends the job with the page it was on, and nothing
// is left under a real name (nor under a temporary one).
TEST_F(PdfToolTest, AWorkerKilledMidJobEndsItCleanly)
{
    // Twelve pages, so workers are still busy after the first page is reported and the kill lands
    // mid-job.
    const fs::path picked = photoPdf("photos.pdf", "288ptx384pt", 12);
    if (picked.empty())
        GTEST_SKIP() << "img2pdf missing";
    FirstPageSink killer(FirstPageSink::Then::KillWorkers);
    tools::JobContext context = m_context;
    context.progress = &killer;
    try {
        compressPdf(picked, context);
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr("page "));
        // The message names the page it stopped on and the signal, 9 being SIGKILL.
        EXPECT_THAT(error.what(), HasSubstr("crashed (signal 9)"));
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(PdfToolTest, ACancelledJobWritesNothing)
{
    // Several pages, so cancelling after the first leaves work still to do.
    const fs::path picked = photoPdf("photos.pdf", "288ptx384pt", 6);
    if (picked.empty())
        GTEST_SKIP() << "img2pdf missing";
    FirstPageSink canceller(FirstPageSink::Then::Cancel);
    tools::JobContext context = m_context;
    context.progress = &canceller;
    try {
        compressPdf(picked, context);
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

// A size target re-encodes the pages rendered once: half the picked size is met
// with every page kept, exactly the result's size is met by the same PDF, and an
// unreachable target fails with nothing written.
TEST_F(PdfToolTest, ASizeTargetIsMetWithEveryPageOrFailsWritingNothing)
{
    const fs::path picked = photoPdf("photos.pdf", "A4", 2);
    if (picked.empty() || !testing::havePdfTools())
        GTEST_SKIP() << "img2pdf, qpdf or poppler-utils missing";
    const auto original = static_cast<std::int64_t>(fs::file_size(picked));
    tools::JobContext context = m_context;
    // Half the picked size, to be met with both pages kept.
    context.sizeTarget = tools::SizeTarget{.maxBytes = original / 2};
    const tools::ToolOutcome half = compressPdf(picked, context);
    ASSERT_TRUE(half.target && half.target->chosen);
    EXPECT_TRUE(half.target->met);
    EXPECT_LE(half.resultSize, original / 2);
    EXPECT_EQ(half.resultPages, 2);
    EXPECT_LE(half.target->attempts, tools::kMaxTargetAttempts);
    int status = -1;
    outputOf("qpdf --check " + quoted(half.resultFile), &status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(outputOf("pdfinfo " + quoted(half.resultFile)), HasSubstr("Pages:           2"));

    // A new millisecond so the second run writes its own file beside the first.
    context.nowMilliseconds += 1;
    context.sizeTarget = tools::SizeTarget{.maxBytes = half.resultSize};
    const tools::ToolOutcome exact = compressPdf(picked, context);
    ASSERT_TRUE(exact.target && exact.target->chosen);
    EXPECT_EQ(*exact.target->chosen, *half.target->chosen);
    EXPECT_EQ(readWholeFile(exact.resultFile), readWholeFile(half.resultFile));

    // Two results now sit in tmp; emptying it lets the failing run's check expect an empty folder.
    fs::remove_all(m_dir / "tmp");
    fs::create_directories(m_dir / "tmp");
    context.sizeTarget = tools::SizeTarget{.maxBytes = 2000};
    try {
        compressPdf(picked, context);
        ADD_FAILURE() << "2000 bytes were met";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
        // In the rendering mode the floor is described by the longer side in pixels.
        EXPECT_THAT(error.what(), HasSubstr("Cannot fit under 2000 bytes: the smallest result, at JPEG quality 30 and 800 px"));
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

// The PDF written is read back: bytes that differ from those written fail the step
// and take the result away.
TEST_F(PdfToolTest, ADamagedResultFailsItsReadBack)
{
    const fs::path picked = photoPdf("photo.pdf", "A4");
    if (picked.empty())
        GTEST_SKIP() << "img2pdf missing";
    const auto before = readWholeFile(picked);
    try {
        // The third argument is called with each outcome before it is read back; here it rewrites
        // the result with one byte changed, which XOR with a nonzero value always does.
        tools::descriptor(tools::ToolId::Pdf).run(picked, m_context, [](const tools::ToolOutcome& outcome) {
            std::vector<std::byte> bytes = readWholeFile(outcome.resultFile);
            bytes[bytes.size() / 2] ^= std::byte{0x5A};
            fs::remove(outcome.resultFile);
            writeFileAtomically(outcome.resultFile, bytes);
        });
        ADD_FAILURE() << "the damaged PDF passed";
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), HasSubstr("did not read back"));
    }
    EXPECT_TRUE(temporaryFiles().empty());
    // The failed read-back must leave the picked file untouched.
    EXPECT_EQ(readWholeFile(picked), before);
}

TEST_F(PdfToolTest, AReadBackPdfMustOpenWithoutRepairAndHoldItsPages)
{
    const fs::path pdf = m_dir / "three.pdf";
    testing::writeTextPdf(pdf, {{.text = "one"}, {.text = "two"}, {.text = "three"}});
    // The second argument is the page count the PDF must hold; a count that differs throws.
    EXPECT_NO_THROW(tools::readBackPdf(pdf, 3));
    EXPECT_THROW(tools::readBackPdf(pdf, 2), Error);
    // Cut before its cross-reference table: qpdf rebuilds it and says so.
    std::vector<std::byte> bytes = readWholeFile(pdf);
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The bytes are viewed as text to find the last "xref" and cut there, dropping the table and
    // trailer.
    bytes.resize(text.rfind("xref"));
    writeFileAtomically(m_dir / "cut.pdf", bytes);
    EXPECT_THROW(tools::readBackPdf(m_dir / "cut.pdf", 3), Error);
}

} // namespace
} // namespace compactra::pdftool
