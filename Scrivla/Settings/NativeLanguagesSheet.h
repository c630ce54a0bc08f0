#pragma once
// The sheet of the user's native languages on the Preferences page: the
// stored list in its order with the translation default first, "Make
// default", remove, and "Add language" with the language search in a popup
// below it. It shows the stored list afresh at every change of the
// preferences and keeps no copy; every control stores at once (see
// `changeNativeLanguages`). Main thread only.

#include "NativeLanguageSearch.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>


class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class AppTypography;
class PreferencesStore;

// The sheet: a window-modal dialog 480 wide whose height follows its
// content. "Done" and Escape close it.
class NativeLanguagesSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 480;

    // The list card's height for `count` languages: 84 empty, else 52 per
    // language for at most four.
    static int listHeight(qsizetype count);
    // A code's badge: its first two characters, upper-cased.
    static QString badge(const QString& code);

    NativeLanguagesSheet(PreferencesStore& preferences, AppTypography& typography, QWidget* parent = nullptr);

    QAbstractButton* doneButton() const { return m_done; }
    QAbstractButton* addButton() const { return m_add; }
    QLabel* countLabel() const { return m_count; }
    QScrollArea* listCard() const { return m_list; }
    // The rows' widgets, in list order.
    QList<QWidget*> rows() const;
    // The search popup while it is open.
    QWidget* searchPopup() const { return m_popup; }
    NativeLanguageSearch* search() const { return m_search; }

    void openSearch();
    // The search's pick: adds `code` when the list takes it, and closes the
    // search either way.
    void add(const QString& code);

private:
    void render();

    PreferencesStore& m_preferences;
    QAbstractButton* m_done;
    QLabel* m_count;
    QScrollArea* m_list;
    QVBoxLayout* m_rows;
    QAbstractButton* m_add;
    QPointer<QWidget> m_popup;
    QPointer<NativeLanguageSearch> m_search;
};

} // namespace scrivla
