#pragma once
// What the settings page tests look for in a widget tree: visible buttons,
// rows and labels by their text.

#include "Scrivla/UI/CompactPreferencesComponents.h"

#include <QAbstractButton>
#include <QLabel>

namespace scrivla::test {

// What the page tests look for in a widget tree.
inline QAbstractButton* visibleButton(const QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text && button->isVisibleTo(root->window()))
            return button;
    return nullptr;
}

inline CompactPreferenceRow* row(const QWidget* root, const QString& title)
{
    for (CompactPreferenceRow* row : root->findChildren<CompactPreferenceRow*>())
        if (row->titleLabel()->text() == title && row->isVisibleTo(root->window()))
            return row;
    return nullptr;
}

inline QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

inline QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

inline QLabel* labelWithText(const QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(root->window()))
            return label;
    return nullptr;
}

} // namespace scrivla::test
