#pragma once
// The quick reply actions card: a collapsible card in which the user renames
// the three quick reply actions and gives each optional instructions. It
// edits a working copy, loaded from the stored preferences each time the
// card comes on screen; only "Save actions" stores it, and only a valid copy
// that differs from what is stored. Nothing typed is trimmed or cut; an
// invalid copy only shows the limits and disables saving. Main thread only.

#include "ScrivlaCore/Model/QuickReplyAction.h"

#include <QList>
#include <QPlainTextEdit>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace scrivla {

class DisclosureButton;
class ExactPlainText;
class PreferencesStore;
class GrowingTextField;
class VelmButton;

class QuickReplyActionSettingsView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString footnote = QStringLiteral(
        "Three buttons stay visible. Names can use up to 18 characters; tone, length and your writing style still "
        "apply.");

    // The label of an action's intent.
    static QString label(QuickReplyIntent intent);
    // The limits message shown while the working copy is invalid.
    static QString limitsMessage();

    explicit QuickReplyActionSettingsView(PreferencesStore& preferences, QWidget* parent = nullptr);

    const QList<QuickReplyAction>& actions() const { return m_actions; }
    bool expanded() const;
    void setExpanded(bool expanded);
    // Whether every action of the working copy is valid.
    bool valid() const;

    // What a test or an assistive tool reaches, per position.
    DisclosureButton* disclosure() const { return m_disclosure; }
    QLineEdit* nameField(int index) const { return m_entries.at(index).name; }
    GrowingTextField* instructionsField(int index) const { return m_entries.at(index).instructions; }
    QLabel* counter(int index) const { return m_entries.at(index).counter; }
    QLabel* actionLabel(int index) const { return m_entries.at(index).label; }
    QLabel* limitsLine() const { return m_limits; }
    QAbstractButton* restoreButton() const { return m_restore; }
    VelmButton* saveButton() const { return m_save; }

    // The three operations of the card.
    void load();
    void restoreDefaults();
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QLabel* label = nullptr;
        QLabel* counter = nullptr;
        QLineEdit* name = nullptr;
        GrowingTextField* instructions = nullptr;
        ExactPlainText* exactInstructions = nullptr;
    };

    // Shows the working copy in the fields.
    void fill();
    // Counters, message and enabling, from the working copy.
    void refresh();

    PreferencesStore& m_preferences;
    QList<QuickReplyAction> m_actions;
    DisclosureButton* m_disclosure;
    QWidget* m_body;
    std::vector<Entry> m_entries;
    QLabel* m_limits;
    QAbstractButton* m_restore;
    VelmButton* m_save;
    bool m_filling = false;
};

} // namespace scrivla
