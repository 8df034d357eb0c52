#include "shell/Expandable.h"

#include <QAccessibleObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace compactra {

namespace {

// Qt Quick's Accessible attached object of `item` (its name and description), which
// Qt parents to the item it is attached to.
QObject* quickAccessibleOf(const QQuickItem* item)
{
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickAccessibleAttached"))
            return child;
    }
    return nullptr;
}

// A button as Qt Quick presents it (name, description, focus, place on the screen,
// the press action), with the expandable, expanded and collapsed states added. Its
// content is what it says; it has no children of its own.
class ExpandableButtonAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    ExpandableButtonAccessible(QQuickItem* button, Expandable* expandable)
        : QAccessibleObject(button)
        , m_expandable(expandable)
    {
    }

    bool isValid() const override { return QAccessibleObject::isValid() && m_expandable; }
    QWindow* window() const override { return button()->window(); }

    QAccessibleInterface* parent() const override
    {
        // The nearest enclosing item that presents itself, as Qt Quick finds it; the
        // window above the content item.
        QQuickWindow* window = button()->window();
        QQuickItem* content = window ? window->contentItem() : nullptr;
        for (QQuickItem* up = button()->parentItem(); up && up != content && up->parentItem(); up = up->parentItem()) {
            if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up))
                return found;
        }
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const QObject* attached = quickAccessibleOf(button());
        switch (t) {
        case QAccessible::Name:
            return attached ? attached->property("name").toString() : QString();
        case QAccessible::Description:
            return attached ? attached->property("description").toString() : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        const QQuickItem* item = button();
        if (!item->window())
            return {};
        const QPoint topLeft = item->window()->mapToGlobal(item->mapToScene(QPointF(0, 0)).toPoint());
        return {topLeft, QSize(int(item->width()), int(item->height()))};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override
    {
        const QQuickItem* item = button();
        QAccessible::State state;
        state.invisible = !item->window() || !item->window()->isVisible() || !item->isVisible() || qFuzzyIsNull(item->opacity());
        state.disabled = !item->isEnabled();
        state.focusable = item->activeFocusOnTab();
        state.focused = item->hasActiveFocus();
        const bool open = m_expandable && m_expandable->expanded();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Pressed as by the pointer or the keyboard: the button's own handler opens it.
        if (name == pressAction())
            QMetaObject::invokeMethod(button(), "clicked");
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QQuickItem* button() const { return static_cast<QQuickItem*>(object()); }

    QPointer<Expandable> m_expandable;
};

// Asked for each class of an object from the most derived up; answering at the first
// keeps the attached lookup to one per object.
QAccessibleInterface* expandableButtonInterface(const QString& className, QObject* object)
{
    if (!object || !object->isQuickItemType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* expandable = qobject_cast<Expandable*>(qmlAttachedPropertiesObject<Expandable>(object, false));
    return expandable ? new ExpandableButtonAccessible(static_cast<QQuickItem*>(object), expandable) : nullptr;
}

} // namespace

Expandable::Expandable(QObject* button)
    : QObject(button)
{
}

Expandable* Expandable::qmlAttachedProperties(QObject* object)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&expandableButtonInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto* expandable = new Expandable(object);
    // With assistive technology running, Qt Quick has presented the button already, as
    // its Accessible attached object was made before this one: drop that plain button
    // so that the next question meets the expandable one.
    if (QAccessible::isActive()) {
        if (QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(object))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(plain));
    }
    return expandable;
}

void Expandable::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(parent(), changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace compactra
