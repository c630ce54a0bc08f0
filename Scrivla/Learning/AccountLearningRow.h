#pragma once
// One Mail account in style learning: whether it is selected, over which
// period and from which Sent folder it is learned, and how far its sample and
// its learned profile have come. The full form (the Writing Style page)
// shows the sample in detail and offers gathering more or refreshing; the
// compact form (the welcome step) shows the state at a glance. The row never
// changes its plan: every control hands the store a copy with its one field
// changed, and the row follows the stored plan after each publication. Its
// only own state is whether the folder chooser is open. Main thread only.

#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/LearningStatus.h"

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

namespace scrivla {

class Clock;
class CoalescedRefresh;
class LearningScanButton;
class LinearProgressBar;
class MailLearningSource;
class PlainSymbolButton;
class SymbolLabel;
template <typename T>
class CompactPreferencePicker;
template <typename T>
class NativePreferencePicker;

struct AccountLearningRowOptions {
    // The sample depth the scan button asks for; none keeps the store's.
    std::optional<int> sampleGoal = std::nullopt;
    bool compact = false;
    // Each new present value opens the folder chooser.
    std::optional<QUuid> folderRequest = std::nullopt;
    // The accent of a host that tints its content (the welcome's cream); the
    // program's own accent otherwise.
    std::optional<QColor> accent = std::nullopt;
};

class AccountLearningRow final : public QWidget {
    Q_OBJECT

public:
    using Options = AccountLearningRowOptions;

    AccountLearningRow(AccountLearningPlan plan, MailLearningSource& store, Clock& clock, Options options = {},
                       QWidget* parent = nullptr);

    const AccountLearningPlan& plan() const { return m_plan; }
    bool compact() const { return m_options.compact; }
    bool choosingFolder() const { return m_choosingFolder; }
    // The caller's current request; a new present value opens the chooser
    // (refreshing Mail's folders when none are known), an absent one does
    // nothing.
    void setFolderRequest(std::optional<QUuid> request);

    QCheckBox* selectionToggle() const { return m_toggle; }
    CompactPreferencePicker<HistoryWindow>* periodPicker() const { return m_period; }
    QLabel* folderLabel() const { return m_folder; }
    PlainSymbolButton* folderButton() const { return m_folderButton; }
    QWidget* chooser() const { return m_chooser; }
    NativePreferencePicker<QString>* folderPicker() const { return m_folderPicker; }
    QLabel* chooserHint() const { return m_chooserHint; }
    SymbolLabel* warning() const { return m_warning; }
    // The detail lines; hidden ones are not shown.
    QLabel* sinceLabel() const { return m_since; }
    QLabel* statusTitle() const { return m_statusTitle; }
    QLabel* statusCount() const { return m_statusCount; }
    LinearProgressBar* progressBar() const { return m_bar; }
    QLabel* attemptLabel() const { return m_attempt; }
    QLabel* retainedLabel() const { return m_retained; }
    QLabel* stopLabel() const { return m_stop; }
    QLabel* savedProfileLabel() const { return m_savedProfile; }
    QLabel* lastSampleLabel() const { return m_lastSample; }
    SymbolLabel* readyLabel() const { return m_ready; }
    // The compact form's status line without a profile.
    QLabel* compactStatus() const { return m_compactStatus; }
    LearningScanButton* scanButton() const { return m_scanButton; }

    // Reads the stored plan and the store again.
    void refresh();

private:
    void updatePlan(AccountLearningPlan changed);
    void toggleChooser();
    void refreshChooser();

    AccountLearningPlan m_plan;
    MailLearningSource& m_store;
    Clock& m_clock;
    Options m_options;
    bool m_choosingFolder = false;
    CoalescedRefresh* m_refresh;

    QCheckBox* m_toggle;
    CompactPreferencePicker<HistoryWindow>* m_period;
    QLabel* m_folder;
    PlainSymbolButton* m_folderButton;
    QWidget* m_chooser;
    NativePreferencePicker<QString>* m_folderPicker;
    QLabel* m_chooserHint;
    std::vector<std::pair<QString, QString>> m_chooserEntries; // value, label
    SymbolLabel* m_warning;
    QWidget* m_details;
    QLabel* m_since;
    QDate m_sinceDate;
    std::optional<QDateTime> m_lastSampleAt;
    QWidget* m_statusLine;
    QLabel* m_statusTitle;
    QLabel* m_statusCount;
    LinearProgressBar* m_bar;
    QLabel* m_attempt;
    QLabel* m_retained;
    QLabel* m_stop;
    QLabel* m_savedProfile;
    QLabel* m_lastSample;
    SymbolLabel* m_ready;
    QLabel* m_compactStatus;
    LearningScanButton* m_scanButton;
};

// The components of a folder's path joined with " / ".
QString folderPathLabel(const MailFolder& folder);

} // namespace scrivla
