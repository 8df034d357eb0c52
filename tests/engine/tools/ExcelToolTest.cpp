#include "Scratch.h"
#include "common/Error.h"
#include "common/Files.h"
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

std::vector<std::byte> bytesOf(std::string_view text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

constexpr std::string_view kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                   R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A workbook package written by hand, so that each case shows exactly the XML it probes.
struct Package {
    std::vector<std::string> sheets = {"<sheetData/>"}; // each sheet's XML inside <worksheet>
    std::string sharedStrings;                          // <si> elements; none: no part
    std::string numberFormats;                          // <numFmt> elements
    std::vector<int> styleFormats = {0};                // numFmtId of each cell style
    std::string workbookProperties;                     // <workbookPr .../>
    std::string firstSheetState;

    fs::path write(const fs::path& path) const
    {
        std::vector<zip::ZipEntry> entries;
        const auto add = [&](std::string name, const std::string& xml) {
            entries.push_back(zip::ZipEntry::made(std::move(name), bytesOf(xml), zip::DosDateTime{}));
        };
        std::string workbook = "<workbook " + std::string(kMain) + ">" + workbookProperties + "<sheets>";
        std::string relationships = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            workbook += R"(<sheet name="S)" + n + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + "\""
                + (i == 0 && !firstSheetState.empty() ? R"( state=")" + firstSheetState + "\"" : "") + "/>";
            relationships += R"(<Relationship Id="rId)" + n
                + R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" + n + R"(.xml"/>)";
            add("xl/worksheets/sheet" + n + ".xml", "<worksheet " + std::string(kMain) + ">" + sheets[i] + "</worksheet>");
        }
        relationships += R"(<Relationship Id="rS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
        if (!sharedStrings.empty()) {
            relationships += R"(<Relationship Id="rT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>)";
            add("xl/sharedStrings.xml", "<sst " + std::string(kMain) + ">" + sharedStrings + "</sst>");
        }
        std::string styles = "<styleSheet " + std::string(kMain) + "><numFmts>" + numberFormats + "</numFmts><cellXfs>";
        for (int id : styleFormats)
            styles += R"(<xf numFmtId=")" + std::to_string(id) + "\"/>";
        add("xl/styles.xml", styles + "</cellXfs></styleSheet>");
        add("xl/workbook.xml", workbook + "</sheets></workbook>");
        add("xl/_rels/workbook.xml.rels", relationships + "</Relationships>");
        zip::writeArchiveFile(entries, path);
        return path;
    }
};

class ExcelTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testing::scratchFolder("excel");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path path(const std::string& name) const { return m_dir / name; }

    Rows read(const Package& package)
    {
        return rowsOf(*WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none()));
    }
    static Rows rowsOf(const SheetTable& table)
    {
        Rows rows(table.rowCount());
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < table.columnCount(); ++c)
                rows[r].emplace_back(table.cell(r, c));
        return rows;
    }
    tools::JobContext context() const { return {.temporaryFolder = m_dir}; }

    fs::path m_dir;
};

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
    const Rows expected = {
        {"plain", "rich", "inline", "true", "false", "SUM(A2:A4)", "#DIV/0!", "text result"},
        {"42", "3.5", "2024-01-31T00:00:00.000Z", "12:00:00", "2024-01-31T18:00:00.000Z", "7", "A2*2", ""},
        {"1", "", "", "", "", "", "", ""},
    };
    EXPECT_EQ(read(package), expected);
}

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

TEST_F(ExcelTool, OnlyTheFirstSheetOfTheListIsReadEvenWhenHidden)
{
    Package package;
    package.firstSheetState = "hidden";
    package.sheets = {R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)",
                      R"(<sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData>)",
                      R"(<sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData>)"};
    EXPECT_EQ(read(package), (Rows{{"1"}}));
    const xlsx::Workbook workbook = xlsx::Workbook::open(path("in.xlsx"), ProgressSink::none());
    ASSERT_EQ(workbook.sheets().size(), 3u);
    EXPECT_TRUE(workbook.sheets()[0].hidden);
    EXPECT_EQ(workbook.sheets()[2].name, "S3");
}

