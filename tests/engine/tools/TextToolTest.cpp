#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/Trimming.h"
#include "tools/TextTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <span>

namespace compactra::text {
namespace {

namespace fs = std::filesystem;

TEST(CompactText, Cases)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a  b\t\tc   ", "a b c"},
        {"\tindented\n    four", "\tindented\n four"},
        {"one\n\n\n\ntwo", "one\n\ntwo"},
        {"one\n   \n\t\n \ntwo", "one\n\ntwo"},             // whitespace-only lines are blank
        {"\n\nstart", "\nstart"},                           // blank lines at the start fold to one
        {"end\n\n\n  \n", "end"},                           // and at the end they go
        {"a\r\nb\rc\n", "a\nb\nc"},
        {"a \t b", "a b"},
        {"a \tb", "a b"},                                   // a mixed run of two is a run
        {"a\tb", "a\tb"},                                   // a single tab inside stays
        {"x\u00A0\nnext", "x\u00A0\nnext"},                 // no-break space at a line end stays
        {"x\n\u00A0\u00A0\ny", "x\n\ny"},                   // a line of no-break spaces is blank
        {"x\f\ny", "x\f\ny"},                               // other whitespace is left alone
        {"end\u00A0\u3000", "end"},                         // except at the very end
        {"", ""},
        {" \t\r\n \u00A0", ""},
        {"\r\r\r", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(compactTextContent(input), expected) << '"' << input << '"';
}

// The algorithm as written, with regular expressions, to check that the byte
// loops match exactly what the patterns match.
std::string compactWithRegex(std::string text)
{
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    text = std::regex_replace(text, std::regex("\r"), "\n");
    std::string out;
    bool blank = false;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        line = std::regex_replace(line, std::regex("[ \t]+$"), "", std::regex_constants::format_first_only);
        line = std::regex_replace(line, std::regex("[ \t]{2,}"), " ");
        if (!trimWhitespace(line).empty()) {
            out += line + "\n";
            blank = false;
        } else if (!blank) {
            out += "\n";
            blank = true;
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    while (const std::size_t n = trailingWhitespaceLength(out))
        out.resize(out.size() - n);
    return out;
}

TEST(CompactText, MatchesTheRegularExpressionsOnEveryShortText)
{
    const std::string_view alphabet[] = {" ", "\t", "a", "\r", "\n", "\u00A0"};
    std::vector<std::string> texts{""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& text : texts) {
            for (std::string_view symbol : alphabet)
                longer.push_back(text + std::string(symbol));
        }
        for (const std::string& text : longer)
            ASSERT_EQ(compactTextContent(text), compactWithRegex(text)) << '"' << text << '"';
        texts = std::move(longer);
    }
}

TEST(CompactText, MatchesTheRegularExpressionsOnLongRandomLines)
{
    // Long lines go through the eight-bytes-at-a-time path; runs may straddle its words.
    const std::string_view alphabet[] = {" ", " ", "\t", "a", "b", "\n", "\r\n", "\u00A0", "\u3000"};
    std::mt19937 random(1234);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const std::size_t length = random() % 120;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(compactTextContent(text), compactWithRegex(text)) << '"' << text << '"';
    }
}

// Fed in pieces cut anywhere between characters, the compactor makes the
// same bytes as when fed the whole text at once: short texts, and lines long enough to go out in
// parts before they end.
TEST(CompactText, StreamingMatchesWholeText)
{
    const std::string_view alphabet[] = {" ", " ", "\t", "a", "b", "\n", "\r\n", "\r", "\u00A0", "\u3000", "\U0001F600"};
    std::mt19937 random(99);
    const auto streamed = [&](std::string_view text, std::size_t maxPiece) {
        std::string out;
        TextCompactor compactor([&](std::string_view made) { out.append(made); });
        while (!text.empty()) {
            std::size_t size = std::min<std::size_t>(text.size(), 1 + random() % maxPiece);
            while (size < text.size() && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80)
                ++size; // pieces end between characters
            compactor.feed(text.substr(0, size));
            text.remove_prefix(size);
        }
        compactor.finish();
        return out;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const std::size_t length = random() % 60;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % std::size(alphabet)];
        ASSERT_EQ(streamed(text, 7), compactTextContent(text)) << '"' << text << '"';
    }
    for (const std::string_view filler : {"word  \t ", "    ", "\u00A0 "}) {
        std::string text = "start\n";
        while (text.size() < (std::size_t{5} << 20)) {
            text += filler;
            if (random() % 100000 == 0)
                text += "\r\n";
        }
        text += "  end \n\n  \n";
        ASSERT_EQ(streamed(text, 300000), compactTextContent(text)) << filler;
    }
}

