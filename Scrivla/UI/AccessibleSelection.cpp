/*
 * Lets a button report a selected state to assistive tools. The state lives in a dynamic property:
 * setAccessibleSelected() writes it, and the interface reads it afresh at each query. The first
 * call for a button also drops an interface built earlier, so the factory can supply this one.
 */
#include "AccessibleSelection.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace scrivla {

namespace {

constexpr const char* selectedProperty = "scrivlaAccessibleSelected";

class SelectableButtonAccessible final : public QAccessibleWidget {
public:
    explicit SelectableButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // The cast holds because the constructor accepts only a QAbstractButton.
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = accessibleSelected(button());
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; the button's caption only fills an empty one.
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }

    QStringList actionNames() const override
    {
        // The plain widget base knows nothing of clicking, so press is added here and carried out
        // in doAction().
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* selectableButtonFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    // Tests that the property exists, not its value: a button set to false is still selectable,
    // just not selected.
    if (button && button->property(selectedProperty).isValid())
        return new SelectableButtonAccessible(button);
    return nullptr;
}

} // namespace

void setAccessibleSelected(QAbstractButton* button, bool selected)
{
    static const bool installed = [] {
        QAccessible::installFactory(selectableButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Read before the property is written, since afterwards it is always valid.
    const bool first = !button->property(selectedProperty).isValid();
    // The first call counts as a change even for false, because the button has just become
    // selectable.
    const bool changed = first || accessibleSelected(button) != selected;
    button->setProperty(selectedProperty, selected);
    if (first) {
        // Widgets resolve their interface while they are built (a title
        // change announces itself); drop that one so ours is made.
        QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(button);
        if (cached && !dynamic_cast<SelectableButtonAccessible*>(cached))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        // In this event the flags name what changed, not the new value, so it is true for
        // deselecting too. Tools then read the value from state().
        state.selected = true;
        QAccessibleStateChangeEvent event(button, state);
        QAccessible::updateAccessibility(&event);
    }
}

bool accessibleSelected(const QAbstractButton* button)
{
    return button->property(selectedProperty).toBool();
}

} // namespace scrivla
