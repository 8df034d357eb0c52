/*
 * These tests check renderInWorkers, which renders a PDF's pages in separate worker processes and
 * hands each page to a callback with counts of pages done and the total. Any failure ends the job
 * with an Error whose message names the page or the cause. Some tests render real documents
 * written by the test helpers. Others set the worker program to a shell script that plays the
 * worker's side of a line exchange: it announces "open N", reads a page request, and answers "fail
 * ...", "page ...", "none ..." or nothing. Each test works in its own scratch folder, which is
 * emptied before and after it.
 */
#include "Pdfs.h"
#include "Scratch.h"
#include "common/Error.h"
#include "common/ProgressSink.h"
#include "pdf/RenderWorkers.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fstream>
#include <sys/stat.h>

namespace compactra::pdf {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every page as the workers hand them on, by page number; each page arrives once.
std::vector<std::optional<RasterPage>> renderAll(const fs::path& document, const RenderWorkerOptions& options,
                                                 std::vector<std::size_t>* progress = nullptr)
{
    // Pages are indexed by page number and are sized only inside the callback, because the total
    // is first known there.
    std::vector<std::optional<RasterPage>> pages;
    std::vector<bool> arrived;
    renderInWorkers(document, 80, options, ProgressSink::none(),
                    [&](int page, std::optional<RasterPage> raster, std::size_t done, std::size_t total) {
                        // This resizes on every call; while the total stays the same, pages
                        // already stored are kept.
                        pages.resize(total);
                        arrived.resize(total);
                        // at() throws for a page number at or past the total, so a bad number
                        // fails the test instead of writing out of bounds.
                        EXPECT_FALSE(arrived.at(static_cast<std::size_t>(page))) << "page " << page << " twice";
                        arrived.at(static_cast<std::size_t>(page)) = true;
                        pages.at(static_cast<std::size_t>(page)) = std::move(raster);
                        // Done counts are recorded in delivery order, so a caller can check that
                        // they rise by one per page.
                        if (progress)
                            progress->push_back(done);
                    });
    return pages;
}

class RenderWorkersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Anything left by an earlier run is removed before the folder is recreated.
        m_dir = testing::scratchFolder("renderworkers");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A stand-in worker: a shell script that behaves as `body` says.
    fs::path fakeWorker(const std::string& body)
    {
        const fs::path script = m_dir / "worker.sh";
        // Every call writes to the same worker.sh, so a test can use only one script at a time;
        // mode 0700 makes it executable and the shebang runs it with /bin/sh.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0700);
        return script;
    }

    // This returns the Error's message, or "no failure" if the job ends normally; other exception
    // types escape and fail the test. /dev/null is enough where the script never reads the
    // document.
    std::string failureOf(const RenderWorkerOptions& options, const fs::path& document = "/dev/null")
    {
        try {
            renderInWorkers(document, 80, options, ProgressSink::none(), [](int, std::optional<RasterPage>, std::size_t, std::size_t) {});
        } catch (const Error& error) {
            return error.what();
        }
        return "no failure";
    }

    fs::path m_dir;
};

// Whatever the worker does wrong ends the job with a description naming the page.
TEST_F(RenderWorkersTest, AWorkerThatFailsEndsTheJobNamingThePage)
{
    const struct {
        const char* name;
        std::string script;
        const char* expected;
    } cases[] = {
        {"hangs on a page", "echo 'open 3'; read page; exec sleep 30", "page 1 took longer than 300 ms to render"},
        {"hangs while opening", "exec sleep 30", "opening the document took longer than 300 ms"},
        {"dies on a page", "echo 'open 3'; read page; kill -SEGV $$", "page 1: the PDF renderer crashed (signal 11)"},
        {"exits on a page", "echo 'open 3'; read page; exit 3", "page 1: the PDF renderer stopped (exit status 3)"},
        {"reports a failure", "echo 'open 3'; read page; echo 'fail the page is broken'", "page 1: the page is broken"},
        {"cannot open", "echo 'fail the PDF document is protected by a password'", "the PDF document is protected by a password"},
        {"answers nonsense", "echo 'open 3'; read page; echo 'page 2 1 1 3 1 1 0'; exec sleep 30", "answered something it should not"},
        {"finds no pages", "echo 'open 0'", "the document has no pages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One process makes page 1 the first and only page asked for, so the expected messages are
        // fixed. The 300 ms limits cut off scripts that sleep for 30 s.
        const RenderWorkerOptions options{.program = fakeWorker(c.script),
                                          .processes = 1,
                                          .pageLimit = std::chrono::milliseconds(300),
                                          .openLimit = std::chrono::milliseconds(300)};
        EXPECT_THAT(failureOf(options), HasSubstr(c.expected));
    }
}

// Opening has a limit of its own, shorter than a page's.
TEST_F(RenderWorkersTest, OpeningIsLimitedApartFromPages)
{
    // With a 30 s page limit, only the open limit can end this job within the test's time.
    RenderWorkerOptions options{.program = fakeWorker("exec sleep 30"), .processes = 1,
                                .pageLimit = std::chrono::seconds(30), .openLimit = std::chrono::milliseconds(300)};
    EXPECT_EQ(failureOf(options), "opening the document took longer than 300 ms");
    // The defaults must also keep opening's limit below a page's.
    EXPECT_LT(RenderWorkerOptions{}.openLimit, RenderWorkerOptions{}.pageLimit);
}

// A file shortened or rewritten while a worker renders from it is named as the
// cause, within about a second, instead of the page that hangs or fails on it.
TEST_F(RenderWorkersTest, AFileChangedMidJobIsSaidToHaveChanged)
{
    const fs::path document = m_dir / "doc.pdf";
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"shortened, then the page hangs", "echo 'open 3'; read page; : > \"$1\"; exec sleep 30"},
        {"grown, then the page fails", "echo 'open 3'; read page; echo more >> \"$1\"; echo 'fail the page is broken'"},
        {"grown, then the job would succeed", "echo 'open 1'; read page; echo more >> \"$1\"; echo 'none 0'; read page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is rewritten for each case, because the scripts shorten or grow the file
        // passed to them as "$1".
        std::ofstream(document) << "%PDF-1.4 a document of some length\n";
        // The 30 s page limit means a hang is reported as a change to the file, not as a timeout.
        const RenderWorkerOptions options{.program = fakeWorker(c.script), .processes = 1, .pageLimit = std::chrono::seconds(30)};
        EXPECT_EQ(failureOf(options, document), "the file changed while its pages were being rendered; pick it again once it is complete");
    }
}

