/*
 * Opens an XLSX package and reads its workbook, then streams one worksheet at a time as rows of
 * text cells. The zip entries are indexed by a case-folded part name, the package relationships
 * lead to the workbook part, and the workbook's own relationships lead to its sheets, styles and
 * shared-string table. Small parts (relationships, workbook, styles) are parsed whole into pugixml
 * trees, while the shared-string table and each sheet are streamed through XmlHandler subclasses
 * as they inflate. open() keeps the shared texts as one string with an array of end offsets, and
 * readSheet() hands each row to the visitor when its element closes, so a sheet is never held
 * whole. Growth of the shared table and of a row's buffers is charged to a MemoryBudget.
 */
#include "xlsx/Workbook.h"

#include "common/AsciiCase.h"
#include "common/ByteSource.h"
#include "common/Error.h"
#include "common/ProgressSink.h"
#include "xlsx/CellReference.h"
#include "xlsx/XmlStream.h"
#include "zip/ZipArchive.h"
#include "zip/ZipReader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

namespace compactra::xlsx {

namespace fs = std::filesystem;

namespace {

// Part names compare without case (OPC says so) and with either slash.
std::string partKey(std::string_view name)
{
    // Both the map keys built in open() and every lookup go through this, so "/XL\Workbook.xml"
    // and "xl/workbook.xml" both become "xl/workbook.xml" and find the same entry; only one
    // leading slash is dropped.
    std::string key = asciiLower(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    if (!key.empty() && key.front() == '/')
        key.erase(0, 1);
    return key;
}

std::string_view localName(const pugi::xml_node& node)
{
    return xlsx::localName(node.name());
}

// Returns pugixml's null node when nothing matches, and a null node yields no children and empty
// attribute values, so callers chain child(...).children() or attribute lookups on a missing
// element without checking it first.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name)
{
    for (pugi::xml_node node : parent.children())
        if (localName(node) == name)
            return node;
    return {};
}

// Attribute by local name; `prefixed` asks for one in a namespace (r:id, not id).
pugi::xml_attribute attributeOf(const pugi::xml_node& node, std::string_view name, bool prefixed = false)
{
    // With `prefixed` set, only a name holding a colon is accepted, so a plain "id" attribute is
    // passed over while "r:id" is found; when nothing matches, the null attribute gives an empty
    // value.
    for (pugi::xml_attribute a : node.attributes()) {
        const std::string_view full = a.name();
        if (xlsx::localName(full) == name && (!prefixed || full.find(':') != std::string_view::npos))
            return a;
    }
    return {};
}

// The folder of a part name, with its trailing slash ("xl/" for "xl/workbook.xml").
std::string folderOf(std::string_view part)
{
    // No slash gives an empty folder, which is how relationships("") comes to look for the
    // package's own "_rels/.rels".
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship's target as a part name: absolute targets from the package root,
// others from the source part's folder, with "." and ".." resolved.
std::string resolveTarget(std::string_view sourceFolder, std::string_view target)
{
    // Example: folder "xl/" and target "../docProps/app.xml" are joined to
    // "xl/../docProps/app.xml", whose segments xl, .., docProps and app.xml resolve to
    // "docProps/app.xml".
    std::string joined = (!target.empty() && target.front() == '/') ? std::string(target.substr(1)) : std::string(sourceFolder) + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is <= so that the segment after the last slash is handled too; an empty string
    // still runs once with an empty segment and resolves to an empty name.
    while (start <= joined.size()) {
        // find() gives npos past the last slash, and clamping it to the size makes the final
        // segment end there and sets `start` past the end, which stops the loop.
        const std::size_t slash = std::min(joined.find('/', start), joined.size());
        const std::string segment = joined.substr(start, slash - start);
        // A ".." above the package root has nothing to pop and is dropped rather than refused;
        // empty segments from doubled slashes are skipped below.
        if (segment == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!segment.empty() && segment != ".") {
            parts.push_back(segment);
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& part : parts)
        resolved += (resolved.empty() ? "" : "/") + part;
    return resolved;
}

struct Relationship {
    std::string id;
    std::string type; // the last segment of the type URI: "worksheet", "styles", ...
    std::string part;
};

// The whole text must be decimal digits: an empty text, a sign, a space, trailing characters or a
// value past 64 bits all give nothing.
std::optional<std::uint64_t> parseUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes one to three bytes, which covers every value below 0x10000, the most that the four hex
// digits of an escape can hold.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Office writes characters that XML cannot hold (and a literal "_x" sequence) as
// _xHHHH_; the text from `from` on is decoded in place.
void decodeEscapes(std::string& text, std::size_t from)
{
    // Most texts hold no escape, and they are left untouched without building a copy.
    if (text.find("_x", from) == std::string::npos)
        return;
    std::string decoded;
    std::size_t i = from;
    while (i < text.size()) {
        // Only "_x", exactly four hex digits and "_" form an escape; any other "_x" is copied as
        // it stands. Example: in "a_x000D_b" the escape starts at 1, text[7] is '_', the code 0x0D
        // is appended as one byte and i moves to 8.
        if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_'
            && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 2), text.begin() + static_cast<std::ptrdiff_t>(i + 6), isHex)) {
            std::uint32_t code = 0;
            std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            appendUtf8(decoded, static_cast<char32_t>(code));
            i += 7;
        } else {
            decoded.push_back(text[i++]);
        }
    }
    // Only the text from `from` on is replaced, so the items decoded before it in the shared
    // buffer stay as they were.
    text.replace(from, std::string::npos, decoded);
}

// The shared-string table: each <si>'s text, its runs joined, phonetic runs left out.
class SharedStringsHandler final : public XmlHandler {
public:
    // The text, the ends and the hold belong to the Workbook being opened, so the table is built
    // straight into the members that readSheet() later reads.
    SharedStringsHandler(std::string& text, std::vector<std::uint64_t>& ends, MemoryBudget::Hold& memory)
        : m_text(text)
        , m_ends(ends)
        , m_memory(memory)
    {
    }

