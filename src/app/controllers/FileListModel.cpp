/*
 * Shows a vector of ListedFile in QML as a flat list with name, glyph, detail and path roles.
 * setFiles replaces the whole list under a model reset and signals count only when the length
 * differs. setSizes rewrites the sizes in place and refreshes only the detail role.
 */
#include "controllers/FileListModel.h"

#include "common/SizeText.h"

#include <QFileInfo>

namespace compactra {

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    // Rejects rows out of range, and indices under a valid parent, before the vector is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ListedFile& file = m_files[static_cast<std::size_t>(index.row())];
    switch (role) {
    case NameRole: return QFileInfo(file.path).fileName();
    case IconRole: return glyph(file.icon);
    case DetailRole:
        return file.isFolder ? QStringLiteral("Folder") : QString::fromStdString(formatBytes(file.size));
    case PathRole: return file.path;
    default: return {};
    }
}

QHash<int, QByteArray> FileListModel::roleNames() const
{
    return {{NameRole, "name"}, {IconRole, "icon"}, {DetailRole, "detail"}, {PathRole, "path"}};
}

void FileListModel::setFiles(std::vector<ListedFile> files)
{
    // Compared before the move, since m_files is replaced right after.
    const bool countChanges = files.size() != m_files.size();
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

void FileListModel::setSizes(const std::vector<std::int64_t>& sizes)
{
    // A different length means a different list. An empty list returns here too, so index(count()
    // - 1) can never be index(-1).
    if (sizes.size() != m_files.size() || m_files.empty())
        return;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        m_files[i].size = sizes[i];
    Q_EMIT dataChanged(index(0), index(count() - 1), {DetailRole});
}

QString FileListModel::glyph(tools::FileIcon icon)
{
    using tools::FileIcon;
    switch (icon) {
    case FileIcon::Picture: return QStringLiteral("image");
    case FileIcon::Pdf: return QStringLiteral("picture_as_pdf");
    case FileIcon::Text: return QStringLiteral("text_snippet");
    case FileIcon::Film: return QStringLiteral("movie");
    case FileIcon::Audio: return QStringLiteral("audiotrack");
    case FileIcon::Document: return QStringLiteral("description");
    case FileIcon::Table: return QStringLiteral("table_chart");
    case FileIcon::Folder: return QStringLiteral("folder");
    case FileIcon::Generic: break;
    }
    // Generic, and any value outside the listed enumerators, fall back to the plain file glyph.
    return QStringLiteral("insert_drive_file");
}

} // namespace compactra
