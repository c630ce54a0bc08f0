/*
 * Keeps each spoken value in a dynamic property of the widget itself. A process-wide accessibility
 * factory, installed on the first set, recognises widgets by that property and wraps them in an
 * interface that reads the value back on each query.
 */
#include "AccessibleValue.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace scrivla {

namespace {

constexpr const char* valueProperty = "scrivlaAccessibleValue";

class ValuedWidget final : public QAccessibleWidget {
public:
    explicit ValuedWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return accessibleValue(widget());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* valuedWidgetFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Returning null leaves the object to other factories. An empty value still counts as set,
    // since a variant holding an empty string is valid.
    if (!widget || !widget->property(valueProperty).isValid())
        return nullptr;
    return new ValuedWidget(widget);
}

} // namespace

void setAccessibleValue(QWidget* widget, const QString& value)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(valuedWidgetFactory); });
    // Compared before the write, which would make both sides equal. Setting "On" twice sends one
    // event.
    const bool changed = accessibleValue(widget) != value;
    widget->setProperty(valueProperty, value);
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString accessibleValue(const QWidget* widget)
{
    return widget->property(valueProperty).toString();
}

} // namespace scrivla
