#pragma once
// The content of the Writing Style page's "Learning settings": the progress
// card while no run is under way (the page places it), the default period for
// newly connected accounts, the accounts with their Sent folders and periods
// (connecting Mail and refreshing its folders), the privacy choices, and the
// button that asks to forget every scan and style. It keeps no state of its
// own; the page asks for the confirmation of forgetting. Main thread only.

#include "LearningViewParts.h"
#include "ScrivlaCore/Learning/HistoryWindow.h"

#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AccountLearningRow;
class Clock;
class MailLearningSource;
class PersonalizationPrivacyView;
class PreferencesStore;
class ProgressSpinner;
class SettingsSection;
class VelmButton;
template <typename T>
class CompactPreferencePicker;

class LearningSettingsSection final : public QWidget {
    Q_OBJECT

public:
    LearningSettingsSection(MailLearningSource& store, PreferencesStore& preferences, Clock& clock,
                            QWidget* parent = nullptr);

    // Where the page puts the progress card while no run is under way.
    QVBoxLayout* progressSlot() const { return m_progressSlot; }
    CompactPreferencePicker<HistoryWindow>* defaultPeriodPicker() const { return m_defaultPeriod; }
    SettingsSection* accountsSection() const { return m_accounts; }
    VelmButton* connectButton() const { return m_connect; }
    VelmButton* refreshButton() const { return m_refreshFolders; }
    QWidget* connectingRow() const { return m_connecting; }
    // The account rows in plan order.
    std::vector<AccountLearningRow*> rows() const;
    // The dividers between rows, in order.
    std::vector<QWidget*> dividers() const;
    PersonalizationPrivacyView* privacy() const { return m_privacy; }
    VelmButton* forgetButton() const { return m_forget; }

    // Reads the store again; rows are made or removed only as plans come
    // and go.
    void refresh();

Q_SIGNALS:
    void forgetRequested();

private:
    MailLearningSource& m_store;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    QVBoxLayout* m_progressSlot;
    CompactPreferencePicker<HistoryWindow>* m_defaultPeriod;
    SettingsSection* m_accounts;
    VelmButton* m_connect;
    std::optional<AccountRowList> m_rows;
    VelmButton* m_refreshFolders;
    QWidget* m_connecting;
    PersonalizationPrivacyView* m_privacy;
    VelmButton* m_forget;
};

} // namespace scrivla
