/*
 * Marks widgets with a dynamic property and gives marked ones an accessible interface that reports
 * no role, text or children. Qt asks the factory only when it first builds a widget's interface
 * and then keeps the result, so a widget should be marked before that.
 */
#include "AccessibleHidden.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace scrivla {

namespace {

constexpr const char* hiddenProperty = "scrivlaAccessibilityHidden";

class HiddenWidget final : public QAccessibleWidget {
public:
    explicit HiddenWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        state.focusable = false;
        return state;
    }

    // These three overrides must agree, or a tool could still reach the widgets inside.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenWidgetFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Null leaves an unmarked object to the other factories and Qt's default.
    if (!widget || !widget->property(hiddenProperty).toBool())
        return nullptr;
    return new HiddenWidget(widget);
}

} // namespace

void setAccessibilityHidden(QWidget* widget)
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(hiddenWidgetFactory); });
    widget->setProperty(hiddenProperty, true);
    // Keyboard focus would otherwise still land on a widget that tools cannot see.
    widget->setFocusPolicy(Qt::NoFocus);
}

bool isAccessibilityHidden(const QWidget* widget)
{
    return widget->property(hiddenProperty).toBool();
}

} // namespace scrivla
