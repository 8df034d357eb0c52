#include "common/Error.h"
#include "common/Files.h"
#include "tools/CsvTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

namespace compactra::csv {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> cellsOf(const CsvTable& table)
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        auto& row = rows.emplace_back();
        for (std::size_t c = 0; c < table.columnCount(); ++c)
            row.emplace_back(table.cell(r, c));
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
    const char* name;
    std::string input;
    Rows table;
    std::string output;
};

TEST(CsvTool, ReadsAndCompacts)
{
    const CsvCase cases[] = {
        {"spaces around cells", "  a ,  b  , c  ", {{"a", "b", "c"}}, "a,b,c"},
        // The rows are cut to last column in use + 1 cells, so "c,," keeps one comma.
        {"trailing empty columns", "a,b,,\nc,,", {{"a", "b", "", ""}, {"c", "", "", ""}}, "a,b\nc,"},
        {"middle empty column", "a,,b", {{"a", "", "b"}}, "a,,b"},
        {"comma-only line shown, not written", "x\n,,,\ny", {{"x", "", "", ""}, {"", "", "", ""}, {"y", "", "", ""}},
         "x\ny"},
        {"blank lines and lines of spaces", "a\n\n   \n\t\nb", {{"a"}, {"b"}}, "a\nb"},
        {"CR LF and lone CR", "a,b\r\nc,d\re,f\r\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}, "a,b\nc,d\ne,f"},
        {"quoted comma is split and trimmed", "\"x, y\",z", {{"\"x", "y\"", "z"}}, "\"x,y\",z"},
        {"byte-order mark", "\xEF\xBB\xBFid,name", {{"id", "name"}}, "id,name"},
        {"only commas", ",,\n,", {{"", "", ""}, {"", "", ""}}, ""},
        {"only blank lines", "\n\r\n  \n", {}, ""},
        {"empty file", "", {}, ""},
        {"unicode whitespace trimmed", "\u00A0a\u3000,b\u2003", {{"a", "b"}}, "a,b"},
        {"short rows padded", "a,b,c\nd", {{"a", "b", "c"}, {"d", "", ""}}, "a,b,c\nd,,"},
    };
    for (const auto& c : cases) {
        const auto table = CsvTable::fromText(c.input);
        EXPECT_EQ(cellsOf(*table), c.table) << c.name;
        EXPECT_EQ(compact(*table), c.output) << c.name;
    }
}

TEST(CsvTool, ColumnCountIsTheWidestRow)
{
    const auto table = CsvTable::fromText("a\nb,c,d\ne,f");
    EXPECT_EQ(table->columnCount(), 3u);
    using Texts = std::vector<std::string_view>;
    EXPECT_EQ(table->widthCandidates(0), (Texts{"a", "b", "e"}));
    EXPECT_EQ(table->widthCandidates(2), Texts{"d"});
}

// A column's width candidates are chosen by how wide the cells draw, not by their
// length: a short run of wide letters stays among them behind many longer narrow texts.
TEST(CsvTool, WidthCandidatesFollowTheDrawnWidth)
{
    std::string text = "WWWWWWWWWWWW\n";
    for (int i = 0; i < 20; ++i)
        text += std::string(14 + i % 3, 'i') + "\n";
    text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\n"; // five CJK characters
    const auto table = CsvTable::fromText(text);
    const std::vector<std::string_view> candidates = table->widthCandidates(0);
    EXPECT_EQ(candidates.size(), WidthCandidateSet<std::string_view>::kKept);
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), "WWWWWWWWWWWW"), candidates.end());
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC"), candidates.end());
}

TEST(CsvTool, Latin1InputFails)
{
    EXPECT_THROW(CsvTable::fromText("name\ncaf\xE9"), Error);
}

TEST(CsvTool, ColumnLabels)
{
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"},
    };
    for (const auto& [index, label] : cases)
        EXPECT_EQ(columnLabel(index), label) << index;
}

TEST(CsvTool, CompressesTheTableInMemoryAndOffersNothingWithoutRows)
{
    const auto outcome = compressTable(*CsvTable::fromText(" a , ,\n\n b ,c,\n"), 20);
    ASSERT_TRUE(outcome.resultData);
    EXPECT_EQ(*outcome.resultData, "a,\nb,c");
    EXPECT_EQ(outcome.resultSize, 6);
    EXPECT_DOUBLE_EQ(outcome.savedPercent, 70);
    EXPECT_FALSE(outcome.keptOriginal);

    const auto empty = compressTable(*CsvTable::fromText(" \n\n"), 3);
    EXPECT_FALSE(empty.offersResult());
    EXPECT_EQ(empty.resultSize, 0);
}

TEST(CsvTool, SavesUnderATimeStampedName)
{
    const fs::path dir = fs::temp_directory_path() / "compactra-csv-save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const tools::ToolDescriptor& tool = *tools::findTool("csv");
    const auto saved = [&](std::string data, const fs::path& folder, std::int64_t now) {
        tools::ToolOutcome outcome;
        outcome.resultData = std::make_shared<const std::string>(std::move(data));
        return *tool.deliver({}, outcome, folder, now, Existing::Replace);
    };
    const fs::path first = saved("a,b", dir, 1718000000000);
    EXPECT_EQ(first, dir / "Compressed_1718000000000.csv");
    EXPECT_EQ(readWholeFileAsString(first), "a,b");
    EXPECT_EQ(readWholeFileAsString(saved("", dir, 1718000000001)), "");
    EXPECT_THROW(saved("x", dir / "missing", 1), Error);
    fs::remove_all(dir);
}

TEST(CsvTool, AFileThatIsNotTextFailsInTheReadingStep)
{
    const fs::path file = fs::temp_directory_path() / "compactra-csv-latin1.csv";
    writeFileAtomically(file, std::as_bytes(std::span("caf\xE9", 4)));
    try {
        compressCsv(file, {});
        FAIL();
    } catch (const tools::StepError& error) {
        EXPECT_EQ(error.prefix(), kProcessingFailed);
    }
    fs::remove(file);
}

} // namespace
} // namespace compactra::csv
