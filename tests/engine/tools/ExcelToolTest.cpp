/*
 * Tests the workbook tool: it builds small xlsx packages by hand, zips them into a scratch folder,
 * reads them into a table of text cells, and compares the rows or compresses them into a new
 * text-only workbook. Package writes the workbook, relationship, style, shared-string and sheet
 * parts, so each case controls the exact XML it feeds the reader. The ExcelTool fixture gives each
 * test a fresh folder and flattens a table into padded rows of strings. The cases cover cell
 * kinds, row splitting and trimming, which sheet is read, 1904 dates, bad and encrypted files,
 * memory budgets, format limits and the writer's exact least sheet size.
 */
#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
#include "common/MemoryBudget.h"
#include "common/ProgressSink.h"
#include "tools/ExcelTool.h"
#include "xlsx/TextWorkbookWriter.h"
#include "xlsx/Workbook.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace compactra::excel {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Copies each char into one byte, changing no encoding, so that text can go to zip entries and
// file writes that take bytes.
std::vector<std::byte> bytesOf(std::string_view text)
{
    // Viewing chars as std::byte is an allowed aliasing, so the range copy needs no per-element
    // conversion.
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

// Both namespace declarations sit in each root tag, so the r:id attributes on sheet elements
// resolve to the relationships namespace.
constexpr std::string_view kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                   R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A workbook package written by hand, so that each case shows exactly the XML it probes.
struct Package {
    // Sheets are named S1, S2, … with relationship ids rId1, rId2, … in list order; an empty list
    // gives a workbook with no sheet elements and no sheet parts.
    std::vector<std::string> sheets = {"<sheetData/>"}; // each sheet's XML inside <worksheet>
    // When this is empty, neither the shared-strings part nor its relationship is written, so a
    // t="s" cell then points at nothing.
    std::string sharedStrings;                          // <si> elements; none: no part
    std::string numberFormats;                          // <numFmt> elements
    // Index i becomes cell style s="i", so s="1" picks the second entry; a style index past the
    // end has no entry here at all.
    std::vector<int> styleFormats = {0};                // numFmtId of each cell style
    std::string workbookProperties;                     // <workbookPr .../>
    // Applied only to the first sheet, and only when not empty, as its state attribute.
    std::string firstSheetState;

    // Builds every entry in memory and then writes the archive in one call; it returns the path so
    // that it can be passed straight to a reader.
    fs::path write(const fs::path& path) const
    {
        std::vector<zip::ZipEntry> entries;
        // Every entry gets a default DOS time, so the archive bytes depend only on the XML.
        const auto add = [&](std::string name, const std::string& xml) {
            entries.push_back(zip::ZipEntry::made(std::move(name), bytesOf(xml), zip::DosDateTime{}));
        };
        std::string workbook = "<workbook " + std::string(kMain) + ">" + workbookProperties + "<sheets>";
        std::string relationships = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            // Each sheet element carries name Sn, sheetId n and r:id rIdn; the state attribute is
            // added only for i == 0.
            workbook += R"(<sheet name="S)" + n + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + "\""
                + (i == 0 && !firstSheetState.empty() ? R"( state=")" + firstSheetState + "\"" : "") + "/>";
            // Sheet targets are relative to the workbook's folder, worksheets/sheetN.xml.
            relationships += R"(<Relationship Id="rId)" + n
                + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" + n + R"(.xml"/>)";
            add("xl/worksheets/sheet" + n + ".xml", "<worksheet " + std::string(kMain) + ">" + sheets[i] + "</worksheet>");
        }
        // The styles relationship is always written, even when only the default style exists.
        relationships += R"(<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
        if (!sharedStrings.empty()) {
            // This target is an absolute path, unlike the relative sheet targets, so the reader
            // has to resolve both forms for these tests to pass.
            relationships += R"(<Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>)";
            add("xl/sharedStrings.xml", "<sst " + std::string(kMain) + ">" + sharedStrings + "</sst>");
        }
        // numberFormats is pasted in verbatim, and one xf element follows for each entry of
        // styleFormats.
        std::string styles = "<styleSheet " + std::string(kMain) + "><numFmts>" + numberFormats + "</numFmts><cellXfs>";
        for (int id : styleFormats)
            styles += R"(<xf numFmtId=")" + std::to_string(id) + "\"/>";
        add("xl/styles.xml", styles + "</cellXfs></styleSheet>");
        add("xl/workbook.xml", workbook + "</sheets></workbook>");
        add("xl/_rels/workbook.xml.rels", relationships + "</Relationships>");
        // Overwrites any earlier file at path, which is why read() can use the same name for every
        // package.
        zip::writeArchiveFile(entries, path);
        return path;
    }
};

class ExcelTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each fixture takes its own scratch folder and empties it first, so that no file from an
        // earlier run can be read by mistake.
        m_dir = testing::scratchFolder("excel");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path path(const std::string& name) const { return m_dir / name; }

    // Every call writes to in.xlsx, replacing the previous package, and reads with no progress
    // reporting and the default budget.
    Rows read(const Package& package)
    {
        return rowsOf(*WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none()));
    }
    // Reads every row up to columnCount, so the expected rows in the tests list the padding cells
    // as empty strings.
    static Rows rowsOf(const SheetTable& table)
    {
        Rows rows(table.rowCount());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < table.columnCount(); ++c)
                rows[r].emplace_back(table.cell(r, c));
        return rows;
    }
    // Sets only the temporary folder; every other field of the job context keeps its default.
    tools::JobContext context() const { return {.temporaryFolder = m_dir}; }

    fs::path m_dir;
};

// Shared texts are looked up by index, and rich runs are joined ("ri" + "ch" gives "rich"). A
// formula cell shows its formula, not its cached value: F1 gives "SUM(A2:A4)" rather than 6, and
// G3, which only refers to shared formula 0, comes out empty instead of 2. Style 1 maps to
// built-in format 14 and style 3 to 22, both of which give ISO timestamps; 164 is the custom hh:mm
// format; F2's style 9 has no entry, so 7 stays plain.
TEST_F(ExcelTool, EachKindOfCellAsText)
{
    Package package;
    package.sharedStrings = "<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r></si>";
    package.numberFormats = R"(<numFmt numFmtId="164" formatCode="hh:mm"/>)";
    package.styleFormats = {0, 14, 164, 22};
    package.sheets[0] = "<sheetData><row r=\"1\">"
                        R"(<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                        R"(<c r="C1" t="inlineStr"><is><t>inline</t></is></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="b"><v>0</v></c>)"
                        R"(<c r="F1"><f>SUM(A2:A4)</f><v>6</v></c><c r="G1" t="e"><v>#DIV/0!</v></c><c r="H1" t="str"><v>text result</v></c>)"
                        "</row><row r=\"2\">"
                        R"(<c r="A2"><v>42</v></c><c r="B2"><v>3.5</v></c><c r="C2" s="1"><v>45322</v></c>)"
                        R"(<c r="D2" s="2"><v>0.5</v></c><c r="E2" s="3"><v>45322.75</v></c><c r="F2" s="9"><v>7</v></c>)"
                        R"(<c r="G2"><f t="shared" ref="G2:G3" si="0">A2*2</f><v>84</v></c>)"
                        "</row><row r=\"3\">"
                        R"(<c r="A3"><v>1</v></c><c r="G3"><f t="shared" si="0"/><v>2</v></c>)"
                        "</row></sheetData>";
    // For D2, the value 0.5 of a day under the hh:mm format becomes 12:00:00, and for E2 the .75
    // fraction becomes the 18:00 hour. Row 3 is padded to the eight columns of row 1.
    const Rows expected = {
        {"plain", "rich", "inline", "true", "false", "SUM(A2:A4)", "#DIV/0!", "text result"},
        {"42", "3.5", "2024-01-31T00:00:00.000Z", "12:00:00", "2024-01-31T18:00:00.000Z", "7", "A2*2", ""},
        {"1", "", "", "", "", "", "", ""},
    };
    EXPECT_EQ(read(package), expected);
}