TEST_F(ExcelTool, DatesOfA1904WorkbookCountFromItsOwnEpoch)
{
    Package package;
    package.workbookProperties = R"(<workbookPr date1904="1"/>)";
    package.styleFormats = {0, 14};
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1" s="1"><v>43830</v></c></row></sheetData>)";
    EXPECT_EQ(read(package), (Rows{{"2024-01-01T00:00:00.000Z"}}));
}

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
    legacy.resize(4096, '\0');
    writeFileAtomically(path("legacy.xlsx"), bytesOf(legacy));
    writeFileAtomically(path("text.xlsx"), bytesOf("name,size\nreport,12\n"));
    zip::writeArchiveFile({zip::ZipEntry::made("readme.txt", bytesOf("hello"), zip::DosDateTime{})}, path("plain.xlsx"));
    for (const char* name : {"legacy.xlsx", "text.xlsx", "plain.xlsx"})
        EXPECT_TRUE(contains(failure(path(name)), xlsx::kNotAWorkbook)) << name;

    Package bomb;
    bomb.sharedStrings = "<si><t>x</t></si>";
    bomb.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)";
    bomb.write(path("bomb.xlsx"));
    {
        // An entity declaration in a large part is refused before anything expands.
        std::vector<zip::ZipEntry> entries;
        const zip::ZipArchive archive = zip::ZipReader::open(path("bomb.xlsx"));
        for (const zip::ZipEntry& entry : archive.entries())
            entries.push_back(entry.name() == "xl/sharedStrings.xml"
                                  ? zip::ZipEntry::made(entry.name(), bytesOf(R"(<!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">]><sst )" + std::string(kMain) + "><si><t>&a;</t></si></sst>"), {})
                                  : entry.toBeRecompressed());
        zip::writeArchiveFile(entries, path("bomb2.xlsx"));
    }
    EXPECT_TRUE(contains(failure(path("bomb2.xlsx")), "document type")) << failure(path("bomb2.xlsx"));

    Package noSheets;
    noSheets.sheets.clear();
    EXPECT_TRUE(contains(failure(noSheets.write(path("none.xlsx"))), "no sheets"));

    Package broken;
    broken.sheets[0] = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row>)"; // not closed
    EXPECT_TRUE(contains(failure(broken.write(path("broken.xlsx"))), "not well-formed")) << failure(path("broken.xlsx"));

    Package missingText;
    missingText.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="s"><v>4</v></c></row></sheetData>)";
    EXPECT_TRUE(contains(failure(missingText.write(path("missing.xlsx"))), "shared text"));
}

// Our own workbook read back by our reader: the same texts, each text shared once.
TEST_F(ExcelTool, WrittenWorkbookReadsBackAsTheTable)
{
    Package package;
    package.sharedStrings = "<si><t>name</t></si><si><t>a &amp; b &lt;c&gt;</t></si>";
    package.sheets[0] = "<sheetData>"
                        R"(<row r="1"><c r="B1" t="s"><v>0</v></c><c r="C1" t="s"><v>0</v></c></row>)"
                        R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>42</v></c><c r="C2" t="inlineStr"><is><t>tab&#9;in</t></is></c></row>)"
                        "</sheetData>";
    const auto table = WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none());
    const tools::ToolOutcome outcome = compressTable(*table, 1000, context());
    ASSERT_TRUE(outcome.resultData);
    EXPECT_EQ(outcome.resultSize, static_cast<std::int64_t>(outcome.resultData->size()));
    EXPECT_TRUE(outcome.resultFile.empty()); // nothing written into the temporary folder
    writeFileAtomically(path("out.xlsx"), bytesOf(*outcome.resultData));

    const xlsx::Workbook written = xlsx::Workbook::open(path("out.xlsx"), ProgressSink::none());
    ASSERT_EQ(written.sheets().size(), 1u);
    EXPECT_EQ(written.sheets()[0].name, "Sheet1");
    EXPECT_EQ(rowsOf(*WorkbookTable::read(path("out.xlsx"), ProgressSink::none())), rowsOf(*table));

    const zip::ZipArchive archive = zip::ZipReader::open(path("out.xlsx"));
    const std::set<std::string> expectedParts = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                                 "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels",
                                                 "xl/drawings/drawing1.xml", "xl/theme/theme1.xml", "xl/styles.xml",
                                                 "xl/sharedStrings.xml"};
    std::set<std::string> parts;
    for (const zip::ZipEntry& entry : archive.entries()) {
        parts.insert(entry.name());
        EXPECT_EQ(entry.method(), 8) << entry.name();
    }
    EXPECT_EQ(parts, expectedParts);
    const auto shared = archive.find("xl/sharedStrings.xml")->uncompressedBytes();
    const std::string sst(reinterpret_cast<const char*>(shared.data()), shared.size());
    // "name", "", "a & b <c>", "42", "tab\tin": five distinct texts, the empty one included.
    EXPECT_NE(sst.find(R"(uniqueCount="5")"), std::string::npos) << sst;
}

TEST_F(ExcelTool, NoRowsOffersNothing)
{
    Package package;
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>  </t></is></c><c r="D1"/></row></sheetData>)";
    const auto table = WorkbookTable::read(package.write(path("in.xlsx")), ProgressSink::none());
    EXPECT_EQ(table->rowCount(), 0u);
    EXPECT_EQ(table->columnCount(), 0u);
    EXPECT_FALSE(compressTable(*table, 100, context()).offersResult());
}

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
    const std::vector<std::string_view> one = {""};
    for (std::size_t row = 0; row < xlsx::kMaxRows; ++row)
        writer.appendRow(one);
    EXPECT_THROW(writer.appendRow(one), Error);
}

TEST_F(ExcelTool, PickedFileReadAndCompressedAtOnceForTheCli)
{
    Package package;
    package.sheets[0] = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
    const fs::path picked = package.write(path("in.xlsx"));
    const tools::ToolOutcome outcome = compressWorkbook(picked, context());
    EXPECT_EQ(outcome.originalSize, static_cast<std::int64_t>(fs::file_size(picked)));
    EXPECT_TRUE(outcome.offersResult());
    EXPECT_EQ(downloadFileName(1718000000000), "Compressed_1718000000000.xlsx");

    writeFileAtomically(path("text.xlsx"), bytesOf("not a workbook"));
    try {
        compressWorkbook(path("text.xlsx"), context());
        FAIL() << "compressed";
    } catch (const tools::StepError& error) {
        EXPECT_EQ(error.prefix(), kProcessingFailed);
    }
}

} // namespace
} // namespace compactra::excel
