/*
 * Tests the command-line batch tool. Its table rules are checked directly: threads per job, jobs
 * to run, the progress line, kept names and parsing of SOURCE_DATE_EPOCH. The BatchTest fixture
 * either runs cli::run in-process, with captured streams and a fixed clock, or starts the real
 * program through startCli and waits for it with waitpid. Each fixture test gets a fresh scratch
 * folder with in, out and tmp, which is kept when the test fails. The larger tests cover a rerun
 * skipping finished outputs untouched, equal bytes and lines at any job count, two processes
 * sharing one output folder, and a rerun after SIGKILL finishing only what was missing.
 */
#include "Scratch.h"
#include "Pictures.h"
#include "Batch.h"
#include "CliApp.h"
#include "CliProcess.h"
#include "CliTools.h"
#include "common/Files.h"
#include "image/JpegEncoder.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

namespace compactra::cli {
namespace {

namespace fs = std::filesystem;

// Creating the parent folders first lets a test write a nested file with one call.
void writeText(const fs::path& path, std::string_view content)
{
    fs::create_directories(path.parent_path());
    writeFileAtomically(path, std::as_bytes(std::span(content.data(), content.size())));
}

// std::getline splits on '\n', so a trailing newline yields no empty last line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Every file under `folder`, by its path inside it, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder)
{
    // Keys are paths relative to folder, so outputs written to different folders by different runs
    // compare equal.
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = readWholeFileAsString(entry.path());
    return files;
}

// Cores are split between jobs and rounded down, never below 1: 3 jobs on 8 cores get 2 threads
// each, 4 jobs on 2 cores get 1, and 0 jobs get all 4 cores.
TEST(BatchRules, ThreadsPerJobShareTheCores)
{
    struct Case {
        unsigned jobs, cores, threads;
    } const cases[] = {
        {1, 2, 2}, {2, 2, 1}, {4, 2, 1}, {3, 8, 2}, {2, 8, 4}, {0, 4, 4}, {1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadsPerJob(c.jobs, c.cores), c.threads) << c.jobs << " jobs on " << c.cores << " cores";
}

// Asking for 0 jobs means one per core. A known number of inputs caps the count (5 inputs on 2
// cores gives 2, 1 input gives 1), an unknown number does not, and the result is at least 1 even
// with 0 inputs or 0 cores.
TEST(BatchRules, NoMoreJobsThanInputsNamed)
{
    struct Case {
        unsigned asked, cores;
        std::optional<std::size_t> inputs;
        unsigned jobs;
    } const cases[] = {
        {0, 2, 1, 1}, {0, 2, 2, 2}, {0, 2, 5, 2}, {0, 2, std::nullopt, 2}, {3, 2, 1, 1},
        {3, 2, 7, 3}, {3, 2, std::nullopt, 3}, {0, 8, 0, 1}, {0, 0, std::nullopt, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jobsToRun(c.asked, c.cores, c.inputs), c.jobs) << c.asked << " asked on " << c.cores << " cores";
}

// The rate is bytes in over seconds and the time left scales the elapsed time by the files left.
// For example, 50 of 200 files in 5 s gives 150 left at 10 files/s, or 15 s. With 1 of 100 files
// in 2.5 s, 99 left take 247.5 s, shown as 4 min 8 s. At zero seconds neither the rate nor the
// time is shown, and once every file is done the time left is dropped.
TEST(BatchRules, ProgressLineSaysFilesBytesRateAndTimeLeft)
{
    struct Case {
        std::size_t done, total;
        std::int64_t in, out;
        double seconds;
        const char* line;
    } const cases[] = {
        {0, 200, 0, 0, 0, "0/200 files, 0 B in, 0 B out"},
        {50, 200, 10 << 20, 4 << 20, 5, "50/200 files, 10.00 MB in, 4.00 MB out, 2.00 MB/s, 15 s left"},
        {1, 100, 1024, 512, 2.5, "1/100 files, 1.00 KB in, 512.00 B out, 409.00 B/s, 4 min 8 s left"},
        {10, 7210, 1 << 20, 1 << 20, 5, "10/7210 files, 1.00 MB in, 1.00 MB out, 204.80 KB/s, 1 h 0 min left"},
        {200, 200, 3 << 20, 1 << 20, 3, "200/200 files, 3.00 MB in, 1.00 MB out, 1.00 MB/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressLine(c.done, c.total, c.in, c.out, c.seconds), c.line);
}

// A tool that writes its input's own format keeps the name, whatever the case of the extension.
// The image tool appends .jpg to a non-JPEG name, and the folder tool turns a folder, without its
// trailing slash, into name.zip.
TEST(BatchRules, KeptNamesKeepTheInputsNameAndAddTheOutputsType)
{
    struct Case {
        const char* tool;
        const char* input;
        const char* kept;
    } const cases[] = {
        {"image", "holiday/IMG_0042.JPG", "IMG_0042.JPG"},
        {"image", "a.jpeg", "a.jpeg"},
        {"image", "logo.png", "logo.png.jpg"},
        {"image", "scan.webp", "scan.webp.jpg"},
        {"pdf", "Report.PDF", "Report.PDF"},
        {"docx", "letter.docx", "letter.docx"},
        {"pptx", "old.ppt", "old.ppt"},
        {"zip", "bundle.zip", "bundle.zip"},
        {"folder", "Photos/", "Photos.zip"},
        {"text", "notes.txt", "notes.txt"},
        {"csv", "t.csv", "t.csv"},
        {"excel", "book.xlsx", "book.xlsx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools::findTool(c.tool)->keptName(c.input), c.kept) << c.tool << " " << c.input;
}

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("batch");
        fs::remove_all(m_dir);
        for (const char* sub : {"in", "out", "tmp"})
            fs::create_directories(m_dir / sub);
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }

    // Clearing both streams first leaves each call's own output only. The fixed clock keeps every
    // entry time the same from run to run.
    int run(std::vector<std::string> arguments, bool terminal = false)
    {
        m_out.str({});
        m_err.str({});
        const Environment environment{
            .temporaryFolder = m_dir / "tmp",
            .clock = [] { return std::int64_t{1718000000000}; },
            .stderrIsTerminal = terminal,
        };
        return cli::run(arguments, m_out, m_err, environment);
    }

    // Runs the real program to its end; its standard output.
    std::string runProgram(const std::vector<std::string>& arguments, const std::string& name, int expectedStatus = 0)
    {
        // Standard output and standard error go to name.out and name.err in the scratch folder.
        // The error file is printed if the exit status differs from the one expected.
        const pid_t child = startCli(arguments, m_dir, (m_dir / "tmp").string(), m_dir / (name + ".out"), m_dir / (name + ".err"));
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus)
            << name << ": " << readWholeFileAsString(m_dir / (name + ".err"));
        return readWholeFileAsString(m_dir / (name + ".out"));
    }

    fs::path m_dir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

// since.txt's own time is used as the run's start, and before.txt is set 1 ms earlier. This tests
// the boundary: a file exactly as old as the start counts as written this run.
TEST_F(BatchTest, OutputStateTellsAFinishedOutputFromOneOfThisRun)
{
    writeText(m_dir / "out" / "before.txt", "x");
    writeText(m_dir / "out" / "since.txt", "x");
    fs::create_directory(m_dir / "out" / "folder.txt");
    const auto start = fs::last_write_time(m_dir / "out" / "since.txt");
    fs::last_write_time(m_dir / "out" / "before.txt", start - std::chrono::milliseconds(1));

    struct Case {
        const char* name;
        OutputState state;
    } const cases[] = {
        {"missing.txt", OutputState::Free},
        {"before.txt", OutputState::DoneBefore},
        {"since.txt", OutputState::WrittenThisRun}, // as old as the start: counted as this run's
        {"folder.txt", OutputState::NotAFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outputState(m_dir / "out" / c.name, start), c.state) << c.name;
}

// The text tool takes .txt, .TXT and .text. The walk follows a link that stays inside the tree but
// skips photo.jpg, the link pointing out of the tree and the link to a folder. Subfolder is the
// walked folder's name joined with the folders below it; a file named directly has an empty
// subfolder.
TEST_F(BatchTest, TheWalkTakesWhatTheToolTakesAndNoLinkOutOfTheTree)
{
    const fs::path root = m_dir / "in" / "holiday";
    writeText(root / "a.txt", "a");
    writeText(root / "day2" / "b.TXT", "b");
    writeText(root / "day2" / "deeper" / "c.text", "c");
    writeText(root / "photo.jpg", "not taken by the text tool");
    writeText(m_dir / "outside.txt", "outside");
    fs::create_symlink(m_dir / "outside.txt", root / "out-link.txt");
    fs::create_symlink(root / "a.txt", root / "day2" / "in-link.txt");
    fs::create_directory_symlink(m_dir, root / "day2" / "loop"); // never walked into
    writeText(m_dir / "in" / "single.txt", "s");

    const std::vector<std::string> arguments{(m_dir / "in" / "single.txt").string(), root.string() + "/"};
    InputWalk walk(*tools::findTool("text"), arguments, true);
    std::set<std::pair<std::string, std::string>> found;
    while (std::optional<BatchInput> input = walk.next()) {
        EXPECT_EQ(input->failure, "");
        found.emplace(input->path.lexically_relative(m_dir).string(), input->subfolder.string());
    }
    const std::set<std::pair<std::string, std::string>> expected{
        {"in/single.txt", ""},
        {"in/holiday/a.txt", "holiday"},
        {"in/holiday/day2/b.TXT", "holiday/day2"},
        {"in/holiday/day2/deeper/c.text", "holiday/day2/deeper"},
        {"in/holiday/day2/in-link.txt", "holiday/day2"},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(walk.skipped(), 3u); // photo.jpg, the link out, the link to a folder

    // Without -r a folder stays one input, which the file tool refuses.
    InputWalk plain(*tools::findTool("text"), {root.string()}, false);
    EXPECT_EQ(plain.next()->path, root);
    EXPECT_FALSE(plain.next());
}

// The work for early items sleeps longest: item 0 sleeps 8 ms and item 39 sleeps 0.2 ms, so later
// items finish first. Even so, consume must see 0 to 39 in order. mostWaiting counts items given
// out but not yet consumed, and it must reach exactly the window of 6, no more.
TEST_F(BatchTest, ResultsComeInInputOrderWithinTheWindow)
{
    constexpr std::size_t kItems = 40;
    constexpr std::size_t kWindow = 6;
    std::size_t given = 0;
    std::size_t consumed = 0;
    std::size_t mostWaiting = 0;
    std::vector<int> order;
    runInInputOrder<int, int>(
        3, kWindow,
        [&]() -> std::optional<int> {
            if (given == kItems)
                return std::nullopt;
            mostWaiting = std::max(mostWaiting, ++given - consumed);
            return static_cast<int>(given - 1);
        },
        [](const int& item) {
            // Early items take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((kItems - item) * 200));
            return item * 10;
        },
        [&](int& item, int& result) {
            EXPECT_EQ(result, item * 10);
            order.push_back(item);
            ++consumed;
        });
    std::vector<int> expected(kItems);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(mostWaiting, kWindow);

    // A failing item fails in its turn: what came before it was consumed.
    std::vector<int> before;
    // Item 5 throws. Items 0 to 4 were consumed before it, the Error comes out of runInInputOrder,
    // and nothing after item 5 is consumed even if it finished.
    int next = 0;
    EXPECT_THROW((runInInputOrder<int, int>(
                     2, 4, [&]() -> std::optional<int> { return next < 10 ? std::optional(next++) : std::nullopt; },
                     [](const int& item) {
                         if (item == 5)
                             throw Error(ErrorKind::Io, "five");
                         return item;
                     },
                     [&](int& item, int&) { before.push_back(item); })),
                 Error);
    EXPECT_EQ(before, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(BatchTest, KeptNamesMirrorTheWalkedFolderAndARunAgainSkipsWhatIsDone)
{
    const fs::path root = m_dir / "in" / "notes";
    // The text tool turns double spaces into one, turns runs of blank lines into a single empty
    // line, and drops the final newline, so "a  b\n\n\nc\n" becomes "a b\n\nc". skip.csv is not
    // taken.
    writeText(root / "a.txt", "a  b\n\n\nc\n");
    writeText(root / "sub" / "b.txt", "one\n\n\n\ntwo  three\n");
    writeText(root / "skip.csv", "x");
    const std::string out = (m_dir / "out").string();
    const std::vector<std::string> arguments{"text", "-r", "--keep-names", "-j", "2", "-o", out, root.string()};

    ASSERT_EQ(run(arguments), 0) << m_err.str();
    EXPECT_EQ(filesUnder(m_dir / "out"),
              (std::map<std::string, std::string>{{"notes/a.txt", "a b\n\nc"}, {"notes/sub/b.txt", "one\n\ntwo three"}}));

    // Run again: nothing is redone and nothing is touched.
    struct stat before {};
    // The same inode and the same nanosecond modification time after the second run show that the
    // file was neither rewritten nor replaced.
    ASSERT_EQ(::stat((m_dir / "out" / "notes" / "a.txt").c_str(), &before), 0);
    ASSERT_EQ(run(arguments), 0) << m_err.str();
    std::vector<std::string> lines = linesOf(m_out.str());
    // The lines follow the order in which the folder lists its files, which is not fixed, so they
    // are sorted before comparing.
    std::sort(lines.begin(), lines.end()); // in the order the folder lists them
    EXPECT_EQ(lines, (std::vector<std::string>{root.string() + "/a.txt\tskipped\t" + out + "/notes/a.txt",
                                                 root.string() + "/sub/b.txt\tskipped\t" + out + "/notes/sub/b.txt"}));
    struct stat after {};
    ASSERT_EQ(::stat((m_dir / "out" / "notes" / "a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // --overwrite does them again.
    writeText(root / "a.txt", "changed\n");
    // --overwrite does all inputs again; the changed a.txt shows that the output was written anew.
    std::vector<std::string> again = arguments;
    again.insert(again.begin() + 1, "--overwrite");
    ASSERT_EQ(run(again), 0) << m_err.str();
    EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "notes" / "a.txt"), "changed");
    EXPECT_EQ(run({"text", "--overwrite", "-o", out, root.string() + "/a.txt"}), 2);
}

// Two inputs of one kept name: the first in input order writes it, at any number
// of jobs, and the second fails instead of replacing it; a folder in the way is
// never replaced.
TEST_F(BatchTest, NoTwoInputsOntoOneKeptName)
{
    writeText(m_dir / "in" / "x" / "same.txt", "first\n");
    writeText(m_dir / "in" / "y" / "same.txt", "second\n");
    writeText(m_dir / "in" / "blocked.txt", "b\n");
    fs::create_directory(m_dir / "out" / "blocked.txt");
    const std::string out = (m_dir / "out").string();
    // The same result is required with 1 and with 3 jobs. same.txt is removed before each round so
    // the second round starts clear. An input that fails makes the exit status 1.
    for (const char* jobs : {"1", "3"}) {
        fs::remove(m_dir / "out" / "same.txt");
        EXPECT_EQ(run({"text", "--keep-names", "--json", "-j", jobs, "-o", out, (m_dir / "in" / "x" / "same.txt").string(),
                       (m_dir / "in" / "y" / "same.txt").string(), (m_dir / "in" / "blocked.txt").string()}),
                  1);
        EXPECT_EQ(readWholeFileAsString(m_dir / "out" / "same.txt"), "first") << jobs;
        const std::vector<std::string> lines = linesOf(m_out.str());
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[0].find("\"outcome\":\"compressed\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"outcome\":\"failed\",\"message\":\"" + out + "/same.txt was already written by another input of this batch\""),
                  std::string::npos)
            << lines[1];
        EXPECT_NE(lines[2].find("\"message\":\"" + out + "/blocked.txt exists and is not a file\""), std::string::npos) << lines[2];
    }
}

// Parallel jobs give the bytes and the lines of one job at a time.
TEST(BatchRules, SourceDateEpochIsWholeSecondsOnly)
{
    // Seconds are turned into milliseconds in an int64: 9223372036854775 s still fits, but one
    // more second would overflow and is refused. Only plain digits are accepted, so an empty
    // string, a sign, an exponent, a leading space or a fraction all give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0", 0},
        {"1500000000", 1500000000000},
        {"9223372036854775", 9223372036854775000},
        {"9223372036854776", std::nullopt}, // its milliseconds would not fit
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"15e8", std::nullopt},
        {" 1", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseSourceDateEpoch(text), expected) << '"' << text << '"';
}

// Entries the program makes carry the run's time: a fixed clock makes the bytes
// repeatable, and a clock that cannot be read is refused before anything runs.
TEST_F(BatchTest, SourceDateEpochFixesTheTimeEntriesCarry)
{
    const fs::path deck = m_dir / "in" / "deck.pptx";
    fs::create_directories(deck.parent_path());
    // The entry is stamped with the Unix time 1000000000, so the later check that it reads
    // 1500000000 shows the program restamps the entries it makes.
    zip::writeArchiveFile({zip::ZipEntry::made("ppt/media/image1.jpg",
                                               image::encodeJpeg(testing::gradientPicture(900, 600), {.quality = 98}),
                                               zip::DosDateTime::fromUnixTime(1000000000))},
                          deck);
    // Sets SOURCE_DATE_EPOCH for its scope, and the started program sees it in its environment.
    // The second EpochSet lasts to the end of the test.
    struct EpochSet {
        explicit EpochSet(const char* value) { ::setenv("SOURCE_DATE_EPOCH", value, 1); }
        ~EpochSet() { ::unsetenv("SOURCE_DATE_EPOCH"); }
    };
    fs::create_directory(m_dir / "out");
    {
        const EpochSet fixed("1500000000");
        runProgram({"pptx", "--keep-names", "-o", (m_dir / "out").string(), deck.string()}, "fixed");
    }
    const zip::ZipArchive result = zip::ZipReader::open(m_dir / "out" / "deck.pptx");
    ASSERT_EQ(result.entries().size(), 1u);
    EXPECT_TRUE(result.entries()[0].modified() == zip::DosDateTime::fromUnixTime(1500000000));

    const EpochSet malformed("soon");
    // A value that is not a number stops the run with status 2 and one message, before any input
    // is processed.
    runProgram({"pptx", "--keep-names", "--overwrite", "-o", (m_dir / "out").string(), deck.string()}, "malformed", 2);
    EXPECT_EQ(readWholeFileAsString(m_dir / "malformed.err"),
              "compactra-cli: SOURCE_DATE_EPOCH must be a whole number of seconds, not \"soon\"\n");
}

TEST_F(BatchTest, AnyNumberOfJobsGivesTheSameBytesAndLines)
{
    // There are six JPEGs of different widths, a noisy PNG, an unreadable .jpg in a subfolder, and
    // a missing path. That gives 9 JSON lines, the last of them the failure for the missing path,
    // and 8 outputs, one being noise.png.jpg.
    for (int i = 0; i < 6; ++i) {
        const auto picture = testing::gradientPicture(300 + 40 * i, 200);
        writeFileAtomically(m_dir / "in" / ("p" + std::to_string(i) + ".jpg"), image::encodeJpeg(picture, {.quality = 97}));
    }
    writeFileAtomically(m_dir / "in" / "noise.png", testing::noisePng(64, 64));
    writeText(m_dir / "in" / "sub" / "broken.jpg", "not a picture");

    std::map<std::string, std::string> first;
    std::string firstLines;
    for (const char* jobs : {"1", "2", "7"}) {
        const fs::path out = m_dir / ("out" + std::string(jobs));
        fs::create_directory(out);
        EXPECT_EQ(run({"image", "-r", "--keep-names", "--json", "-j", jobs, "-o", out.string(), (m_dir / "in").string(),
                       (m_dir / "missing.jpg").string()}),
                  1);
        std::vector<std::string> lines = linesOf(m_out.str());
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_NE(lines[8].find("\"outcome\":\"failed\""), std::string::npos) << lines[8];
        std::string joined;
        // The first occurrence of each run's own output folder is replaced by OUT so lines from
        // out1, out2 and out7 compare equal. A line without that path gets OUT put in front, which
        // is the same in every run.
        for (std::string line : lines)
            joined += line.replace(line.find(out.string()) == std::string::npos ? 0 : line.find(out.string()),
                                   line.find(out.string()) == std::string::npos ? 0 : out.string().size(), "OUT")
                + "\n";
        if (first.empty()) {
            first = filesUnder(out);
            firstLines = joined;
            EXPECT_EQ(first.size(), 8u); // the picture it cannot read is kept as it is
        } else {
            EXPECT_EQ(filesUnder(out), first) << jobs << " jobs";
            EXPECT_EQ(joined, firstLines) << jobs << " jobs";
        }
    }
}

TEST_F(BatchTest, ATerminalSeesProgressAndASummary)
{
    writeText(m_dir / "in" / "a.txt", "a  a\n");
    writeText(m_dir / "in" / "b.txt", "b\n");
    writeText(m_dir / "in" / "c.csv", "c");
    const std::string out = (m_dir / "out").string();
    // 7 B come in ("a  a\n" and "b\n") and 4 B go out ("a a" and "b"), so 3 B are saved, 42.86% of
    // 7. The progress line starts with a carriage return and ends with ESC [K, which clears the
    // rest of the line. c.csv is counted as a file not taken.
    EXPECT_EQ(run({"text", "-r", "--keep-names", "-o", out, (m_dir / "in").string()}, true), 0);
    const std::string err = m_err.str();
    EXPECT_EQ(err.rfind("\r0/2 files, 0 B in, 0 B out\x1b[K", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("\r\x1b[Kcompactra-cli: 2 files: 2 compressed, 0 unchanged, 0 done before, 0 failed; "
                              "1 other file not taken; 7.00 B in, 4.00 B out, 3.00 B saved (42.86%)\n"))
        << err;

    // Nothing of it without a terminal, or with --quiet.
    EXPECT_EQ(run({"text", "-r", "--keep-names", "--overwrite", "-o", out, (m_dir / "in").string()}), 0);
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(run({"text", "-r", "--keep-names", "--quiet", "-o", out, (m_dir / "in").string()}, true), 0);
    EXPECT_EQ(m_err.str(), "");
}

// The README's recipe for several machines, on one: each process takes half of
// the batch's folders, both write into one output folder, and their JSON lines
// together name every input once.
TEST_F(BatchTest, TwoProcessesOverTheHalvesOfOneBatchShareAnOutputFolder)
{
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // 40 files are spread over d0 to d3 by i % 4. Each process gets two of those folders as
        // relative paths.
        const std::string name = "d" + std::to_string(i % 4) + "/n" + std::to_string(i) + ".txt";
        writeText(m_dir / "in" / name, "line " + std::to_string(i) + "\n\n\n  end\n");
        expected[name] = "line " + std::to_string(i) + "\n\n end";
    }
    const std::vector<std::string> halves[2] = {{"in/d0", "in/d1"}, {"in/d2", "in/d3"}};
    pid_t children[2];
    for (int h = 0; h < 2; ++h) {
        std::vector<std::string> arguments{"text", "-r", "--keep-names", "--json", "-j", "2", "-o", "out"};
        arguments.insert(arguments.end(), halves[h].begin(), halves[h].end());
        children[h] = startCli(arguments, m_dir, (m_dir / "tmp").string(), m_dir / ("half" + std::to_string(h) + ".out"),
                               m_dir / ("half" + std::to_string(h) + ".err"));
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> inputs;
    for (int h = 0; h < 2; ++h) {
        for (const std::string& line : linesOf(readWholeFileAsString(m_dir / ("half" + std::to_string(h) + ".out")))) {
            EXPECT_NE(line.find("\"outcome\":\"compressed\""), std::string::npos) << line;
            // 12 is the length of "input":"in/, so from points at the name after in/. A set of 40
            // names proves that each input appears once across both outputs.
            const std::size_t from = line.find("\"input\":\"in/") + 12;
            inputs.insert(line.substr(from, line.find('"', from) - from));
        }
    }
    EXPECT_EQ(inputs.size(), 40u);
    EXPECT_EQ(filesUnder(m_dir / "out"), expected);
}

// A batch killed mid-way (SIGKILL, once some outputs stand) and run again with
// the same arguments: every output once and whole, and none of those finished
// before the kill written again.
TEST_F(BatchTest, AKilledBatchRunAgainFinishesWithoutRedoingWhatWasDone)
{
    // 200 inputs of about 20 to 27 KB each. The first run is killed with SIGKILL as soon as at
    // least 10 outputs exist, or after 60 seconds.
    constexpr int kInputs = 200;
    std::vector<std::string> arguments{"text", "--keep-names", "--json", "-j", "2", "-o", "out"};
    std::map<std::string, std::string> expected;
    for (int i = 0; i < kInputs; ++i) {
        const std::string name = "t" + std::to_string(1000 + i) + ".txt";
        arguments.push_back("in/" + name);
        const std::string body(20000 + 37 * i, static_cast<char>('a' + i % 26));
        std::ofstream(m_dir / "in" / name, std::ios::binary) << "text  " << i << "\n\n\n" << body;
        expected[name] = "text " + std::to_string(i) + "\n\n" + body;
    }

    const pid_t first = startCli(arguments, m_dir, (m_dir / "tmp").string(), m_dir / "first.out", m_dir / "first.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto outputs = [&] { return std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator()); };
    while (outputs() < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(first, SIGKILL);
    int status = 0;
    ::waitpid(first, &status, 0);
    // WIFSIGNALED shows the run was killed rather than finished. Had it finished, the test could
    // not check a rerun after a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended before the kill";

    // Only whole outputs stand, under their names, and nothing else.
    const std::map<std::string, std::string> done = filesUnder(m_dir / "out");
    ASSERT_GE(done.size(), 10u);
    ASSERT_LT(done.size(), static_cast<std::size_t>(kInputs));
    std::map<std::string, ino_t> inodes;
    for (const auto& [name, bytes] : done) {
        // Each output that survived the kill must equal its expected bytes in full, so no partly
        // written file stands under a final name.
        EXPECT_EQ(bytes, expected[name]) << name;
        struct stat info {};
        ::stat((m_dir / "out" / name).c_str(), &info);
        inodes[name] = info.st_ino;
    }

    const std::vector<std::string> lines = linesOf(runProgram(arguments, "second"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kInputs));
    std::size_t skipped = 0;
    for (const std::string& line : lines) {
        // 14 is the length of "output":"out/. An output present before the rerun must be reported
        // as skipped, and any other as compressed.
        const std::size_t from = line.find("\"output\":\"out/") + 14;
        const bool wasDone = done.contains(line.substr(from, line.find('"', from) - from));
        EXPECT_NE(line.find(wasDone ? "\"outcome\":\"skipped\"" : "\"outcome\":\"compressed\""), std::string::npos) << line;
        skipped += wasDone;
    }
    // The count of skipped lines equals the count of surviving outputs. The unchanged inodes below
    // show that none of them was rewritten.
    EXPECT_EQ(skipped, done.size());
    EXPECT_EQ(filesUnder(m_dir / "out"), expected);
    for (const auto& [name, inode] : inodes) {
        struct stat info {};
        ::stat((m_dir / "out" / name).c_str(), &info);
        EXPECT_EQ(info.st_ino, inode) << name << " was written again";
    }
    // The killed run's intermediate files went with the next run.
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

} // namespace
} // namespace compactra::cli
