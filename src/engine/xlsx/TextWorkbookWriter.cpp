/*
 * Builds a one-sheet XLSX workbook in memory in which every cell is a shared-string reference.
 * text() stores each distinct text once and returns its index, and appendRow() writes rows
 * numbered from 1 straight into the sheet's XML, growing it through growWithin() with m_memory.
 * encode() is called once after the last row: it closes the sheet, builds the shared-string part,
 * drops the text table and zips both together with fixed package, workbook, relationship, theme,
 * style and drawing parts. The constructor's row and column counts give a lower bound on the
 * sheet's size, which is checked against the format's limits, 2 GiB and a third of the memory
 * budget, and then reserved.
 */
#include "xlsx/TextWorkbookWriter.h"

#include "common/Error.h"
#include "common/Utf8.h"
#include "xlsx/CellReference.h"
#include "zip/ZipArchive.h"
#include "zip/ZipWriter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>

namespace compactra::xlsx {

namespace {

// The sheet's XML is held whole for libdeflate; past this it would crowd out the rest.
constexpr std::size_t kMaxSheetBytes = std::size_t{2} << 30;

// kSheetStart and kSheetEnd frame the rows that appendRow() writes, and their sizes are part of
// leastSheetBytes().
constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheetData>)";
// The drawing's rId1 names the relationship in kSheetRelationships, so the two ids must change
// together.
constexpr std::string_view kSheetEnd = R"(</sheetData><drawing r:id="rId1"/></worksheet>)";

// Each part that encode() adds is covered here: the .rels files by the rels default and the six
// XML parts by their overrides, so a part added there needs an entry here.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)"
    R"(<Override PartName="/xl/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The one sheet's r:id="rId1" refers to the first relationship in kWorkbookRelationships.
constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

constexpr std::string_view kWorkbookRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kSheetRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kDrawing =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>)";

// There is a single cell format, index 0, with number format 0; cells from appendRow() carry no s
// attribute and so use it.
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// The Office theme's colours and fonts, with the three fill, line and effect styles
// that a theme must list.
constexpr std::string_view kTheme =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements>)"
    R"(<a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
    R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2>)"
    R"(<a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1>)"
    R"(<a:accent2><a:srgbClr val="ED7D31"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3>)"
    R"(<a:accent4><a:srgbClr val="FFC000"/></a:accent4><a:accent5><a:srgbClr val="5B9BD5"/></a:accent5>)"
    R"(<a:accent6><a:srgbClr val="70AD47"/></a:accent6><a:hlink><a:srgbClr val="0563C1"/></a:hlink>)"
    R"(<a:folHlink><a:srgbClr val="954F72"/></a:folHlink></a:clrScheme>)"
    R"(<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
    R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
    R"(<a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
    R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>)"
    R"(<a:lnStyleLst><a:ln w="6350"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)"
    R"(<a:ln w="12700"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>)"
    R"(<a:ln w="19050"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>)"
    R"(<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>)"
    R"(<a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>)"
    R"(<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)"
    R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>)"
    R"(</a:themeElements></a:theme>)";

void append(std::vector<std::byte>& out, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

// Counts digits by division; 0 has one digit, as appendNumber() writes it.
std::size_t decimalDigits(std::uint64_t value)
{
    std::size_t digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

void appendNumber(std::vector<std::byte>& out, std::uint64_t value)
{
    // 24 bytes hold the 20 digits of the largest 64-bit value.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    append(out, {digits, static_cast<std::size_t>(result.ptr - digits)});
}

// Text as XML character data. Characters that XML 1.0 cannot hold (C0 controls but
// tab, line feed and carriage return) cannot come from a workbook or a CSV line and
// are written as Office's _xHHHH_ escapes rather than making the part unreadable.
void appendEscaped(std::vector<std::byte>& out, std::string_view text)
{
    // plain marks the start of the run not yet copied, so the runs between replacements are
    // appended whole rather than byte by byte.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string_view replacement;
        char escape[8];
        switch (c) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        // A carriage return is written as a character reference because an XML parser turns a
        // literal one into a line feed. For example, "a<b" gives "a&lt;b" and byte 0x01 gives
        // "_x0001_".
        case '\r': replacement = "&#13;"; break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n') {
                std::snprintf(escape, sizeof escape, "_x%04X_", c);
                replacement = escape;
            }
        }
        if (replacement.empty())
            continue;
        append(out, text.substr(plain, i - plain));
        append(out, replacement);
        plain = i + 1;
    }
    append(out, text.substr(plain));
}

