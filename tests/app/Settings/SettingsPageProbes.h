#pragma once
// What the settings page tests look for in a widget tree: visible buttons,
// rows and labels by their text.

#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LabelText.h"

#include <QAbstractButton>
#include <QLabel>

namespace scrivla::test {

// Pages draw their sections again on every store change; the old widgets
// are hidden at once and deleted only when the event loop next runs, so
// lookups go by what is on screen.
template <typename T>
QList<T*> visibleChildren(const QWidget* root, const QString& name = {})
{
    QList<T*> shown;
    for (T* child : root->findChildren<T*>(name))
        if (child->isVisibleTo(root->window()))
            shown << child;
    return shown;
}

// The one widget of that type and name on screen; none when there is none.
template <typename T>
T* visibleChild(const QWidget* root, const QString& name = {})
{
    const QList<T*> shown = visibleChildren<T>(root, name);
    return shown.isEmpty() ? nullptr : shown.first();
}

// By the text the button shows (its label read as `shownLabel` reads it).
inline QAbstractButton* visibleButton(const QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (shownLabel(button->text()) == text && button->isVisibleTo(root->window()))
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
