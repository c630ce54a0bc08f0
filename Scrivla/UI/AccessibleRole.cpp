/*
 * Stores a role as a dynamic property on the widget, which a factory reads when Qt builds the
 * accessible interface.
 */
#include "AccessibleRole.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace scrivla {

namespace {

constexpr const char* roleProperty = "scrivlaAccessibleRole";

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    // An unset property gives an invalid value, so widgets without a chosen role keep their usual
    // interface.
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role)
{
    static std::once_flag installed;
    // Installed on first use, and once for all widgets.
    std::call_once(installed, [] { QAccessible::installFactory(roleFactory); });
    widget->setProperty(roleProperty, static_cast<int>(role));
}

} // namespace scrivla