    void start(std::string_view name, const char**) override
    {
        // An item's text runs from where the buffer ended when <si> opened to its size when it
        // closes.
        if (name == "si") {
            m_inItem = true;
            m_itemStart = m_text.size();
        } else if (name == "rPh") {
            // A counter rather than a flag, so that the runs inside phonetic text are skipped
            // until the last <rPh> has closed.
            ++m_phonetic;
        } else if (name == "t" && m_inItem && m_phonetic == 0) {
            m_inText = true;
        }
    }
    void end(std::string_view name) override
    {
        if (name == "si") {
            // Escapes are decoded once the whole item is in, since an escape could be split
            // between two pieces of text.
            decodeEscapes(m_text, m_itemStart);
            growWithin(m_memory, m_ends, 1, kWhat);
            // Item i spans [ends[i-1], ends[i]), so an empty <si> adds an end equal to the one
            // before it, keeping every later index in place.
            m_ends.push_back(m_text.size());
            m_inItem = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "t") {
            m_inText = false;
        }
    }
    void text(std::string_view text) override
    {
        if (m_inText) {
            // Each piece is charged to the budget hold before the buffer grows by it.
            growWithin(m_memory, m_text, text.size(), kWhat);
            m_text.append(text);
        }
    }

private:
    static constexpr const char* kWhat = "The shared-string table";