// The bytes appendEscaped() writes for `text`.
std::size_t escapedSize(std::string_view text)
{
    // This must stay in step with appendEscaped(): each count is the replacement's length less the
    // one byte it replaces, such as 6 for the seven bytes of "_x0001_".
    std::size_t size = text.size();
    for (const char c : text) {
        switch (c) {
        case '&': size += 4; break;
        case '<':
        case '>': size += 3; break;
        case '\r': size += 4; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                size += 6;
        }
    }
    return size;
}

std::vector<std::byte> bytesOf(std::string_view text)
{
    std::vector<std::byte> out;
    append(out, text);
    return out;
}

} // namespace

// The digits of the row numbers 1 to `rows`, all together.
static std::uint64_t rowDigits(std::uint64_t rows)
{
    std::uint64_t total = 0;
    // Sums each band of row numbers with the same digit count: 123 rows give 9·1 + 90·2 + 24·3 =
    // 261.
    for (std::uint64_t from = 1, digits = 1; from <= rows; from *= 10, ++digits)
        total += (std::min(rows, from * 10 - 1) - from + 1) * digits;
    return total;
}

// The letters of the first `columns` column labels (A to Z, AA to ZZ, AAA on).
static std::uint64_t labelLetters(std::uint64_t columns)
{
    std::uint64_t total = 0;
    // Each band of 26, 676, 17576 and so on holds labels with one more letter: 30 columns give
    // 26·1 + 4·2 = 34.
    for (std::uint64_t from = 0, span = 26, letters = 1; from < columns; from += span, span *= 26, ++letters)
        total += (std::min(columns, from + span) - from) * letters;
    return total;
}

// Gives a lower bound on the sheet, counting every cell with a one-digit index; appendRow() adds
// the further digits. For example, 2 rows of 3 columns give 2·(16 + 26·3 + 3) + 2·4 = 202 bytes,
// plus the sheet's start and end.
std::uint64_t leastSheetBytes(std::uint64_t rows, std::uint64_t columns)
{
    // <row r="N"> and </row>; <c r="" t="s"><v>, one digit and </v></c>.
    constexpr std::uint64_t row = std::string_view(R"(<row r=""></row>)").size();
    constexpr std::uint64_t cell = std::string_view(R"(<c r="" t="s"><v>0</v></c>)").size();
    // The format's limits keep every factor small; beyond them the sum saturates.
    if (rows > kMaxRows || columns > kMaxColumns)
        return UINT64_MAX;
    return rows * (row + cell * columns + labelLetters(columns)) + rowDigits(rows) * (1 + columns) + kSheetStart.size()
        + kSheetEnd.size();
}

bool fitsInCell(std::string_view text)
{
    // UTF-8 never takes fewer bytes than UTF-16 units, so a text of at most kMaxCellCharacters
    // bytes fits without counting. A longer one fits only when utf16Prefix() at that limit keeps
    // all of it.
    return text.size() <= kMaxCellCharacters || utf16Prefix(text, kMaxCellCharacters).size() == text.size();
}

TextWorkbookWriter::TextWorkbookWriter(std::size_t rows, std::size_t columns, MemoryBudget* memory)
    : m_memory(memory)
    , m_compressionRoom(memory)
    , m_slots(1024, 0)
{
    // All checks run before anything is charged. The lower bound is then charged to
    // m_compressionRoom, charged with the 1024 slots to m_memory, and reserved in m_sheet.
    if (rows > kMaxRows)
        throw Error(ErrorKind::LimitExceeded, "A workbook holds at most 1,048,576 rows");
    if (columns > kMaxColumns)
        throw Error(ErrorKind::LimitExceeded, "A workbook holds at most 16,384 columns");
    const std::uint64_t least = leastSheetBytes(rows, columns);
    const std::string what = "The new workbook (" + std::to_string(rows) + " rows of " + std::to_string(columns) + " columns)";
    if (least > kMaxSheetBytes)
        throw Error(ErrorKind::LimitExceeded, what + " would be larger than 2 GiB");
    // A budget gets a check of its own: a lower bound above a third of its limit is refused before
    // any charge.
    if (memory && least > memory->limit() / 3)
        throw BudgetExceeded(what);
    m_compressionRoom.add(least, what);
    m_memory.add(least + m_slots.size() * sizeof(std::uint32_t), what);
    m_sheet.reserve(static_cast<std::size_t>(least));
    append(m_sheet, kSheetStart);
}

