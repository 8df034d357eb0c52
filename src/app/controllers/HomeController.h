#pragma once

#include "controllers/ToolCatalog.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <algorithm>

namespace compactra {

class Navigator;
class Notifier;

// The home screen's state: the search text, the filtered catalogue and the tool
// opened last. It lives as long as the home page, which is never popped.
class HomeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Obtained through the home page's route")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(compactra::ToolCatalogModel* tools READ tools CONSTANT)
    Q_PROPERTY(bool hasMatches READ hasMatches NOTIFY hasMatchesChanged)
    Q_PROPERTY(QString lastOpenedId READ lastOpenedId NOTIFY lastOpenedChanged)
    Q_PROPERTY(QString reopenLabel READ reopenLabel NOTIFY lastOpenedChanged)
    Q_PROPERTY(qreal sideMargin READ sideMargin CONSTANT)
    Q_PROPERTY(qreal gap READ gap CONSTANT)

public:
    static constexpr qreal kSideMargin = 24;
    static constexpr qreal kGap = 14;
    static constexpr qreal kMaxCardWidth = 320;
    static constexpr qreal kCardAspect = 1.45;
    // A card is never shorter than its content: the icon, the title, two lines of
    // subtitle and the Open button inside its padding. Past each step to one more
    // column the cards narrow, and their aspect alone would cut the button off.
    static constexpr qreal kMinCardHeight = 210;

    HomeController(Navigator& navigator, Notifier& notifier, QObject* parent = nullptr);

    qreal sideMargin() const { return kSideMargin; }
    qreal gap() const { return kGap; }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    ToolCatalogModel* tools() { return &m_tools; }
    bool hasMatches() const { return m_tools.rowCount() > 0; }
    QString lastOpenedId() const { return m_lastOpenedId; }
    // "Open PDF Again", or empty before any tool was opened.
    QString reopenLabel() const;

    // Remembers the tool as the last opened one, then opens it.
    Q_INVOKABLE void openDocument(const QString& id);
    Q_INVOKABLE void navigateToDocument(const QString& id);
    // Opens the tool the search found when it found exactly one.
    Q_INVOKABLE void openOnlyMatch();
    // Opens the tool that takes `path` (a file or folder dropped on the home screen,
    // or named when the program starts) with it picked, as openDocument() does.
    Q_INVOKABLE void openFile(const QString& path);
    Q_INVOKABLE void openDropped(const QUrl& url);

    // Grid geometry for a window `windowWidth` wide.
    Q_INVOKABLE int gridColumns(qreal windowWidth) const;
    Q_INVOKABLE qreal cardWidth(qreal windowWidth) const;
    Q_INVOKABLE qreal cardHeight(qreal windowWidth) const
    {
        return std::max(cardWidth(windowWidth) / kCardAspect, kMinCardHeight);
    }

Q_SIGNALS:
    void queryChanged();
    void hasMatchesChanged();
    void lastOpenedChanged();

private:
    void showUnknownDocument();

    Navigator& m_navigator;
    Notifier& m_notifier;
    ToolCatalogModel m_tools;
    QString m_query;
    QString m_lastOpenedId;
};

} // namespace compactra
