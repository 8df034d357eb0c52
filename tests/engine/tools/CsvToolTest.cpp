#include "common/Error.h"
#include "common/Files.h"
#include "tools/CsvTool.h"

#include "Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>

#include <unistd.h>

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

// Faces of round advances, so that sums of them are exact: ASCII letters by class,
// the Turkish letters as the shipped face draws them, near half an em; an em elsewhere.
std::shared_ptr<const CellFaces> testFaces()
{
    const auto face = [](float boldExtra) {
        std::vector<float> plane(TextAdvances::kPlaneSize, 1.0F);
        for (char32_t c = 0x20; c < 0x7F; ++c)
            plane[c] = 0.5F + boldExtra;
        for (const char32_t c : {U'i', U'l', U'I', U' ', U'.', U','})
            plane[c] = 0.25F + boldExtra;
        for (const char32_t c : {U'M', U'W', U'm', U'w'})
            plane[c] = 0.875F + boldExtra;
        for (const char32_t c : {U'Ö', U'ö', U'ç', U'Ç', U'ü', U'Ü', U'Ş', U'ş', U'ğ', U'Ğ'})
            plane[c] = 0.5F + boldExtra;
        return TextAdvances(std::move(plane), 1.5F);
    };
    return std::make_shared<const CellFaces>(CellFaces{.heading = face(0.125F), .body = face(0)});
}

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

// The table reads its text in pieces and finds rows again from marks every few rows:
// pieces of a byte or a few, and a mark at every row or every few, cut lines, CR LF
// pairs, characters and byte-order marks at every place, and must give the same
// table and output as one piece.
TEST(CsvTool, PiecesAndMarksOfAnySizeGiveTheSameTable)
{
    std::string ties; // more cells than a column keeps as width candidates, many of one width
    for (int row = 0; row < 40; ++row)
        ties += std::string(1 + row % 4, row % 3 ? 'i' : 'W') + "," + std::to_string(row % 7) + "\n";
    const std::string inputs[] = {
        ties,
        "\xEF\xBB\xBF id , name \r\n\r\n1, caf\xC3\xA9 \r\n2,\xE6\x97\xA5\xE6\x9C\xAC,,\r\n\n   \n,,,\r3,\xF0\x9F\x98\x80",
        "a\rb\r\rc\n\nd,e,f,g,h,i\n" + std::string(40, 'x') + ",y\r\n z \u3000\n",
        "\n\n\n,\n\n,,\n",
    };
    const auto faces = testFaces();
    for (const std::string& input : inputs) {
        const auto whole = CsvTable::fromText(input, {.faces = faces});
        for (const std::size_t pieceSize : {1, 2, 3, 5, 17}) {
            for (const std::size_t rowsPerMark : {1, 2, 3}) {
                const auto table = CsvTable::fromText(input, {.pieceSize = pieceSize, .rowsPerMark = rowsPerMark, .faces = faces});
                const std::string where = "piece " + std::to_string(pieceSize) + ", mark " + std::to_string(rowsPerMark);
                EXPECT_EQ(cellsOf(*table), cellsOf(*whole)) << where;
                EXPECT_EQ(compact(*table), compact(*whole)) << where;
                EXPECT_EQ(table->lastColumnInUse(), whole->lastColumnInUse()) << where;
                for (std::size_t column = 0; column < whole->columnCount(); ++column)
                    EXPECT_EQ(table->widest(column), whole->widest(column)) << where << ", column " << column;
            }
        }
    }
}