// Labels are built and cached in column order, so each is computed once across all rows.
const std::string& TextWorkbookWriter::columnLetters(std::size_t column)
{
    while (m_letters.size() <= column)
        m_letters.push_back(columnLabel(m_letters.size()));
    return m_letters[column];
}

// Returns the text's zero-based index in the shared-string table, with equal texts getting the
// same index. m_texts holds the distinct texts end to end and m_textEnds their end offsets.
// m_slots is an open-addressing table with linear probing whose entries hold index + 1, so 0 marks
// an empty slot.
std::uint32_t TextWorkbookWriter::text(std::string_view text)
{
    if (!fitsInCell(text))
        throw Error(ErrorKind::LimitExceeded, "A text is longer than the 32,767 characters that spreadsheet programs take in a cell");
    // Text i spans from the previous end offset, or 0 for the first text, to its own end.
    const auto textAt = [&](std::uint32_t index) {
        const std::uint64_t start = index == 0 ? 0 : m_textEnds[index - 1];
        return std::string_view(m_texts).substr(start, m_textEnds[index] - start);
    };
    // The mask works because the slot count stays a power of two: 1024 at first, then doubled.
    std::size_t mask = m_slots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(text) & mask;
    for (; m_slots[slot] != 0; slot = (slot + 1) & mask)
        if (textAt(m_slots[slot] - 1) == text)
            return m_slots[slot] - 1;

    const auto index = static_cast<std::uint32_t>(m_textEnds.size());
    growWithin(m_memory, m_texts, text.size(), "The new workbook's text table");
    growWithin(m_memory, m_textEnds, 1, "The new workbook's text table");
    m_texts.append(text);
    m_textEnds.push_back(m_texts.size());
    m_slots[slot] = index + 1;
    // With 1024 slots the 513th text starts the growth. The charge equals the old slot count's
    // bytes, which is what doubling adds.
    if (m_textEnds.size() * 2 > m_slots.size()) {
        // Grow at half full and place every text again.
        m_memory.add(m_slots.size() * sizeof(std::uint32_t), "The new workbook's text table");
        m_slots.assign(m_slots.size() * 2, 0);
        mask = m_slots.size() - 1;
        for (std::uint32_t i = 0; i < m_textEnds.size(); ++i) {
            std::size_t s = std::hash<std::string_view>{}(textAt(i)) & mask;
            while (m_slots[s] != 0)
                s = (s + 1) & mask;
            m_slots[s] = i + 1;
        }
    }
    return index;
}

void TextWorkbookWriter::appendRow(std::span<const std::string_view> texts)
{
    // Each text is looked up or added first, so a row's new texts enter the table in column order;
    // the indices are written afterwards.
    std::vector<std::uint32_t> indices;
    indices.reserve(texts.size());
    for (const std::string_view t : texts)
        indices.push_back(text(t));
    appendRow(indices);
}