// Rows 1 and 4 have no element and give no output row. A text with n line feeds fills n + 1 rows,
// and cells around it repeat only on the first of them. Surrounding spaces are trimmed away.
TEST_F(ExcelTool, RowsAreDroppedSplitTrimmedAndPadded)
{
    Package package;
    package.sharedStrings = "<si><t xml:space=\"preserve\">   </t></si><si><t>a\nb</t></si><si><t xml:space=\"preserve\">  word  </t></si>"
                            "<si><t>one\ntwo\n</t></si>";
    package.sheets[0] = "<sheetData>"
                        R"(<row r="2"><c r="C2" t="s"><v>0</v></c></row>)"                                 // spaces only: dropped
                        R"(<row r="3"><c r="C3" t="s"><v>1</v></c><c r="D3" t="inlineStr"><is><t>x</t></is></c></row>)" // two lines
                        R"(<row r="5"><c r="D5" t="s"><v>2</v></c><c r="F5"/></row>)"                      // an entry without value widens
                        R"(<row r="6"><c r="C6" t="s"><v>3</v></c></row>)"                                 // ends with a line feed
                        R"(<row r="7"><c r="C7"><f t="shared" si="1"/></c></row>)"                          // only an empty formula: dropped
                        "</sheetData>";
    // Columns A and B stay, empty: leading blank columns are not removed. There are six columns
    // because the valueless F5 counts. The last all-empty row is the line after the final line
    // feed of C6.
    const Rows expected = {
        {"", "", "a", "x", "", ""},
        {"", "", "b", "", "", ""},
        {"", "", "", "word", "", ""},
        {"", "", "one", "", "", ""},
        {"", "", "two", "", "", ""},
        {"", "", "", "", "", ""},
    };
    EXPECT_EQ(read(package), expected);
}

// The table comes from the first listed sheet even though it is hidden, while the workbook itself
// still lists all three sheets with their state and names.
TEST_F(ExcelTool, OnlyTheFirstSheetOfTheListIsReadEvenWhenHidden)
{
    Package package;
    package.firstSheetState = "hidden";
    package.sheets = {R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)",
                      R"(<sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData>)",
                      R"(<sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData>)"};
    EXPECT_EQ(read(package), (Rows{{"1"}}));
    // Opens the file that read() just wrote; it holds the three-sheet package.
    const xlsx::Workbook workbook = xlsx::Workbook::open(path("in.xlsx"), ProgressSink::none());
    ASSERT_EQ(workbook.sheets().size(), 3u);
    EXPECT_TRUE(workbook.sheets()[0].hidden);
    EXPECT_EQ(workbook.sheets()[2].name, "S3");
}

// With date1904 set, serial 43830 is counted from the 1904 epoch, so the result is moved by the
// gap between the two epochs compared with the default system.
TEST_F(ExcelTool, DatesOfA1904WorkbookCountFromItsOwnEpoch)
{
    Package package;
    package.workbookProperties = R"(<workbookPr date1904="1"/>)";
    package.styleFormats = {0, 14};
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1" s="1"><v>43830</v></c></row></sheetData>)";
    EXPECT_EQ(read(package), (Rows{{"2024-01-01T00:00:00.000Z"}}));
}

// Rows are placed by their r attribute, not by document order. The &#10; character reference is a
// line feed, so B1 fills two rows, while column A, used only by row 3, stays empty on both.
TEST_F(ExcelTool, RowsWrittenOutOfOrderComeInRowOrder)
{
    Package package;
    package.sheets[0] = "<sheetData>"
                        R"(<row r="3"><c r="A3"><v>3</v></c></row>)"
                        R"(<row r="1"><c r="B1" t="inlineStr"><is><t>1a&#10;1b</t></is></c></row>)"
                        "</sheetData>";
    EXPECT_EQ(read(package), (Rows{{"", "1a"}, {"", "1b"}, {"3", ""}}));
}

// A claimed dimension is never trusted: a sheet that says A1:XFD1048576 holding
// two cells costs what two cells cost.
TEST_F(ExcelTool, AClaimedDimensionCostsNothing)
{
    Package package;
    package.sheets[0] = R"(<dimension ref="A1:XFD1048576"/><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"
                        R"(<row r="1048576"><c r="C1048576"><v>2</v></c></row></sheetData>)";
    EXPECT_EQ(read(package), (Rows{{"1", "", ""}, {"", "", "2"}}));
}

