#pragma once
// The texts a view shows a person that speak of this computer as a Mac (as
// `callsThisComputerAMac` reads one). Labels, button titles, tool tips,
// accessible descriptions and information popovers of the widgets a person
// can see are read.

#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LabelText.h"
#include "tests/support/ThisComputerText.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace scrivla::test {

inline QStringList textsCallingThisComputerAMac(const QWidget* root)
{
    QStringList found;
    const auto check = [&](const QString& text) {
        if (callsThisComputerAMac(text))
            found << text;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(const_cast<QWidget*>(root));
    for (const QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            check(label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            check(shownLabel(button->text()));
        if (const auto* information = qobject_cast<const PreferencesInfoButton*>(widget))
            check(information->detail());
        check(widget->toolTip());
        check(widget->accessibleDescription());
    }
    return found;
}

} // namespace scrivla::test
