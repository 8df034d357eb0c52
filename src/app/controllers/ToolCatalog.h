#pragma once

#include "shell/Routes.h"
#include "tools/Tool.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QString>

#include <span>
#include <vector>

namespace compactra {

// The window's side of one engine tool: its card on the home screen, and the screen
// with its controller that the card opens.
struct ToolEntry {
    tools::ToolId tool;
    QString id; // the catalogue's name for the tool: the last opened one, the card's key
    QString title;
    QString icon; // Material icon name
    QString subtitle;
    Route route;

    const tools::ToolDescriptor& descriptor() const { return tools::descriptor(tool); }
};

// One entry per engine tool, in display order.
std::span<const ToolEntry> toolEntries();
// The entry the catalogue names `id`, or null.
const ToolEntry* findToolEntry(const QString& id);
const ToolEntry* findToolEntry(tools::ToolId tool);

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

    static bool matches(const ToolEntry& tool, const QString& query);

private:
    std::vector<int> m_rows; // indices into toolEntries()
    QString m_recentId;
};

} // namespace compactra