TEST_F(ExcelTool, BadInputFailsWithADescription)
{
    // Returns the error message, or "opened" when reading succeeds, so each check can search the
    // text.
    const auto failure = [&](const fs::path& file) -> std::string {
        try {
            WorkbookTable::read(file, ProgressSink::none());
        } catch (const Error& error) {
            return error.what();
        }
        return "opened";
    };
    const auto contains = [](const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; };

    // A legacy workbook renamed .xlsx (an OLE2 compound file), plain text, and a ZIP without a workbook.
    std::string legacy = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The signature is padded with zero bytes to 4096, so that the file is more than a bare
    // header.
    legacy.resize(4096, '\0');
    writeFileAtomically(path("legacy.xlsx"), bytesOf(legacy));
    writeFileAtomically(path("text.xlsx"), bytesOf("name,size\nreport,12\n"));
    zip::writeArchiveFile({zip::ZipEntry::made("readme.txt", bytesOf("hello"), zip::DosDateTime{})}, path("plain.xlsx"));
    // All three must be reported with the same not-a-workbook message, whether or not the file is
    // a ZIP at all.
    for (const char* name : {"legacy.xlsx", "text.xlsx", "plain.xlsx"})
        EXPECT_TRUE(contains(failure(path(name)), xlsx::kNotAWorkbook)) << name;

    // A valid package is written first; its shared-strings part is then swapped below, and every
    // other entry is kept.
    Package bomb;
    bomb.sharedStrings = "<si><t>x</t></si>";
    bomb.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)";
    bomb.write(path("bomb.xlsx"));
    {
        // An entity declaration in a large part is refused before anything expands.
        std::vector<zip::ZipEntry> entries;
        // The other entries are copied from the archive as read and recompressed, so only the one
        // part differs.
        const zip::ZipArchive archive = zip::ZipReader::open(path("bomb.xlsx"));
        for (const zip::ZipEntry& entry : archive.entries())
            entries.push_back(entry.name() == "xl/sharedStrings.xml"
                                  ? zip::ZipEntry::made(entry.name(), bytesOf(R"(<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">]><sst )" + std::string(kMain) + "><si><t>&a;</t></si></sst>"), {})
                                  : entry.toBeRecompressed());
        zip::writeArchiveFile(entries, path("bomb2.xlsx"));
    }
    // The message is printed when the check fails, so a different refusal shows what was said.
    EXPECT_TRUE(contains(failure(path("bomb2.xlsx")), "document type")) << failure(path("bomb2.xlsx"));

    Package noSheets;
    // Clearing the list leaves a workbook with no sheet elements and no sheet parts.
    noSheets.sheets.clear();
    EXPECT_TRUE(contains(failure(noSheets.write(path("none.xlsx"))), "no sheets"));

    Package broken;
    // The sheet part never closes sheetData, so the XML parser fails and the message names the
    // part as not well-formed.
    broken.sheets[0] = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"; // not closed
    EXPECT_TRUE(contains(failure(broken.write(path("broken.xlsx"))), "not well-formed")) << failure(path("broken.xlsx"));

    Package missingText;
    // Index 4 points into a shared-string table that this package does not have, which is reported
    // as missing shared text.
    missingText.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="s"><v>4</v></c></row></sheetData>)";
    EXPECT_TRUE(contains(failure(missingText.write(path("missing.xlsx"))), "shared text"));
}