TEST(TextToolNames, OutputAndDownloadNames)
{
    EXPECT_EQ(compactedFileName("/d/notes.txt"), "notes_compressed.txt");
    EXPECT_EQ(compactedFileName("/d/notes.final.txt"), "notes.final_compressed.txt");
    EXPECT_EQ(compactedFileName("/d/README"), "README_compressed.txt");
    EXPECT_EQ(downloadFileName("/tmp/notes_compressed.txt"), "Zestpak_notes_compressed.txt");
}

class TextToolFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("text");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "tmp");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, std::string_view content)
    {
        writeFileAtomically(m_dir / name, std::as_bytes(std::span(content.data(), content.size())));
        return m_dir / name;
    }

    fs::path m_dir;
};

TEST_F(TextToolFiles, PreviewIsTheFirst500UnitsAndDropsTheByteOrderMark)
{
    EXPECT_EQ(readPreview(write("short.txt", "\xEF\xBB\xBFhello")), "hello");
    const std::string exact(500, 'x');
    EXPECT_EQ(readPreview(write("exact.txt", exact)), exact);
    const std::string long600(600, 'y');
    EXPECT_EQ(readPreview(write("long.txt", long600)), std::string(500, 'y') + "...");
    // An emoji across the limit is left out whole rather than cut in half.
    const std::string straddling = std::string(499, 'z') + "\xF0\x9F\x98\x80" + "tail";
    EXPECT_EQ(readPreview(write("pair.txt", straddling)), std::string(499, 'z') + "...");
    EXPECT_THROW(readPreview(write("latin1.txt", "caf\xE9")), Error);
}

TEST_F(TextToolFiles, CompactsIntoTheTemporaryFolderAndDownloads)
{
    const fs::path picked = write("notes.txt", "\xEF\xBB\xBF" "a  b\r\n\r\n\r\nc   \r\n");
    const tools::ToolOutcome result = compactFile(picked, {.temporaryFolder = m_dir / "tmp"});
    EXPECT_EQ(result.resultFile, m_dir / "tmp" / "notes_compressed.txt");
    EXPECT_EQ(readWholeFileAsString(result.resultFile), "a b\n\nc");
    EXPECT_EQ(result.resultSize, 6);
    EXPECT_EQ(result.originalSize, static_cast<std::int64_t>(fs::file_size(picked)));

    fs::create_directories(m_dir / "Downloads");
    const auto download = [&] { return *tools::findTool("text")->deliver(picked, result, m_dir / "Downloads", 0); };
    const fs::path copy = download();
    EXPECT_EQ(copy, m_dir / "Downloads" / "Zestpak_notes_compressed.txt");
    EXPECT_EQ(readWholeFileAsString(copy), "a b\n\nc");
    // A second download replaces the first copy.
    EXPECT_EQ(download(), copy);
}

TEST_F(TextToolFiles, WhitespaceOnlyFileCompactsToNothing)
{
    const tools::ToolOutcome result = compactFile(write("blank.txt", " \n\t\n"), {.temporaryFolder = m_dir / "tmp"});
    EXPECT_EQ(result.resultSize, 0);
    EXPECT_FALSE(result.offersResult()) << "an empty result offers no download";
}

// What was read must be what was measured: a file that changes underneath the read
// (here a kernel file, measured as empty and read with text) fails.
TEST_F(TextToolFiles, AFileThatChangesWhileItIsReadFails)
{
    try {
        compactFile("/proc/self/status", {.temporaryFolder = m_dir / "tmp"});
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("The file changed while it was read (0 bytes measured, ", 0), 0u) << error.what();
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(TextToolFiles, InvalidUtf8FailsWithTheDecoderDescription)
{
    try {
        compactFile(write("bad.txt", "ok\n\xFF"), {.temporaryFolder = m_dir / "tmp"});
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The file is not valid UTF-8 text (invalid byte sequence at offset 3)");
    }
    EXPECT_FALSE(fs::exists(m_dir / "tmp" / "bad_compressed.txt"));
}

} // namespace
} // namespace compactra::text
