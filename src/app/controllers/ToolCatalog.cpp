/*
 * Holds the fixed catalogue of tools in display order, and the list model that filters it for the
 * home screen. Each entry pairs an engine tool with its card texts and a route whose QML file is
 * tools/<screen>.qml and whose factory builds that screen's controller from the services.
 * findToolEntry looks an entry up by catalogue id or by engine tool. The model keeps indices into
 * the catalogue; setQuery edits them one row at a time, and setRecentId marks the last opened
 * card.
 */
#include "controllers/ToolCatalog.h"

#include "controllers/CsvCompressController.h"
#include "controllers/DocxController.h"
#include "controllers/ExcelCompressController.h"
#include "controllers/FolderController.h"
#include "controllers/ImageCompressController.h"
#include "controllers/PdfCompressController.h"
#include "controllers/PptxController.h"
#include "controllers/TxtController.h"
#include "controllers/ZipController.h"

#include <algorithm>
#include <array>

namespace compactra {

namespace {

using tools::ToolId;

// One factory per controller type, so a route can hold a plain function pointer.
template<typename Controller>
std::unique_ptr<QObject> make(const Services& services)
{
    return std::make_unique<Controller>(services);
}

Route toolRoute(const QString& screen, std::unique_ptr<QObject> (*controller)(const Services&))
{
    // Example: "ZipScreen" routes to tools/ZipScreen.qml.
    return {screen, QStringLiteral("tools/") + screen + QStringLiteral(".qml"), controller};
}

// The home screen shows the cards in this order; lookups by id or by tool return the first match.
const std::array kEntries = {
    ToolEntry{ToolId::Image, "image", "Image", "image", "JPG, PNG, WEBP, BMP",
              toolRoute("ImageCompressScreen", make<ImageCompressController>)},
    ToolEntry{ToolId::Pdf, "pdf", "PDF", "picture_as_pdf", "Reports, invoices, scanned docs",
              toolRoute("PdfCompressView", make<PdfCompressController>)},
    ToolEntry{ToolId::Docx, "docx", "Word", "description", "DOC and DOCX documents",
              toolRoute("DocxCompressScreen", make<DocxController>)},
    ToolEntry{ToolId::Excel, "excel", "Excel", "table_chart", "XLS and XLSX workbooks",
              toolRoute("ExelZestpak", make<ExcelCompressController>)},
    ToolEntry{ToolId::Csv, "csv", "CSV", "grid_on", "Spreadsheet exports and logs",
              toolRoute("CsvZestpak", make<CsvCompressController>)},
    ToolEntry{ToolId::Pptx, "pptx", "PowerPoint", "slideshow", "PPT and PPTX presentations",
              toolRoute("PptxCompressScreen", make<PptxController>)},
    ToolEntry{ToolId::Text, "txt", "Text", "article", "TXT notes and plain files",
              toolRoute("TxtCompressScreen", make<TxtController>)},
    ToolEntry{ToolId::Folder, "folder", "Folder", "folder", "Compress full folder structure",
              toolRoute("FolderCompressScreen", make<FolderController>)},
    ToolEntry{ToolId::Zip, "zip", "ZIP", "folder_zip", "Optimize existing zip archives",
              toolRoute("ZipScreen", make<ZipController>)},
};

} // namespace

std::span<const ToolEntry> toolEntries()
{
    return kEntries;
}

const ToolEntry* findToolEntry(const QString& id)
{
    const auto found = std::find_if(kEntries.begin(), kEntries.end(), [&](const ToolEntry& entry) { return entry.id == id; });
    // Null when no entry matches; the pointer stays valid because the array has static storage.
    return found == kEntries.end() ? nullptr : &*found;
}

const ToolEntry* findToolEntry(tools::ToolId tool)
{
    const auto found = std::find_if(kEntries.begin(), kEntries.end(), [&](const ToolEntry& entry) { return entry.tool == tool; });
    return found == kEntries.end() ? nullptr : &*found;
}

ToolCatalogModel::ToolCatalogModel(QObject* parent)
    : QAbstractListModel(parent)
{
    // Starts unfiltered, with every catalogue index in order.
    for (int i = 0; i < static_cast<int>(kEntries.size()); ++i)
        m_rows.push_back(i);
}

bool ToolCatalogModel::matches(const ToolEntry& tool, const QString& query)
{
    // A case-insensitive substring match on the trimmed text, so an empty or blank query matches
    // every entry; " pdf" matches a title of "PDF".
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || tool.title.toLower().contains(q) || tool.subtitle.toLower().contains(q);
}

void ToolCatalogModel::setQuery(const QString& query)
{
    // Both the old and the new rows are in catalogue order, so one merge walk turns
    // the old list into the new one with single-row removals and insertions.
    int row = 0;
    // row is the position in m_rows where the current tool would stand.
    for (int tool = 0; tool < static_cast<int>(kEntries.size()); ++tool) {
        const bool wanted = matches(kEntries[tool], query);
        // Because m_rows is in catalogue order, a tool that is not at row is not in the list at
        // all.
        const bool present = row < static_cast<int>(m_rows.size()) && m_rows[row] == tool;
        if (wanted && !present) {
            beginInsertRows({}, row, row);
            m_rows.insert(m_rows.begin() + row, tool);
            endInsertRows();
        } else if (!wanted && present) {
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            endRemoveRows();
            // After a removal the next old row slides into row, so row does not advance.
            continue;
        }
        // Example: rows [0, 2] with a query matching tools 1 and 2: tool 0 is removed, tool 1 is
        // inserted at 0, and tool 2 is found at 1, giving [1, 2].
        if (wanted)
            ++row;
    }
}

void ToolCatalogModel::setRecentId(const QString& id)
{
    if (id == m_recentId)
        return;
    m_recentId = id;
    // Any row's isRecent may have changed, so every row is reported, for that role only.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1), {IsRecentRole});
}

int ToolCatalogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ToolCatalogModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The model row maps through m_rows to its catalogue entry.
    const ToolEntry& tool = kEntries[m_rows[index.row()]];
    switch (role) {
    case TitleRole:
        return tool.title;
    case IconRole:
        return tool.icon;
    case ToolIdRole:
        return tool.id;
    case SubtitleRole:
        return tool.subtitle;
    case IsRecentRole:
        return tool.id == m_recentId;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToolCatalogModel::roleNames() const
{
    return {{TitleRole, "title"}, {IconRole, "icon"}, {ToolIdRole, "toolId"}, {SubtitleRole, "subtitle"},
            {IsRecentRole, "isRecent"}};
}

} // namespace compactra