// Our own workbook read back by our reader: the same texts, each text shared once.
TEST_F(ExcelTool, WrittenWorkbookReadsBackAsTheTable)
{
    // Entity and character references are decoded when read, so the table holds "a & b <c>" and a
    // real tab. Row 1's A1 is empty padding, and "name" appears twice.
    Package package;
    package.sharedStrings = "<si><t>name</t></si><si><t>a &amp; b &lt;c&gt;</t></si>";
    package.sheets[0] = "<sheetData>"
                        R"(<row r="1"><c r="B1" t="s"><v>0</v></c><c r="C1" t="s"><v>0</v></c></row>)"
                        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>42</v></c><c r="C2" t="inlineStr"><is><t>tab&#9;in</t></is></c></row>)"
                        "</sheetData>";
    const auto table = WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none());
    // The written workbook comes back in memory as resultData, and its size must equal resultSize.
    const tools::ToolOutcome outcome = compressTable(*table, 1000, context());
    ASSERT_TRUE(outcome.resultData);
    EXPECT_EQ(outcome.resultSize, static_cast<std::int64_t>(outcome.resultData->size()));
    EXPECT_TRUE(outcome.resultFile.empty()); // nothing written into the temporary folder
    writeFileAtomically(path("out.xlsx"), bytesOf(*outcome.resultData));

    const xlsx::Workbook written = xlsx::Workbook::open(path("out.xlsx"), ProgressSink::none());
    ASSERT_EQ(written.sheets().size(), 1u);
    EXPECT_EQ(written.sheets()[0].name, "Sheet1");
    // Reading the new file must give back exactly the rows of the source table.
    EXPECT_EQ(rowsOf(*WorkbookTable::read(path("out.xlsx"), ProgressSink::none())), rowsOf(*table));

    const zip::ZipArchive archive = zip::ZipReader::open(path("out.xlsx"));
    // The written package must have exactly these ten parts, no more and no fewer.
    const std::set<std::string> expectedParts = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                                 "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
                                                 "xl/drawings/drawing1.xml", "xl/theme/theme1.xml", "xl/styles.xml",
                                                 "xl/sharedStrings.xml"};
    std::set<std::string> parts;
    for (const zip::ZipEntry& entry : archive.entries()) {
        parts.insert(entry.name());
        // Method 8 is deflate, so every part, small ones included, is stored compressed.
        EXPECT_EQ(entry.method(), 8) << entry.name();
    }
    EXPECT_EQ(parts, expectedParts);
    // The part is inflated and searched as text, so the check depends only on the uniqueCount
    // attribute.
    const auto shared = archive.find("xl/sharedStrings.xml")->uncompressedBytes();
    const std::string sst(reinterpret_cast<const char*>(shared.data()), shared.size());
    // "name", "", "a & b <c>", "42", "tab\tin": five distinct texts, the empty one included.
    EXPECT_NE(sst.find(R"(uniqueCount="5")"), std::string::npos) << sst;
}

// An entry with no value widens only a row that is kept: here the only text is spaces, so the row
// is dropped and D1 leaves no column behind.
TEST_F(ExcelTool, NoRowsOffersNothing)
{
    Package package;
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>  </t></is></c><c r="D1"/></row></sheetData>)";
    const auto table = WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none());
    EXPECT_EQ(table->rowCount(), 0u);
    EXPECT_EQ(table->columnCount(), 0u);
    EXPECT_FALSE(compressTable(*table, 100, context()).offersResult());
}

// A writer built without a shape still checks each row against the format limits as it is
// appended.
TEST_F(ExcelTool, WriterRefusesRowsAndColumnsPastTheFormat)
{
    xlsx::TextWorkbookWriter writer;
    const std::vector<std::string_view> wide(xlsx::kMaxColumns + 1, "x");
    try {
        writer.appendRow(wide);
        FAIL() << "a row of 16,385 columns was taken";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
    }
    // Fills every allowed row with a one-cell row, so the next append is the first past the limit.
    const std::vector<std::string_view> one = {""};
    for (std::size_t row = 0; row < xlsx::kMaxRows; ++row)
        writer.appendRow(one);
    EXPECT_THROW(writer.appendRow(one), Error);
}

