/*
 * Runs the home screen: it filters the tool catalogue by the search text, remembers the last
 * opened tool and opens tools by id, by a single search match, or by a file path or dropped URL.
 * Opening a file first resolves which tool takes the path and then hands the path to the
 * controller that the navigator shows on top. Any id or file that no catalogue entry matches ends
 * in the same error banner. It also computes the card grid's column count and card size from the
 * window width.
 */
#include "controllers/HomeController.h"

#include "controllers/ControllerSupport.h"
#include "controllers/FileToolController.h"
#include "platform/Notifier.h"
#include "shell/Navigator.h"

#include <algorithm>
#include <cmath>

namespace compactra {

HomeController::HomeController(Navigator& navigator, Notifier& notifier, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_notifier(notifier)
{
}

void HomeController::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    // Read before the model refilters, so the hasMatchesChanged signal fires only when the row
    // count crosses between zero and non-zero.
    const bool hadMatches = hasMatches();
    m_query = query;
    m_tools.setQuery(query);
    Q_EMIT queryChanged();
    if (hadMatches != hasMatches())
        Q_EMIT hasMatchesChanged();
}

QString HomeController::reopenLabel() const
{
    const ToolEntry* tool = findToolEntry(m_lastOpenedId);
    // An id that no entry matches yields an empty label, including one that openDocument
    // remembered without finding it.
    return tool ? QStringLiteral("Open %1 Again").arg(tool->title) : QString();
}

void HomeController::openDocument(const QString& id)
{
    if (id != m_lastOpenedId) {
        m_lastOpenedId = id;
        // The recent id is passed to the model as well as stored, so both change together and only
        // when the id differs.
        m_tools.setRecentId(id);
        Q_EMIT lastOpenedChanged();
    }
    navigateToDocument(id);
}

void HomeController::navigateToDocument(const QString& id)
{
    if (const ToolEntry* tool = findToolEntry(id)) {
        m_navigator.open(tool->route.screen);
        return;
    }
    showUnknownDocument();
}

void HomeController::openOnlyMatch()
{
    // Any other row count, zero or several, does nothing.
    if (m_tools.rowCount() == 1)
        openDocument(m_tools.data(m_tools.index(0), ToolCatalogModel::ToolIdRole).toString());
}

void HomeController::openFile(const QString& path)
{
    const tools::ToolDescriptor* engineTool = tools::findToolFor(toPath(path));
    // A path succeeds only if the engine knows a tool for it and the catalogue also has an entry
    // under that tool's key.
    const ToolEntry* entry = engineTool ? findToolEntry(engineTool->key) : nullptr;
    if (!entry) {
        showUnknownDocument();
        return;
    }
    openDocument(entry->id);
    // The path goes to whatever controller is on top after opening; if that is not a
    // FileToolController, the tool stays open with nothing picked.
    if (auto* controller = qobject_cast<FileToolController*>(m_navigator.topController()))
        controller->pickPath(path);
}

void HomeController::openDropped(const QUrl& url)
{
    if (!url.isLocalFile()) {
        showUnknownDocument();
        return;
    }
    openFile(url.toLocalFile());
}

void HomeController::showUnknownDocument()
{
    m_notifier.show(Banner{
        .title = QStringLiteral("Error"),
        .message = QStringLiteral("Unknown document type"),
        .atBottom = true,
        .background = QColor::fromRgba(0x1AF44336),
        .textColor = QColor::fromRgba(0xFFF44336),
    });
}

int HomeController::gridColumns(qreal windowWidth) const
{
    const qreal gridWidth = windowWidth - 2 * kSideMargin;
    // For a window 1000 wide, 952 / 334 gives 2.85, rounded up to 3 columns; a very narrow window
    // rounds to 0 or less and is raised to 1.
    return std::max(1, static_cast<int>(std::ceil(gridWidth / (kMaxCardWidth + kGap))));
}

qreal HomeController::cardWidth(qreal windowWidth) const
{
    const int columns = gridColumns(windowWidth);
    // The gaps between columns come out before dividing: (1000 − 48 − 28) / 3 gives cards 308
    // wide, which stays within kMaxCardWidth because the column count was rounded up.
    return (windowWidth - 2 * kSideMargin - kGap * (columns - 1)) / columns;
}

} // namespace compactra
