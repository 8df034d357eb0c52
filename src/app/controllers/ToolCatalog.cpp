#include "controllers/ToolCatalog.h"

#include <array>

namespace compactra {

namespace {

const std::array<DocumentTool, 9> kTools = {{
    {"Image", "image", "image", "JPG, PNG, WEBP, BMP", "ImageCompressScreen", "image"},
    {"PDF", "picture_as_pdf", "pdf", "Reports, invoices, scanned docs", "PdfCompressView", "pdf"},
    {"Word", "description", "docx", "DOC and DOCX documents", "DocxCompressScreen", "docx"},
    {"Excel", "table_chart", "excel", "XLS and XLSX workbooks", "ExelZestpak", "excel"},
    {"CSV", "grid_on", "csv", "Spreadsheet exports and logs", "CsvZestpak", "csv"},
    {"PowerPoint", "slideshow", "pptx", "PPT and PPTX presentations", "PptxCompressScreen", "pptx"},
    {"Text", "article", "txt", "TXT notes and plain files", "TxtCompressScreen", "text"},
    {"Folder", "folder", "folder", "Compress full folder structure", "FolderCompressScreen", "folder"},
    {"ZIP", "folder_zip", "zip", "Optimize existing zip archives", "ZipScreen", "zip"},
}};

} // namespace

std::span<const DocumentTool> documentTools()
{
    return kTools;
}

ToolCatalogModel::ToolCatalogModel(QObject* parent)
    : QAbstractListModel(parent)
{
    for (int i = 0; i < static_cast<int>(kTools.size()); ++i)
        m_rows.push_back(i);
}

bool ToolCatalogModel::matches(const DocumentTool& tool, const QString& query)
{
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || tool.title.toLower().contains(q) || tool.subtitle.toLower().contains(q);
}

void ToolCatalogModel::setQuery(const QString& query)
{
    // Both the old and the new rows are in catalogue order, so one merge walk turns
    // the old list into the new one with single-row removals and insertions.
    int row = 0;
    for (int tool = 0; tool < static_cast<int>(kTools.size()); ++tool) {
        const bool wanted = matches(kTools[tool], query);
        const bool present = row < static_cast<int>(m_rows.size()) && m_rows[row] == tool;
        if (wanted && !present) {
            beginInsertRows({}, row, row);
            m_rows.insert(m_rows.begin() + row, tool);
            endInsertRows();
        } else if (!wanted && present) {
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            endRemoveRows();
            continue;
        }
        if (wanted)
            ++row;
    }
}

void ToolCatalogModel::setRecentId(const QString& id)
{
    if (id == m_recentId)
        return;
    m_recentId = id;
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
    const DocumentTool& tool = kTools[m_rows[index.row()]];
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