// The writer knows the sheet's shape before it writes a row: a sheet whose least
// XML takes more than a third of the budget, or does not fit beside its compressed
// copy, is refused up front.
TEST_F(ExcelTool, WriterRefusesASheetLargerThanItsBudgetUpFront)
{
    const struct {
        std::size_t rows;
        std::size_t columns;
    } shapes[] = {{1, 1}, {3, 7}, {1048576, 1}, {2, 16384}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.columns));
        // The writer's own least-size formula, used here to work out the budget the constructor
        // must ask for.
        const std::uint64_t least = xlsx::leastSheetBytes(shape.rows, shape.columns);
        // The sheet's least XML twice (it and its compressed copy), and the text index's first 1,024 slots.
        const std::uint64_t held = 2 * least + 1024 * 4;
        // For small sheets the held bytes decide: at 1 x 1, least is under 4,096, so 2 × least +
        // 4,096 exceeds 3 × least. Past a least of 4,096 bytes, three times the sheet decides.
        const std::uint64_t needed = std::max(held, 3 * least);
        MemoryBudget enough(needed);
        EXPECT_NO_THROW(xlsx::TextWorkbookWriter(shape.rows, shape.columns, &enough));
        MemoryBudget short_(needed - 1);
        EXPECT_THROW(xlsx::TextWorkbookWriter(shape.rows, shape.columns, &short_), BudgetExceeded);
    }
    // Row numbers of 1 to 7 digits, column labels of 1 to 3 letters: 26 + 2 × 676 + 3 × 15,682.
    const std::uint64_t letters = 26 + 2 * 676 + 3 * 15682;
    // Row numbers up to 1,048,576: 9 of one digit, and so on, up to 48,577 of seven. Each row
    // number is counted 16,385 times, once in each of the 16,384 cell references and once more for
    // the row itself.
    const std::uint64_t digits = 9 + 2 * 90 + 3 * 900 + 4 * 9000 + 5 * 90000 + 6 * 900000 + 7 * 48577;
    // Per row, the formula adds 16 bytes, 26 bytes for each cell and the letters of every column
    // label, plus the fixed bytes of an empty sheet.
    EXPECT_EQ(xlsx::leastSheetBytes(1048576, 16384),
              std::uint64_t{1048576} * (16 + 26 * 16384 + letters) + digits * 16385 + xlsx::leastSheetBytes(0, 0));
}

// The least size is exact for a sheet whose every text has a one-digit index, with
// row numbers and column labels of one and two characters: a formula that underrates
// it would pass a budget that the sheet then overruns.
TEST_F(ExcelTool, LeastSheetBytesIsTheSizeOfTheShortestSheet)
{
    // Twelve rows of 30 columns keep row numbers at one or two digits and labels at one or two
    // letters (A to AD). One repeated text gets the one-digit index 0.
    xlsx::TextWorkbookWriter writer(12, 30);
    const std::vector<std::string_view> row(30, "same");
    for (int i = 0; i < 12; ++i)
        writer.appendRow(row);
    // Level 1 changes only compression; the check reads the uncompressed size of the sheet part.
    writeFileAtomically(path("least.xlsx"), writer.encode({.level = 1}));
    const zip::ZipArchive archive = zip::ZipReader::open(path("least.xlsx"));
    EXPECT_EQ(archive.find("xl/worksheets/sheet1.xml")->uncompressedSize(), xlsx::leastSheetBytes(12, 30));
}

// One cell in column XFD on 8,192 rows: a 4 GiB sheet of empty cells, refused
// before any of it is written, and naming the shape.
TEST_F(ExcelTool, AFarColumnOnManyRowsIsRefusedBeforeWriting)
{
    Package package;
    // At least 26 bytes per cell: 8,192 rows × 16,384 columns × 26 is about 3.49 billion bytes,
    // past the 2 GiB limit, so the size limit refuses the sheet before the budget is checked.
    std::string sheet = "<sheetData>";
    for (int row = 1; row <= 8192; ++row)
        sheet += R"(<row r=")" + std::to_string(row) + R"("><c r="XFD)" + std::to_string(row) + R"(" t="inlineStr"><is><t>x</t></is></c></row>)";
    package.sheets[0] = sheet + "</sheetData>";
    try {
        compressWorkbook(package.write(path("far.xlsx")), context());
        FAIL() << "compressed";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
        EXPECT_STREQ(error.what(), "The new workbook (8192 rows of 16384 columns) would be larger than 2 GiB");
    }
    tools::JobContext small = context();
    // With a 64 MiB budget, 100 rows × 16,384 cells × 26 bytes is about 42.6 MB of least XML;
    // three times that is more than the budget, although it is under 2 GiB.
    small.memoryPerInput = 64 << 20;
    package.sheets[0] = sheet.substr(0, sheet.find(R"(<row r="101")")) + "</sheetData>";
    try {
        compressWorkbook(package.write(path("far100.xlsx")), small);
        FAIL() << "compressed";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "The new workbook (100 rows of 16384 columns) is too large to process");
    }
}

