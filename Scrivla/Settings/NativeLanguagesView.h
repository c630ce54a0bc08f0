#pragma once
// The user's native languages as a compact page (the welcome embeds it): a
// title, an explanation, one row per stored language in order (the first
// tagged "Translation default") with its remove button, and the "Add a
// language" menu of the languages not chosen. It shows the stored list afresh
// at every change of the preferences. Main thread only.

#include <QWidget>

#include <functional>

class QMenu;
class QVBoxLayout;

namespace scrivla {

class PreferencesStore;
class VelmButton;
struct ReplyPreferences;

// The one way the native-language views change the list: copy the
// preferences, apply `change` and store the copy, also when nothing changed.
void changeNativeLanguages(PreferencesStore& preferences, const std::function<void(ReplyPreferences&)>& change);

// The compact page: a title, an explanation, one row per language (the
// first tagged "Translation default") and the "Add a language" menu.
class NativeLanguagesView final : public QWidget {
    Q_OBJECT

public:
    explicit NativeLanguagesView(PreferencesStore& preferences, QWidget* parent = nullptr);

    VelmButton* addButton() const { return m_add; }
    QMenu* addMenu() const { return m_menu; }
    // The rows' widgets, in list order.
    QList<QWidget*> rows() const;

private:
    void render();

    PreferencesStore& m_preferences;
    QVBoxLayout* m_rows;
    VelmButton* m_add;
    QMenu* m_menu;
};

} // namespace scrivla