// Without a table, the text is compacted as it is read, with the last column in use
// learned from the first row that uses one; a later row that uses more starts the
// output again. Whatever the pieces, the bytes are those of the table's compaction.
TEST(CsvTool, CompactingWithoutATableGivesTheTablesBytes)
{
    const struct {
        const char* name;
        std::string input;
        int restarts;
    } cases[] = {
        {"widest row first", " id , name ,,\r\n1, a ,\r\n\r\n2,,\r\n,,,\r\n3", 0},
        {"a later row uses more columns", "a\nb,c\n ,\n d ,e, f ,,\ng", 1},
        {"the wider row only has empty cells past the first", "a,b\n,,,,\nc, ,  ,", 0},
        {"rows of empty cells before the first used one", ",,\n  \n,x\ny", 0},
        {"byte-order mark and lone CR", "\xEF\xBB\xBF a\r b ,\u3000c\u3000\rd", 1},
        {"only commas", ",,\n,", 0},
        {"only blank lines", "\n\r\n  \n", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        const std::string expected = compact(*CsvTable::fromText(c.input));
        const bool expectRows = CsvTable::fromText(c.input)->rowCount() > 0;
        for (const std::size_t pieceSize : {1, 2, 3, 7, 1 << 20}) {
            const TextSource source(c.input);
            std::string out;
            int restarts = 0;
            const bool rows = compactSource(
                source, [&](std::string_view text) { out.append(text); },
                [&] {
                    out.clear();
                    ++restarts;
                },
                ProgressSink::none(), pieceSize);
            const std::string where = std::string(c.name) + ", piece " + std::to_string(pieceSize);
            EXPECT_EQ(out, expected) << where;
            EXPECT_EQ(rows, expectRows) << where;
            EXPECT_EQ(restarts, c.restarts) << where;
        }
    }
}

// Invalid text deep in the file is found wherever the pieces fall, at the same offset.
TEST(CsvTool, InvalidTextIsFoundAtItsOffsetWhateverThePieces)
{
    const std::string input = "a,b\n" + std::string(30, 'c') + "\nd,\xC3\x28\ne";
    for (const std::size_t pieceSize : {1, 4, 1 << 20}) {
        try {
            CsvTable::fromText(input, {.pieceSize = pieceSize});
            FAIL() << pieceSize;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), "The file is not valid UTF-8 text (invalid byte sequence at offset 37)") << pieceSize;
        }
    }
}

TEST(CsvTool, ColumnCountIsTheWidestRow)
{
    const auto table = CsvTable::fromText("a\nb,c,d\ne,f");
    EXPECT_EQ(table->columnCount(), 3u);
}

// Each column's widest cell is found by the face's advances, whatever its script and
// length: fewer wide letters beat more narrow ones, the Turkish letters count as the
// face draws them (not as full ems), and the first row is measured in the bold face.
TEST(CsvTool, TheWidestCellIsMeasuredWithTheFacesAdvances)
{
    const auto faces = testFaces();
    const std::string turkish = "Ölçü Güçlü Şöför Ağaç";
    struct Case {
        const char* name;
        std::string text;
        ColumnWidths::Widest widest; // of column 0
    };
    const Case cases[] = {
        // MAXIMUM WAREHOUSE: three M and a W at 0.875, I and the space at 0.25, 11 others at 0.5.
        {"latin beside turkish", "Name\n" + [&] {
             std::string rows;
             for (int i = 0; i < 8; ++i)
                 rows += turkish + "\n";
             return rows;
         }() + "MAXIMUM WAREHOUSE\n",
         {.heading = 2.875F, .body = 9.5F}},
        {"wide letters beat longer narrow ones", "h\nWWW\niiiiiiiiii\n", {.heading = 0.625F, .body = 2.625F}},
        {"a wide text after narrow ones", "h\niiiiiiiiii\nWWW\n", {.heading = 0.625F, .body = 2.625F}},
        {"characters beyond the plane", "h\n\xF0\x9F\x98\x80\xF0\x9F\x98\x80\nabc\n", {.heading = 0.625F, .body = 3.0F}},
        {"a CJK character is an em", "h\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", {.heading = 0.625F, .body = 3.0F}},
        {"the heading in bold", "MMMM\nMMMM\n", {.heading = 4.0F, .body = 3.5F}},
        {"spaces around a cell are not drawn", "h\n   ab   \n", {.heading = 0.625F, .body = 1.0F}},
    };
    for (const Case& c : cases) {
        const auto table = CsvTable::fromText(c.text, {.faces = faces});
        EXPECT_EQ(table->widest(0), c.widest) << c.name << ": " << table->widest(0).heading << " " << table->widest(0).body;
    }
    // The Turkish row is narrower than the Latin one, and would be wider counted in ems.
    EXPECT_EQ(faces->body.width(turkish), 9.25F);
}

TEST(CsvTool, Latin1InputFails)
{
    EXPECT_THROW(CsvTable::fromText("name\ncaf\xE9"), Error);
}

// Tests with files of their own, in a scratch folder.
class CsvFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path write(const std::string& name, std::string_view text)
    {
        writeFileAtomically(m_dir / name, std::as_bytes(std::span(text)));
        return m_dir / name;
    }

    const fs::path m_dir = testing::scratchFolder("csv");
};

