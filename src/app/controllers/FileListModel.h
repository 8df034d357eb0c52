#pragma once

#include "tools/Tool.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

#include <vector>

namespace compactra {

// A file or folder in the ZIP and Folder tools' lists, measured off the interface
// thread.
struct ListedFile {
    QString path;
    tools::FileIcon icon = tools::FileIcon::Generic;
    bool isFolder = false;
    qint64 size = 0;
};

// The list the ZIP and Folder screens show, one card per entry: its icon's glyph,
// its base name and below it "Folder" or its size.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A tool controller's list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, IconRole, DetailRole, PathRole };

    using QAbstractListModel::QAbstractListModel;

    int count() const { return static_cast<int>(m_files.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ListedFile>& files() const { return m_files; }
    void setFiles(std::vector<ListedFile> files);
    // New sizes for the same files, in order (after a compression rewrote some).
    void setSizes(const std::vector<std::int64_t>& sizes);

    // The Material glyph of an icon.
    static QString glyph(tools::FileIcon icon);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<ListedFile> m_files;
};

} // namespace compactra
