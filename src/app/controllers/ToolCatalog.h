#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

#include <span>
#include <vector>

namespace compactra {

// One catalogue entry of the home screen.
struct DocumentTool {
    QString title;
    QString icon; // Material icon name
    QString id;
    QString subtitle;
    QString screen; // the screen that `navigateToDocument` opens for `id`
    QString tool;   // the engine tool the screen runs: the one that takes a dropped file
};

// The nine tools, in display order.
std::span<const DocumentTool> documentTools();

// The catalogue entries whose title or subtitle contains the search text, in
// catalogue order. Filtering inserts and removes rows instead of resetting, so a
// card keeps its identity when it moves to another grid cell.
class ToolCatalogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { TitleRole = Qt::UserRole + 1, IconRole, ToolIdRole, SubtitleRole, IsRecentRole };

    explicit ToolCatalogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setQuery(const QString& query);
    void setRecentId(const QString& id);

    static bool matches(const DocumentTool& tool, const QString& query);

private:
    std::vector<int> m_rows; // indices into documentTools()
    QString m_recentId;
};

} // namespace compactra