// Reading holds the shared texts, the row being read and the table; each fixture
// expands far beyond its file and fails naming what outgrew the budget, while a
// workbook of the same shape but ordinary size reads under it.
TEST_F(ExcelTool, ReadingStaysWithinTheBudget)
{
    // A 4 MiB budget: the 6 MiB text alone is past it, while each other fixture is small on disk
    // but expands when read.
    constexpr std::uint64_t kBudget = 4 << 20;
    const std::string big(6 << 20, 'a');
    std::string manyItems;
    // A million empty items give a small part, but each one still takes a slot in the
    // shared-string table.
    for (int i = 0; i < 1000000; ++i)
        manyItems += "<si/>";
    std::string manyCells = R"(<sheetData><row r="1">)";
    // The same cell reference is repeated 150,000 times in one row, so the row's cells grow
    // without any new column.
    for (int i = 0; i < 150000; ++i)
        manyCells += R"(<c r="A1"/>)";
    manyCells += "</row></sheetData>";
    // Each row's text is 100 copies of a letter that cycles with i, followed by i, so every text
    // is distinct: 50,000 rows of about 105 bytes make about 5.25 MB, past the budget.
    const auto manyTexts = [](int rows) {
        std::string sheet = "<sheetData>";
        for (int i = 1; i <= rows; ++i)
            sheet += R"(<row r=")" + std::to_string(i) + R"("><c r="A1" t="inlineStr"><is><t>)" + std::string(100, 'a' + i % 26) + std::to_string(i) + "</t></is></c></row>";
        return sheet + "</sheetData>";
    };
    const struct {
        const char* name;
        std::string shared;
        std::string sheet;
        const char* expected;
    } cases[] = {
        {"one long shared text", "<si><t>" + big + "</t></si>", "<sheetData/>", "The shared-string table is too large to process"},
        {"many empty shared texts", manyItems, "<sheetData/>", "The shared-string table is too large to process"},
        {"one long inline text", "", R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>)" + big + "</t></is></c></row></sheetData>",
         "A row of the workbook is too large to process"},
        {"one cell repeated in a row", "", manyCells, "A row of the workbook is too large to process"},
        {"many distinct texts", "", manyTexts(50000), "The workbook's table is too large to process"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package package;
        package.sharedStrings = c.shared;
        package.sheets[0] = c.sheet;
        try {
            WorkbookTable::read(package.write(path("big.xlsx")), ProgressSink::none(), kBudget);
            ADD_FAILURE() << "read";
        } catch (const BudgetExceeded& error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
    }
    Package ordinary;
    // The same shape with 2,500 rows, about 262 KB of text, must read within the same budget.
    ordinary.sheets[0] = manyTexts(2500);
    const auto table = WorkbookTable::read(ordinary.write(path("ordinary.xlsx")), ProgressSink::none(), kBudget);
    EXPECT_EQ(table->rowCount(), 2500u);
    // For row 2500, 2500 mod 26 is 4, so the letter is 'a' + 4, that is 'e', followed by "2500".
    EXPECT_EQ(table->cell(2499, 0), std::string(100, 'a' + 2500 % 26) + "2500");
    EXPECT_TRUE(compressTable(*table, 1, context()).offersResult());
}

// Spreadsheet programs refuse a cell of more than 32,767 UTF-16 units; such a text
// fails the compression naming its cell rather than making a workbook they reject.
TEST_F(ExcelTool, ATextLongerThanACellTakesFailsNamingTheCell)
{
    std::string smiles;
    // 16,383 emoji are 32,766 UTF-16 units, so one more 'a' reaches exactly 32,767 and one more
    // emoji reaches 32,768.
    for (int i = 0; i < 16383; ++i)
        smiles += "\xF0\x9F\x98\x80"; // two units each
    const struct {
        std::string text;
        bool fits;
    } cases[] = {
        {std::string(32767, 'a'), true},
        {std::string(32768, 'a'), false},
        {[] { std::string t; for (int i = 0; i < 32767; ++i) t += "\xC3\xA9"; return t; }(), true},
        {smiles + "a", true},
        {smiles + "\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(xlsx::fitsInCell(c.text), c.fits);
        Package package;
        package.sheets[0] = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="B2" t="inlineStr"><is><t>)" + c.text
            + "</t></is></c></row></sheetData>";
        const auto table = WorkbookTable::read(package.write(path("long.xlsx")), ProgressSink::none());
        if (c.fits) {
            EXPECT_TRUE(compressTable(*table, 1, context()).offersResult());
            continue;
        }
        try {
            compressTable(*table, 1, context());
            ADD_FAILURE() << "compressed";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::LimitExceeded);
            EXPECT_STREQ(error.what(), "Cell B2 of the new workbook would hold more than the 32,767 characters"
                                       " that spreadsheet programs take in a cell");
        }
    }
}