void TextWorkbookWriter::appendRow(std::span<const std::uint32_t> texts)
{
    // This is checked before m_rows grows, so a refused row leaves the count unchanged.
    if (m_rows == kMaxRows)
        throw Error(ErrorKind::LimitExceeded, "A workbook holds at most 1,048,576 rows");
    if (texts.size() > kMaxColumns)
        throw Error(ErrorKind::LimitExceeded, "A workbook holds at most 16,384 columns");
    const std::size_t row = ++m_rows;
    // Made room for exactly, so that a sheet sized ahead never grows by a guess.
    std::size_t bytes = leastSheetBytes(row, texts.size()) - leastSheetBytes(row - 1, texts.size()) + 8;
    // Beyond the bound's one digit per index, each index adds its further digits. Row 3 with
    // indices 0 and 12 reserves 73 + 8 + 1 = 82 bytes and writes 74.
    for (const std::uint32_t text : texts)
        bytes += decimalDigits(text) - 1;
    growWithin(m_memory, m_sheet, bytes, "The new workbook's sheet");
    append(m_sheet, R"(<row r=")");
    appendNumber(m_sheet, row);
    append(m_sheet, R"(">)");
    for (std::size_t column = 0; column < texts.size(); ++column) {
        append(m_sheet, R"(<c r=")");
        append(m_sheet, columnLetters(column));
        // A cell reference is the column's letters followed by the row number, as in "B3".
        appendNumber(m_sheet, row);
        append(m_sheet, R"(" t="s"><v>)");
        appendNumber(m_sheet, texts[column]);
        append(m_sheet, "</v></c>");
    }
    append(m_sheet, "</row>");
    // The 2 GiB limit covers the sheet and the stored texts together.
    if (m_sheet.size() + m_texts.size() > kMaxSheetBytes)
        throw Error(ErrorKind::LimitExceeded, "The new workbook would be larger than 2 GiB");
}

// Call this once, after the last row: it closes the sheet and moves it and the text table out, so
// the writer is spent afterwards.
std::vector<std::byte> TextWorkbookWriter::encode(const zip::WriteOptions& options)
{
    append(m_sheet, kSheetEnd);

    std::vector<std::byte> shared = bytesOf(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                            "\n"
                                            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count=")");
    appendNumber(shared, m_textEnds.size());
    append(shared, R"(" uniqueCount=")");
    appendNumber(shared, m_textEnds.size());
    append(shared, R"(">)");
    std::uint64_t start = 0;
    for (const std::uint64_t end : m_textEnds) {
        const std::string_view text = std::string_view(m_texts).substr(start, end - start);
        // The 40 bytes cover the fixed markup around a text: the 28 bytes of <si><t
        // xml:space="preserve"> and the 9 of </t></si>.
        growWithin(m_memory, shared, escapedSize(text) + 40, "The new workbook's text table");
        // Only whitespace at either end needs to be marked to be kept.
        const bool edges = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) || std::isspace(static_cast<unsigned char>(text.back())));
        append(shared, edges ? R"(<si><t xml:space="preserve">)" : "<si><t>");
        appendEscaped(shared, text);
        append(shared, "</t></si>");
        start = end;
    }
    append(shared, "</sst>");
    // The text table is dropped once its XML is built, before the archive is written.
    m_texts = {};
    m_textEnds = {};
    m_slots = {};
    // The archive writer deflates each part into a buffer of the part's own size.
    m_compressionRoom.release();
    // The estimate charged in the constructor is replaced by the real size of the two large parts.
    m_compressionRoom.add(m_sheet.size() + shared.size(), "The new workbook");

    std::vector<zip::ZipEntry> entries;
    const auto add = [&](std::string name, std::vector<std::byte> data) {
        // Every part gets the same default-constructed DosDateTime.
        entries.push_back(zip::ZipEntry::made(std::move(name), std::move(data), zip::DosDateTime{}));
    };
    add("[Content_Types].xml", bytesOf(kContentTypes));
    add("_rels/.rels", bytesOf(kPackageRelationships));
    add("xl/workbook.xml", bytesOf(kWorkbook));
    add("xl/_rels/workbook.xml.rels", bytesOf(kWorkbookRelationships));
    // The sheet and the shared strings are moved in, while the fixed parts are copied from their
    // constants.
    add("xl/worksheets/sheet1.xml", std::move(m_sheet));
    add("xl/worksheets/_rels/sheet1.xml.rels", bytesOf(kSheetRelationships));
    add("xl/drawings/drawing1.xml", bytesOf(kDrawing));
    add("xl/theme/theme1.xml", bytesOf(kTheme));
    add("xl/styles.xml", bytesOf(kStyles));
    add("xl/sharedStrings.xml", std::move(shared));
    return zip::writeArchive(entries, options);
}

} // namespace compactra::xlsx