    std::string& m_text;
    std::vector<std::uint64_t>& m_ends;
    MemoryBudget::Hold& m_memory;
    bool m_inItem = false;
    bool m_inText = false;
    int m_phonetic = 0;
    std::size_t m_itemStart = 0;
};

// Whether `path` is an Office file saved with a password: an OLE compound file
// (MS-CFB) whose directory names the streams "EncryptionInfo" and
// "EncryptedPackage" (MS-OFFCRYPTO). Directory entries are 128 bytes, aligned in
// sectors of 512 or 4096 bytes after the 512-byte header, so the file is read in
// steps of 128 bytes rather than by walking its sector chains.
bool isPasswordProtected(const fs::path& path)
{
    static constexpr unsigned char kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Offsets are within one 128-byte directory entry. Example: "EncryptionInfo" has 14 units, so
    // bytes 64 and 65 must read 30 little-endian, then each unit is matched low byte then high
    // byte, ending with two zero bytes.
    const auto named = [](const unsigned char* entry, std::u16string_view name) {
        // The name in UTF-16LE with its terminator, its byte length at 64, a stream (2) at 66.
        if (entry[64] + 256u * entry[65] != (name.size() + 1) * 2 || entry[66] != 2)
            return false;
        for (std::size_t i = 0; i <= name.size(); ++i) {
            const char16_t c = i < name.size() ? name[i] : u'\0';
            if (entry[2 * i] != (c & 0xFF) || entry[2 * i + 1] != (c >> 8))
                return false;
        }
        return true;
    };
    // A file that cannot be read is no protected workbook: the caller says what it is.
    try {
        const FileSource file(path);
        unsigned char block[512];
        std::uint64_t offset = 0;
        // Each call reads the next 512 bytes and moves the offset by what came back; a short read
        // means the end of the file and ends the scan.
        const auto readBlock = [&] {
            const std::size_t got = file.readAt(offset, std::span(reinterpret_cast<char*>(block), sizeof block));
            offset += got;
            return got == sizeof block;
        };
        // The first block is the header, which must start with the signature; the blocks after it
        // are searched for directory entries.
        if (!readBlock() || std::memcmp(block, kSignature, sizeof kSignature) != 0)
            return false;
        bool info = false;
        bool package = false;
        // Every 128-byte stride of every later block is tried as an entry, and the scan stops as
        // soon as both names have been seen.
        while (!(info && package) && readBlock()) {
            for (std::size_t at = 0; at < sizeof block; at += 128) {
                info = info || named(block + at, u"EncryptionInfo");
                package = package || named(block + at, u"EncryptedPackage");
            }
        }
        return info && package;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

// Held through a unique_ptr by the Workbook, so moving a Workbook leaves the archive where it is
// and the entry pointers in `byKey` keep pointing into it.
struct Workbook::Package {
    zip::ZipArchive archive;
    std::map<std::string, const zip::ZipEntry*> byKey;

    const zip::ZipEntry* find(std::string_view part) const
    {
        const auto found = byKey.find(partKey(part));
        return found == byKey.end() ? nullptr : found->second;
    }

    // Throws Unsupported for an encrypted entry; otherwise gives the entry's whole inflated data.
    std::span<const std::byte> bytes(const zip::ZipEntry& entry) const
    {
        if (entry.isEncrypted())
            throw Error(ErrorKind::Unsupported, entry.name() + " is encrypted");
        return entry.uncompressedBytes();
    }

    // A small part as a tree; nothing when the package has no such part.
    std::optional<pugi::xml_document> tree(std::string_view part) const
    {
        const zip::ZipEntry* entry = find(part);
        if (!entry)
            return std::nullopt;
        const std::span<const std::byte> data = bytes(*entry);
        // Built in place inside the optional, so the parsed tree is returned without a copy.
        std::optional<pugi::xml_document> document(std::in_place);
        // Without parse_doctype a document type is skipped, and pugixml expands no
        // entity beyond the predefined ones.
        const pugi::xml_parse_result parsed = document->load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_auto);
        // pugixml's load_buffer parses a copy of the data, so the entry's inflated bytes can be
        // let go at once, before the result is checked, and are let go on failure too.
        entry->releaseData();
        if (!parsed)
            throw Error(ErrorKind::Malformed, std::string(part) + " is not well-formed XML (" + parsed.description() + ")");
        return document;
    }

    // The relationships of `part`, from its .rels part beside it.
    std::vector<Relationship> relationships(std::string_view part) const
    {
        const std::string folder = folderOf(part);
        // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the package itself
        // ("") gives "_rels/.rels".
        const std::string rels = folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
        std::vector<Relationship> result;
        const std::optional<pugi::xml_document> document = tree(rels);
        if (!document)
            return result;
        for (pugi::xml_node node : document->document_element().children()) {
            // Relationships to external targets name no part of the package, and elements of other
            // names are passed over.
            if (localName(node) != "Relationship" || std::string_view(node.attribute("TargetMode").value()) == "External")
                continue;
            const std::string_view type = node.attribute("Type").value();
            // rfind() gives npos for a type without a slash, and npos + 1 wraps to 0, so the whole
            // type is kept; ".../relationships/worksheet" keeps "worksheet".
            result.push_back({node.attribute("Id").value(), std::string(type.substr(type.rfind('/') + 1)),
                              resolveTarget(folder, node.attribute("Target").value())});
        }
        return result;
    }

    // Streams `part` through `handler` as it is inflated, reporting to `progress`.
    void stream(const zip::ZipEntry& entry, XmlHandler& handler, ProgressSink& progress) const
    {
        if (entry.isEncrypted())
            throw Error(ErrorKind::Unsupported, entry.name() + " is encrypted");
        XmlStream xml(handler, entry.name());
        std::uint64_t done = 0;
        // The size the archive records can be wrong, so the total reported is raised to what has
        // been read so far and progress never goes past it.
        const auto total = static_cast<std::int64_t>(entry.uncompressedSize());
        entry.readUncompressed([&](std::span<const std::byte> piece) {
            // Checked before each piece, so a cancelled read stops in the middle of a part rather
            // than after it.
            progress.throwIfCancelled();
            xml.feed(piece, false);
            done += piece.size();
            progress.report(static_cast<std::int64_t>(done), std::max<std::int64_t>(total, static_cast<std::int64_t>(done)));
        });
        // The closing empty feed tells the parser the document is over.
        xml.feed({}, true);
        entry.releaseData();
    }
};

Workbook::Workbook(std::unique_ptr<Package> package)
    : m_package(std::move(package))
{
}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

Workbook Workbook::open(const fs::path& path, ProgressSink& progress, std::shared_ptr<MemoryBudget> memory)
{
    auto package = std::make_unique<Package>();
    // An Io error is passed on as it is; any other failure to read the file as a zip is turned
    // into one of two Unsupported errors, the one for a password-protected Office file if the
    // compound-file probe finds both encryption streams.
    try {
        package->archive = zip::ZipReader::open(path, memory);
    } catch (const Error& error) {
        if (error.kind() == ErrorKind::Io)
            throw;
        if (isPasswordProtected(path))
            throw Error(ErrorKind::Unsupported, std::string(kPasswordProtected));
        throw Error(ErrorKind::Unsupported, std::string(kNotAWorkbook));
    }
    // emplace keeps the first entry when two names fold to the same key.
    for (const zip::ZipEntry& entry : package->archive.entries())
        package->byKey.emplace(partKey(entry.name()), &entry);

    // The workbook is where the package's relationships say, or in its usual place.
    // A damaged package relationship part still leaves the usual place to look.
    std::string workbookPart = "xl/workbook.xml";
    std::vector<Relationship> packageRelationships;
    // Only Malformed is swallowed; other errors, such as an encrypted relationship part, still
    // stop the opening.
    try {
        packageRelationships = package->relationships("");
    } catch (const Error& error) {
        if (error.kind() != ErrorKind::Malformed)
            throw;
    }
    // A target that names no part of the package is ignored, and if several officeDocument
    // relationships exist, the last one that does is used.
    for (const Relationship& relationship : packageRelationships)
        if (relationship.type == "officeDocument" && package->find(relationship.part))
            workbookPart = relationship.part;
    const std::optional<pugi::xml_document> workbookXml = package->tree(workbookPart);
    // The root is checked by local name, so a package whose office document is not a workbook is
    // refused as not a workbook.
    if (!workbookXml || localName(workbookXml->document_element()) != "workbook")
        throw Error(ErrorKind::Unsupported, std::string(kNotAWorkbook));

    // From here the package is reached through the Workbook, whose pointers into its archive stay
    // valid when the Workbook is returned by move.
    Workbook workbook(std::move(package));
    workbook.m_memory = memory;
    workbook.m_sharedMemory = MemoryBudget::Hold(memory.get());
    const Package& parts = *workbook.m_package;
    const pugi::xml_node root = workbookXml->document_element();
    // A missing workbookPr or attribute gives an empty value and keeps the default date system;
    // both "1" and "true" turn on the 1904 system.
    const std::string_view date1904 = attributeOf(child(root, "workbookPr"), "date1904").value();
    if (date1904 == "1" || date1904 == "true")
        workbook.m_dateSystem = DateSystem::From1904;

    const std::vector<Relationship> relationships = parts.relationships(workbookPart);
    // With an empty id the first relationship of the type is taken; with an id both must match. An
    // empty string means no such relationship.
    const auto target = [&](std::string_view id, std::string_view type) -> std::string {
        for (const Relationship& relationship : relationships)
            if ((id.empty() || relationship.id == id) && relationship.type == type)
                return relationship.part;
        return {};
    };
    for (pugi::xml_node sheet : child(root, "sheets").children()) {
        if (localName(sheet) != "sheet")
            continue;
        // A sheet without r:id, or whose id names a relationship of another type, gets an empty
        // part, which readSheet() reports as missing from the file.
        const std::string_view id = attributeOf(sheet, "id", true).value();
        const std::string_view state = sheet.attribute("state").value();
        workbook.m_sheets.push_back({sheet.attribute("name").value(), id.empty() ? std::string() : target(id, "worksheet"),
                                     state == "hidden" || state == "veryHidden"});
    }

    // Which cell styles show dates or times: built-in format ids and custom codes.
    if (const std::string styles = target({}, "styles"); !styles.empty()) {
        if (const std::optional<pugi::xml_document> stylesXml = parts.tree(styles)) {
            const pugi::xml_node sheet = stylesXml->document_element();
            std::map<std::uint64_t, bool> customIsDate;
            // Formats whose numFmtId does not parse are left out, and a later code for the same id
            // replaces an earlier one.
            for (pugi::xml_node format : child(sheet, "numFmts").children())
                if (const auto id = parseUnsigned(format.attribute("numFmtId").value()))
                    customIsDate[*id] = isDateFormatCode(format.attribute("formatCode").value());
            // One flag is pushed per <xf>, in order, because a cell's "s" attribute is an index
            // into this list; an <xf> without a usable numFmtId still takes its place as not a
            // date.
            for (pugi::xml_node xf : child(sheet, "cellXfs").children()) {
                if (localName(xf) != "xf")
                    continue;
                const std::optional<std::uint64_t> id = parseUnsigned(xf.attribute("numFmtId").value());
                bool isDate = false;
                if (id) {
                    const auto custom = customIsDate.find(*id);
                    // A custom code for the id decides first; otherwise only ids below 1000 are
                    // asked of the built-in table. Example: id 14 with no <numFmt> of that id goes
                    // to isDateFormatId(14).
                    isDate = custom != customIsDate.end() ? custom->second : *id < 1000 && isDateFormatId(static_cast<int>(*id));
                }
                workbook.m_dateStyles.push_back(isDate);
            }
        }
    }

    // Without a shared-string part the table stays empty, and any cell of type "s" in a sheet is
    // then refused as malformed.
    if (const std::string shared = target({}, "sharedStrings"); !shared.empty()) {
        if (const zip::ZipEntry* entry = parts.find(shared)) {
            SharedStringsHandler handler(workbook.m_sharedText, workbook.m_sharedEnds, workbook.m_sharedMemory);
            parts.stream(*entry, handler, progress);
        }
    }
    return workbook;
}

namespace {

// One worksheet's rows, each handed on when its element closes.
class SheetHandler final : public XmlHandler {
public:
    SheetHandler(const RowVisitor& visit, const std::vector<bool>& dateStyles, DateSystem system, const std::string& sharedText,
                 const std::vector<std::uint64_t>& sharedEnds, MemoryBudget* memory)
        : m_memory(memory)
        , m_visit(visit)
        , m_dateStyles(dateStyles)
        , m_system(system)
        , m_sharedText(sharedText)
        , m_sharedEnds(sharedEnds)
    {
    }

    void start(std::string_view name, const char** attributes) override
    {
        // Everything outside <sheetData> is ignored, so elements of the same names elsewhere in
        // the sheet are never taken for cells.
        if (name == "sheetData") {
            m_inData = true;
        } else if (!m_inData) {
            return;
        } else if (name == "row") {
            const char* number = attribute(attributes, "r");
            const std::optional<std::uint64_t> parsed = number ? parseUnsigned(number) : std::nullopt;
            // The parsed number is clamped to one past the last row before narrowing to 32 bits,
            // so a huge "r" cannot wrap into range and is refused below; without a usable "r" the
            // row follows the one before, starting at 1.
            m_rowNumber = parsed ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*parsed, kMaxRows + 1)) : m_rowNumber + 1;
            if (m_rowNumber > kMaxRows)
                throw Error(ErrorKind::Malformed, "A row of the workbook lies beyond row 1048576");
            m_inRow = true;
            // Clearing keeps the buffers' room from earlier rows, which the hold has already
            // counted.
            m_cells.clear();
            m_rowText.clear();
        } else if (name == "c" && m_inRow) {
            const char* reference = attribute(attributes, "r");
            const std::optional<std::uint32_t> column = reference ? columnOf(reference) : std::nullopt;
            m_cell.reset();
            // Without a reference the cell follows the last one placed in document order, or is
            // column A (0) when it is the row's first.
            m_cell.column = column ? *column : (m_cells.empty() ? 0 : m_cells.back().column + 1);
            if (m_cell.column >= kMaxColumns)
                throw Error(ErrorKind::Malformed, "A cell of the workbook lies beyond column XFD");
            const char* type = attribute(attributes, "t");
            m_cell.type = type ? type : "n";
            const char* style = attribute(attributes, "s");
            const std::optional<std::uint64_t> styleIndex = style ? parseUnsigned(style) : std::nullopt;
            // A style index that does not parse or lies past the styles' list counts as not a
            // date.
            m_cell.isDate = styleIndex && *styleIndex < m_dateStyles.size() && m_dateStyles[*styleIndex];
            m_inCell = true;
        } else if (m_inCell) {
            // `m_capture` chooses which of the cell's strings the text callbacks fill; only one is
            // open at a time.
            if (name == "v") {
                m_capture = &m_cell.value;
                m_cell.hasV = true;
            } else if (name == "f") {
                m_capture = &m_cell.formula;
                m_cell.hasFormula = true;
            } else if (name == "is") {
                m_cell.hasInline = true;
            } else if (name == "t" && m_cell.hasInline && !m_cell.inlineDone) {
                m_capture = &m_cell.inlineText;
            }
        }
    }

    void end(std::string_view name) override
    {
        if (name == "sheetData") {
            m_inData = false;
        } else if (!m_inData) {
            return;
        } else if (name == "row" && m_inRow) {
            finishRow();
            m_inRow = false;
        } else if (name == "c" && m_inCell) {
            finishCell();
            m_inCell = false;
        } else if (m_inCell && (name == "v" || name == "f" || name == "t")) {
            // Only the <t> that was filling the inline text marks it done, so no later <t> of the
            // same inline string is captured.
            if (name == "t" && m_capture == &m_cell.inlineText)
                m_cell.inlineDone = true;
            m_capture = nullptr;
        }
    }

    void text(std::string_view text) override
    {
        // Text outside a captured element, such as whitespace between cells, is dropped here.
        if (m_capture) {
            growWithin(m_memory, *m_capture, text.size(), kWhat);
            m_capture->append(text);
        }
    }

private:
    struct Cell {
        std::uint32_t column = 0;
        std::string type;
        bool isDate = false;
        bool hasV = false;
        bool hasFormula = false;
        bool hasInline = false;
        bool inlineDone = false;
        std::string value;
        std::string formula;
        std::string inlineText;

        // Empty again, keeping the texts' room, which the budget counts.
        void reset()
        {
            // `type` is left as is because start() always sets it right after reset().
            column = 0;
            isDate = hasV = hasFormula = hasInline = inlineDone = false;
            value.clear();
            formula.clear();
            inlineText.clear();
        }
    };

    // A cell's text is kept as an offset and length rather than a view, because later cells of the
    // row append to `m_rowText` and may move its storage.
    struct Placed {
        std::uint32_t column;
        bool hasValue;
        std::size_t offset; // in the row's text
        std::size_t length;
        std::optional<std::uint32_t> shared;
    };

    static constexpr const char* kWhat = "A row of the workbook";

    void appendRowText(std::string_view text)
    {
        growWithin(m_memory, m_rowText, text.size(), kWhat);
        m_rowText.append(text);
    }
    void place(const Placed& placed)
    {
        growWithin(m_memory, m_cells, 1, kWhat);
        m_cells.push_back(placed);
    }

    std::uint32_t sharedIndex(std::string_view index) const
    {
        const std::optional<std::uint64_t> i = parseUnsigned(index);
        // The index must parse and name an item the shared table holds.
        if (!i || *i >= m_sharedEnds.size())
            throw Error(ErrorKind::Malformed, "A cell of the workbook refers to a shared text that the workbook does not hold");
        return static_cast<std::uint32_t>(*i);
    }
    std::string_view sharedString(std::uint32_t i) const
    {
        // Example: with ends {3, 3, 8}, item 1 is the empty text at 3 and item 2 is the five bytes
        // from 3 to 8.
        const std::uint64_t start = i == 0 ? 0 : m_sharedEnds[i - 1];
        return std::string_view(m_sharedText).substr(start, m_sharedEnds[i] - start);
    }

    // The cell's value as text, by the kinds in their order of precedence.
    void finishCell()
    {
        const Cell& cell = m_cell;
        const std::size_t offset = m_rowText.size();
        bool hasValue = true;
        // A shared text is taken by index even if the cell also holds a formula, and a shared cell
        // without <v> is placed with no value and an empty text.
        if (cell.type == "s") {
            // Shared texts stay in the shared table; the row refers to them.
            if (cell.hasV)
                place({cell.column, true, 0, 0, sharedIndex(cell.value)});
            else
                place({cell.column, false, offset, 0, std::nullopt});
            return;
        }
        if (cell.type == "inlineStr") {
            if (cell.hasInline) {
                const std::size_t start = m_rowText.size();
                appendRowText(cell.inlineText);
                // Only the text just appended is decoded, leaving earlier cells' text in the row
                // as it was.
                decodeEscapes(m_rowText, start);
            } else if (cell.hasV) {
                appendRowText(cell.value);
            } else {
                hasValue = false;
            }
        } else if (cell.type == "b") {
            if (cell.hasV)
                appendRowText(cell.value == "1" ? "true" : "false");
            else
                hasValue = false;
        } else if (cell.hasFormula) {
            // A shared formula's dependants hold no text of their own.
            appendRowText(cell.formula.starts_with('=') ? std::string_view(cell.formula).substr(1) : std::string_view(cell.formula));
        } else if (!cell.hasV) {
            hasValue = false;
        } else if (cell.type == "n") {
            appendRowText(numberText(cell.value, cell.isDate, m_system));
        } else {
            appendRowText(cell.value); // "str", "e", "d" and others: the stored text
        }
        // The length is taken after the append, so a cell whose text is empty still has a place in
        // the row.
        place({cell.column, hasValue, offset, m_rowText.size() - offset, std::nullopt});
    }

    void finishRow()
    {
        // Cells by column; of two entries for one column the later stands.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Placed& a, const Placed& b) { return a.column < b.column; });
        m_entries.clear();
        // Room for every cell is charged in one step before the entries are built.
        growWithin(m_memory, m_entries, m_cells.size(), kWhat);
        for (const Placed& placed : m_cells) {
            const CellEntry entry{placed.column, placed.hasValue,
                                  placed.shared ? sharedString(*placed.shared) : std::string_view(m_rowText).substr(placed.offset, placed.length),
                                  placed.shared};
            if (!m_entries.empty() && m_entries.back().column == placed.column)
                m_entries.back() = entry;
            else
                m_entries.push_back(entry);
        }
        // The visitor gets the row's number from the file, so rows that the sheet leaves out are
        // simply never visited.
        m_visit(m_rowNumber, m_entries);
    }

    MemoryBudget::Hold m_memory; // the room of the row's texts and cells
    const RowVisitor& m_visit;
    const std::vector<bool>& m_dateStyles;
    const DateSystem m_system;
    const std::string& m_sharedText;
    const std::vector<std::uint64_t>& m_sharedEnds;

    bool m_inData = false;
    bool m_inRow = false;
    bool m_inCell = false;
    std::uint32_t m_rowNumber = 0;
    Cell m_cell;
    std::string* m_capture = nullptr;
    std::string m_rowText;
    std::vector<Placed> m_cells;
    std::vector<CellEntry> m_entries;
};

} // namespace

void Workbook::readSheet(std::size_t index, const RowVisitor& visit, ProgressSink& progress) const
{
    // at() throws for an index past the sheets that open() listed.
    const SheetEntry& sheet = m_sheets.at(index);
    const zip::ZipEntry* entry = sheet.part.empty() ? nullptr : m_package->find(sheet.part);
    // A sheet with no part, or whose part the package lacks, is refused by name rather than
    // skipped.
    if (!entry)
        throw Error(ErrorKind::Malformed, "The workbook's sheet \"" + sheet.name + "\" is missing from the file");
    // A fresh handler for each call, so readSheet() can be called again for the same or another
    // sheet; its row buffers are charged to the workbook's budget.
    SheetHandler handler(visit, m_dateStyles, m_dateSystem, m_sharedText, m_sharedEnds, m_memory.get());
    m_package->stream(*entry, handler, progress);
}

} // namespace compactra::xlsx
