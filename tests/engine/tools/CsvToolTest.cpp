#include "common/Error.h"
#include "common/Files.h"
#include "tools/CsvTool.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(table->widestCell(0), "a");
    const auto wide = CsvTable::fromText("x,yy\nlonger,z");
    EXPECT_EQ(wide->widestCell(0), "longer");
    EXPECT_EQ(wide->widestCell(1), "yy");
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

TEST(CsvTool, SavesUnderATimeStampedName)
{
    const fs::path dir = fs::temp_directory_path() / "compactra-csv-save";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path first = save("a,b", dir, 1718000000000);
    EXPECT_EQ(first, dir / "Compressed_1718000000000.csv");
    EXPECT_EQ(readWholeFileAsString(first), "a,b");
    EXPECT_EQ(readWholeFileAsString(save("", dir, 1718000000001)), "");
    EXPECT_THROW(save("x", dir / "missing", 1), Error);
    fs::remove_all(dir);
}

} // namespace
} // namespace compactra::csv