// A workbook saved with a password: a compound file holding the encrypted package,
// two directory sectors in, the way Excel writes it.
TEST_F(ExcelTool, APasswordProtectedWorkbookSaysSo)
{
    // Builds one 128-byte directory entry: the name as UTF-16 little-endian, its byte length with
    // terminator at offset 64 ("Root Entry" gives 22) and the type at 66.
    const auto entry = [](std::u16string_view name, std::uint8_t type) {
        std::string bytes(128, '\0');
        for (std::size_t i = 0; i < name.size(); ++i) {
            bytes[2 * i] = static_cast<char>(name[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(name[i] >> 8);
        }
        bytes[64] = static_cast<char>((name.size() + 1) * 2);
        bytes[66] = static_cast<char>(type);
        return bytes;
    };
    std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header.resize(512, '\0');
    header[0x1E] = 9; // 512-byte sectors
    // Six entries of 128 bytes make 768 bytes, and 256 zero bytes fill the directory to 1,024, two
    // whole sectors; the trailing bytes stand for stream contents.
    std::string file = header + std::string(512, '\xFF') // the allocation table
        + entry(u"Root Entry", 5) + entry(u"\x06DataSpaces", 1) + entry(u"Version", 2) + entry(u"DataSpaceMap", 2)
        + entry(u"EncryptionInfo", 2) + entry(u"EncryptedPackage", 2) + std::string(256, '\0') + std::string(4096, 'e');
    writeFileAtomically(path("locked.xlsx"), bytesOf(file));
    // Returns the message of a processing StepError; any other exception escapes and fails the
    // test.
    const auto failure = [&](const char* name) -> std::string {
        try {
            compressWorkbook(path(name), context());
        } catch (const tools::StepError& error) {
            EXPECT_EQ(error.prefix(), kProcessingFailed);
            return error.what();
        }
        return "compressed";
    };
    EXPECT_EQ(failure("locked.xlsx"), xlsx::kPasswordProtected);
    // The same compound file without the encrypted package is an old workbook.
    file.replace(file.find(entry(u"EncryptedPackage", 2)), 128, entry(u"Workbook", 2));
    writeFileAtomically(path("legacy.xlsx"), bytesOf(file));
    EXPECT_EQ(failure("legacy.xlsx"), xlsx::kNotAWorkbook);
}

TEST_F(ExcelTool, PickedFileReadAndCompressedAtOnceForTheCli)
{
    Package package;
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
    const fs::path picked = package.write(path("in.xlsx"));
    // The picked file is read and compressed in one call, and the outcome's original size is the
    // file's size on disk.
    const tools::ToolOutcome outcome = compressWorkbook(picked, context());
    EXPECT_EQ(outcome.originalSize, static_cast<std::int64_t>(fs::file_size(picked)));
    EXPECT_TRUE(outcome.offersResult());
    // The download name is the prefix, the millisecond time and the .xlsx extension.
    EXPECT_EQ(downloadFileName(1718000000000), "Compressed_1718000000000.xlsx");

    writeFileAtomically(path("text.xlsx"), bytesOf("not a workbook"));
    // A text file named .xlsx fails in the processing step, not as a plain read error.
    try {
        compressWorkbook(path("text.xlsx"), context());
        FAIL() << "compressed";
    } catch (const tools::StepError& error) {
        EXPECT_EQ(error.prefix(), kProcessingFailed);
    }
}

} // namespace
} // namespace compactra::excel
