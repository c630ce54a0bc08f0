#pragma once
// The texts a view shows a person that speak of this computer as a Mac: a
// Mac, macOS, its Keychain, menu bar, Touch ID or Globe key. Labels, button
// titles, tool tips, accessible descriptions and information popovers of the
// widgets a person can see are read. Apple Mail is named as Mail and never matches; Private AI's
// requirement, which names the machine it needs, is the one text allowed.

#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LabelText.h"
#include "ScrivlaCore/Model/PrivateAIError.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace scrivla::test {

inline QStringList textsCallingThisComputerAMac(const QWidget* root)
{
    static const QRegularExpression mac(QStringLiteral(R"(\bMac\b|Mac’s|macOS|Keychain|keychain|Touch ID|menu bar|Globe)"));
    const QString requirement = userMessage(PrivateAIErrorCase::incompatible);
    QStringList found;
    const auto check = [&](const QString& text) {
        if (!text.isEmpty() && text != requirement && mac.match(text).hasMatch())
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