// Each worker's address space is limited: a page whose content inflates beyond the
// limit fails naming the page, and an ordinary page renders under the same limit.
TEST_F(RenderWorkersTest, APageThatNeedsMoreMemoryThanAllowedIsNamed)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves so much address space that any such limit would fail every page.
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for an address-space limit";
#endif
#endif
    // The object references assume that writeRawPdf numbers the objects from 1 in list order, so
    // pages 3 and 4 use contents 5 and 6.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents ";
    const fs::path document = m_dir / "greedy.pdf";
    testing::writeRawPdf(document, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                    page + "5 0 R >>", page + "6 0 R >>", testing::inflatingContentStream(100),
                                    testing::inflatingContentStream(std::size_t{128} << 20)});
    // Page 2's stream is built with 128 << 20, twice the limit of 64 << 20, while page 1's 100
    // stays far below it.
    const RenderWorkerOptions limited{.processes = 1, .memoryLimit = std::uint64_t{64} << 20};
    EXPECT_EQ(failureOf(limited, document), "page 2: it needs more memory than the 64 MiB a page may use");

    testing::writeRawPdf(document, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page + "4 0 R >>",
                                    testing::inflatingContentStream(100)});
    // The same limit must still let an ordinary page through.
    const auto rendered = renderAll(document, limited);
    ASSERT_EQ(rendered.size(), 1u);
    ASSERT_TRUE(rendered[0]);
    EXPECT_EQ(rendered[0]->pixelWidth, 300);
}

TEST_F(RenderWorkersTest, AMissingWorkerProgramIsReported)
{
    // A program that does not exist must end in an Error, not a crash or a hang.
    EXPECT_THAT(failureOf({.program = m_dir / "absent"}), HasSubstr("could not be started"));
}

// Every page comes back once with the same bytes, however many workers rendered them.
TEST_F(RenderWorkersTest, EveryPageComesBackOnceAtAnyWorkerCount)
{
    std::vector<testing::TextPage> pages;
    for (int i = 0; i < 7; ++i)
        pages.push_back({.width = 200.0 + 10 * i, .height = 100, .text = "Page " + std::to_string(i + 1)});
    const fs::path document = m_dir / "seven.pdf";
    testing::writeTextPdf(document, pages);

    std::vector<std::optional<RasterPage>> first;
    // Seven processes give one per page; each run is compared with the first, which used one
    // process.
    for (unsigned processes : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(processes);
        std::vector<std::size_t> progress;
        std::vector<std::optional<RasterPage>> rendered = renderAll(document, {.processes = processes}, &progress);
        // The done counts rise by one per page whatever the number of workers, so done counts the
        // pages handed on so far.
        EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
        ASSERT_EQ(rendered.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            ASSERT_TRUE(rendered[i]);
            EXPECT_EQ(rendered[i]->source.width, 200.0 + 10 * i);
            EXPECT_EQ(rendered[i]->pixelWidth, scaledPixels(200.0 + 10 * i));
            // One component means the output JPEG is greyscale.
            EXPECT_EQ(rendered[i]->components, 1); // black text on white
            if (!first.empty()) {
                // The JPEG bytes must be identical, not merely similar, at every worker count.
                EXPECT_EQ(rendered[i]->jpeg, first[i]->jpeg);
            }
        }
        // Only the single-process run is kept as the reference for the runs after it.
        if (first.empty())
            first = std::move(rendered);
    }
}

} // namespace
} // namespace compactra::pdf
