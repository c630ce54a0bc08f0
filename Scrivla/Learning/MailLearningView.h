#pragma once
// The settings window's "Writing style" page: what was learned of the user's
// writing on this machine, one profile per Mail account with its
// measurements; the switch that applies the learned style; unlocking the
// sealed profile; the style test; the progress of a learning run; and the
// learning settings. The page owns no data: it is drawn from the learning
// store once per event-loop turn after the store's publications, and its
// only own state is whether the settings are open, which profiles are open,
// and the forget confirmation. Main thread only.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <set>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class AppTypography;
class Clock;
class CoalescedRefresh;
class CompactPreferenceRow;
class CompactPreferenceSwitch;
class DisclosureButton;
class LearnedProfileView;
class LearningProgressView;
class LearningSettingsSection;
class MailLearningSource;
class PreferencesStore;
class SettingsSection;
class SymbolLabel;
class VelmButton;
class WritingStyleTestView;

class MailLearningView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString forgetTitle = QStringLiteral("Forget all scans and writing styles?");
    static inline const QString forgetMessage = QStringLiteral(
        "This removes local progress, account choices and style measurements. Your emails in Apple Mail stay "
        "untouched.");

    MailLearningView(MailLearningSource& store, AccountStore& ai, PreferencesStore& preferences, Clock& clock,
                     AppTypography& typography, QWidget* parent = nullptr);

    CompactPreferenceRow* personalizationRow() const { return m_personalization; }
    CompactPreferenceSwitch* styleSwitch() const { return m_styleSwitch; }
    SettingsSection* learnedSection() const { return m_learned; }
    QWidget* lockedBlock() const { return m_locked; }
    VelmButton* unlockButton() const { return m_unlock; }
    VelmButton* chooseButton() const { return m_choose; }
    // The profile rows and the separators between them, in order.
    std::vector<LearnedProfileView*> profiles() const;
    std::vector<QWidget*> separators() const;
    // Null while no profile is ready.
    WritingStyleTestView* styleTest() const { return m_styleTest; }
    SymbolLabel* errorLine() const { return m_error; }
    LearningProgressView* progressCard() const { return m_progress; }
    // True while the card sits at the page's top (a run is under way).
    bool progressAtTop() const;
    DisclosureButton* learningDisclosure() const { return m_disclosure; }
    LearningSettingsSection* learningSettings() const { return m_settings; }
    bool showLearning() const { return m_showLearning; }
    void setShowLearning(bool shown);
    const std::set<QString>& expandedProfiles() const { return m_expanded; }
    // Open while the user decides; null otherwise.
    QMessageBox* forgetConfirmation() const { return m_forget; }

    // Redraws now.
    void refresh();
    // Runs a refresh the store's publications asked for, now.
    void flushRefresh();

private:
    void toggleProfile(const QString& accountID);
    void confirmForget();

    MailLearningSource& m_store;
    AccountStore& m_ai;
    Clock& m_clock;
    CoalescedRefresh* m_refresh;
    bool m_showLearning = false;
    std::set<QString> m_expanded;

    CompactPreferenceRow* m_personalization;
    CompactPreferenceSwitch* m_styleSwitch;
    SettingsSection* m_learned;
    QWidget* m_locked;
    VelmButton* m_unlock;
    VelmButton* m_choose;
    QVBoxLayout* m_profilesLayout;
    struct Entry {
        LearnedProfileView* view = nullptr;
        QWidget* separator = nullptr;
    };
    std::vector<Entry> m_entries;
    QVBoxLayout* m_styleTestSlot;
    WritingStyleTestView* m_styleTest = nullptr;
    SymbolLabel* m_error;
    QVBoxLayout* m_topProgressSlot;
    LearningProgressView* m_progress;
    DisclosureButton* m_disclosure;
    LearningSettingsSection* m_settings;
    QPointer<QMessageBox> m_forget;
};

} // namespace scrivla