TEST_F(CsvFiles, CompressesIntoTheTemporaryFolderAndOffersNothingWithoutRows)
{
    const fs::path dir = m_dir;
    const tools::JobContext context{.temporaryFolder = dir, .nowMilliseconds = 1718000000000};
    const auto outcome = compressTable(*CsvTable::fromText(" a , ,\n\n b ,c,\n"), 20, context);
    EXPECT_EQ(outcome.resultFile, dir / "Compressed_1718000000000.csv");
    EXPECT_EQ(readWholeFileAsString(outcome.resultFile), "a,\nb,c");
    EXPECT_EQ(outcome.resultSize, 6);
    EXPECT_DOUBLE_EQ(outcome.savedPercent, 70);
    EXPECT_FALSE(outcome.keptOriginal);

    // Rows of empty cells give an empty file, which is still offered.
    EXPECT_EQ(compressTable(*CsvTable::fromText(",,\n,"), 4, context).resultSize, 0);
    EXPECT_TRUE(compressTable(*CsvTable::fromText(",,\n,"), 4, context).offersResult());

    const auto empty = compressTable(*CsvTable::fromText(" \n\n"), 3, context);
    EXPECT_FALSE(empty.offersResult());
    EXPECT_EQ(empty.resultSize, 0);
}

// A table is shown while its file is still read: rows come piece by piece and each
// one read can be shown at once.
TEST_F(CsvFiles, RowsCanBeShownWhileTheFileIsStillRead)
{
    std::string text;
    for (int row = 0; row < 100; ++row)
        text += "r" + std::to_string(row) + ", " + std::to_string(row * row) + "\n";
    const fs::path file = write("rows.csv", text);

    const auto table = CsvTable::open(file, {.pieceSize = 64, .rowsPerMark = 4});
    EXPECT_EQ(table->rowCount(), 0u);
    std::size_t shown = 0;
    while (table->readPiece()) {
        ASSERT_GE(table->rowCount(), shown);
        for (; shown < table->rowCount(); ++shown)
            EXPECT_EQ(table->cell(shown, 1), std::to_string(shown * shown)) << shown;
        EXPECT_FALSE(table->complete());
    }
    EXPECT_TRUE(table->complete());
    EXPECT_EQ(table->rowCount(), 100u);
    EXPECT_EQ(table->cell(99, 0), "r99");
}

// A file that another program shortens while its table is shown or read gives an
// error that says so, never a crash or a result of the part that was read.
TEST_F(CsvFiles, AFileShortenedWhileShownOrReadGivesAnError)
{
    std::string text;
    for (int row = 0; row < 1000; ++row)
        text += "row " + std::to_string(row) + ",value\n";
    const fs::path file = write("rows.csv", text);
    const auto shorten = [&] { ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(text.size() / 2)), 0); };

    const auto shown = CsvTable::read(file);
    EXPECT_EQ(shown->cell(0, 0), "row 0");
    shorten();
    EXPECT_EQ(shown->cell(1, 0), "row 1"); // read back before, still at hand
    try {
        (void)shown->cell(900, 0);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "The file changed while it was shown");
    }
    EXPECT_THROW(compact(*shown), Error);

    write("rows.csv", text);
    const auto reading = CsvTable::open(file, {.pieceSize = 1024});
    reading->readPiece();
    shorten();
    try {
        reading->readRest(ProgressSink::none());
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "The file changed while it was read (" + std::to_string(text.size()) + " bytes measured, "
                                                 + std::to_string(text.size() / 2) + " read)");
    }
}

// The interface thread asks only for cells at hand, which never reads the file: a
// row not brought into memory yet is missing until a worker brings it.
TEST_F(CsvFiles, CellsAtHandAreOnlyThoseBroughtIntoMemory)
{
    std::string text;
    for (int row = 0; row < 1000; ++row)
        text += "row " + std::to_string(row) + ",value\n";
    const fs::path file = write("rows.csv", text);
    const auto table = CsvTable::open(file, {.pieceSize = 4096, .rowsPerMark = 8});
    table->readRest(ProgressSink::none());

    EXPECT_EQ(table->cellAtHand(500, 0), std::nullopt);
    table->bringRow(500);
    // The rows of its mark come along, and no others.
    for (const std::size_t row : {496, 500, 503})
        EXPECT_EQ(table->cellAtHand(row, 0), "row " + std::to_string(row)) << row;
    EXPECT_EQ(table->cellAtHand(504, 0), std::nullopt);
    EXPECT_EQ(table->cellAtHand(495, 0), std::nullopt);
    EXPECT_EQ(table->cellAtHand(500, 5), std::string()); // padding

    // What was brought stays at hand without the file; what was not is never read.
    ASSERT_EQ(::truncate(file.c_str(), 10), 0);
    EXPECT_EQ(table->cellAtHand(501, 1), "value");
    EXPECT_EQ(table->cellAtHand(900, 0), std::nullopt);
    EXPECT_THROW(table->bringRow(900), Error);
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
        return *tool.deliver({}, outcome, folder, now);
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
