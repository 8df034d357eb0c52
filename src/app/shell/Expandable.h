#pragma once

#include <QObject>
#include <QQmlEngine>

namespace compactra {

// Marks a button that opens and closes a part of the screen below it (a question
// and its answer), so that assistive technology meets an expandable button and
// reads whether it is open:
//
//     Expandable.expanded: item.expanded
//
// Qt Quick's Accessible attached type has no such state, so items that carry this
// one get an accessibility interface of our own.
class Expandable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Expandable is only attached to a button")
    QML_ATTACHED(compactra::Expandable)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)

public:
    explicit Expandable(QObject* button);

    static Expandable* qmlAttachedProperties(QObject* object);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged();

private:
    bool m_expanded = false;
};

} // namespace compactra
