#pragma once
// The welcome's "Learn your style" step: the header; a summary of the
// learned styles; the Mail accounts with their periods and Sent folders (or
// finding them, or the profile still opening); pausing a running sample;
// the store's error; the switch that applies the learned styles; where
// learning runs and how it works. It is drawn from the learning store alone,
// once per event-loop turn after the store's publications, and keeps the
// account rows of plans that stay. Its buttons call one store operation each
// and start no work of their own; the store ignores a call that does not fit
// its state. The flow reaches each account's row by its plan id to scroll to
// it and to open its folder chooser. Main thread only.

#include "WelcomeStepTable.h"
#include "Scrivla/Learning/LearningViewParts.h"

#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace scrivla {

class AccountLearningRow;
class CoalescedRefresh;
class DisclosureButton;
class MailLearningSource;
class PlainSymbolButton;
class ProgressSpinner;
class SymbolLabel;
class VelmButton;
class VelmSwitch;
class WelcomeBox;
struct StyleLearningSetup;

class WelcomeStyleLearning final : public QWidget, public WelcomeFolderFixing {
    Q_OBJECT

public:
    static constexpr int sampleGoal = 40;

    // The summary's title and counts line for a state of the store.
    static QString summaryTitle(bool scanning, qint64 readyCount);
    static QString countsLine(const StyleLearningSetup& setup, const QLocale& locale);
    // The summary's symbol while no sample runs.
    static QString summarySymbol(const StyleLearningSetup& setup);

    // `store` and the context's services outlive the step.
    WelcomeStyleLearning(MailLearningSource& store, const WelcomeStepContext& context, QWidget* parent = nullptr);

    // WelcomeFolderFixing
    QWidget* rowForPlan(const QString& planID) const override;
    void requestFolder(const QString& planID, const QUuid& request) override;

    // The parts, for tests.
    WelcomeBox* summaryCard() const { return m_summary; }
    // The spinner while a sample runs, else the symbol.
    QWidget* summaryIcon() const;
    const QString& shownSymbol() const { return m_symbol; }
    QLabel* summaryTitleLabel() const { return m_title; }
    QLabel* countsLabel() const { return m_counts; }
    QLabel* phaseLabel() const { return m_phase; }
    QWidget* preparingRow() const { return m_preparing; }
    VelmButton* findButton() const { return m_find; }
    QWidget* accountsCard() const { return m_accounts; }
    QLabel* selectedLabel() const { return m_selected; }
    std::vector<AccountLearningRow*> rows() const;
    std::vector<QWidget*> dividers() const;
    PlainSymbolButton* refreshButton() const { return m_refreshFolders; }
    QWidget* readingRow() const { return m_reading; }
    VelmButton* pauseButton() const { return m_pause; }
    SymbolLabel* errorLine() const { return m_error; }
    QWidget* styleToggleLine() const { return m_toggleLine; }
    VelmSwitch* styleToggle() const { return m_toggle; }
    SymbolLabel* privacyBadge() const { return m_privacy; }
    DisclosureButton* howItWorks() const { return m_how; }
    QLabel* howItWorksText() const { return m_howText; }

    // Draws the store's state now.
    void refresh();

private:
    void refreshRows();

    MailLearningSource& m_store;
    Clock& m_clock;
    QLocale m_locale;
    std::optional<QString> m_folderToFix;
    QUuid m_folderRequest;
    CoalescedRefresh* m_refresh;

    WelcomeBox* m_summary;
    QStackedLayout* m_icon;
    ProgressSpinner* m_spinner;
    QLabel* m_symbolLabel;
    QString m_symbol;
    QLabel* m_title;
    QLabel* m_counts;
    QLabel* m_phase;
    QWidget* m_preparing;
    VelmButton* m_find;
    QWidget* m_accounts;
    QLabel* m_selected;
    std::optional<AccountRowList> m_rows;
    PlainSymbolButton* m_refreshFolders;
    QWidget* m_reading;
    VelmButton* m_pause;
    SymbolLabel* m_error;
    QWidget* m_toggleLine;
    VelmSwitch* m_toggle;
    SymbolLabel* m_privacy;
    DisclosureButton* m_how;
    QLabel* m_howText;
};

} // namespace scrivla
