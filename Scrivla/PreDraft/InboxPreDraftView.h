#pragma once
// The settings window's Pre-Drafts page, a view over the inbox pre-draft
// store's read interface and the account. Signed out it shows the heading
// and a card that leads to the account page. Signed in: the header card and
// status lines, the error card while the store reports one, the queue of
// prepared replies with the processing history, and, once the owner's state
// is loaded, the Mail accounts card and the automation settings; the
// explanation closes the page.
//
// The page owns only its transient state (`PreDraftPaneState`); every
// section re-reads the stores on each of their changes, with its controls'
// signals blocked, so a change the store refuses springs back. The enable
// and clear confirmations, the reply detail sheet and the account options
// popover are shown while the state asks for them. Main thread only.

#include "PreDraftPaneState.h"

#include "ScrivlaCore/PreDraft/InboxPreDraft.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QFrame;
class QMessageBox;
class QVBoxLayout;

namespace scrivla {

namespace platform {
class Workspace;
} // namespace platform

class AccountSource;
class AppTypography;
class Clock;
class DisclosureButton;
class InboxPreDraftSource;
class PreDraftAccountsCard;
class PreDraftErrorCard;
class PreDraftFilteringCard;
class PreDraftHeaderCard;
class PreDraftHistorySection;
class PreDraftHowItWorks;
class PreDraftPaneActions;
class PreDraftQueueSection;
class PreDraftScheduleCard;
class PreDraftStatusLines;
class PreparedReplyDetailView;
class VelmGlassCard;

class InboxPreDraftView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 640;
    static constexpr int sheetHeight = 440;

    // What the settings window does for the page.
    struct Callbacks {
        std::function<void()> openAccount;
        std::function<void()> openPermissions;
        std::function<void()> openMail;
    };
    // The services the page reads beside the two stores. Without a
    // workspace Mail counts as not running.
    struct Services {
        AppTypography& typography;
        Clock& clock;
        platform::Workspace* workspace = nullptr;
    };

    InboxPreDraftView(InboxPreDraftSource& store, AccountSource& ai, Callbacks callbacks, Services services,
                      QWidget* parent = nullptr);
    ~InboxPreDraftView() override;

    InboxPreDraftSource& store() const { return m_store; }
    AccountSource& ai() const { return m_ai; }
    const Callbacks& callbacks() const { return m_callbacks; }
    AppTypography& typography() const { return m_services.typography; }
    Clock& clock() const { return m_services.clock; }
    platform::Workspace* workspace() const { return m_services.workspace; }
    PreDraftPaneActions& actions() const { return *m_actions; }
    const PreDraftPaneState& state() const { return m_state; }

    // The visible prepared reply `selected` names; none otherwise.
    std::optional<InboxPreDraft> selectedReply() const;
    // `showAccounts` when set; else expanded while nothing is chosen.
    bool accountsExpanded() const;
    // The enable confirmation's message, built from the current selection,
    // limit and AI mode.
    QString consentMessage() const;
    // Mail runs now.
    bool mailRunning() const;

    // View-state changes; each redraws what depends on it.
    void setConsent(bool consent);
    void setConfirmClear(bool confirm);
    void setSearch(const QString& search);
    void setShowAccounts(std::optional<bool> show);
    void setAccountOptions(std::optional<InboxAccount> account);
    void setCustomLimit(bool custom);
    void setLimitText(const QString& text);
    void setExclusions(const QString& text);
    void setDefaultSignature(const QString& text);
    void setShowAutomationSettings(bool show);
    void setShowProcessingHistory(bool show);
    void setInspectPreparedContext(bool inspect);
    // Opens the detail on `reply`: suggestion 0, its prepared text loaded.
    void openDetail(const InboxPreDraft& reply);
    // None closes the detail sheet.
    void setSelected(std::optional<QUuid> selected);
    // Loads the suggestion's prepared text into the editor.
    void setChoice(int choice);
    // The user's edit of the shown suggestion: kept and handed to the store.
    void editText(const QString& text);

    // The pieces, for the settings window's tests and shots.
    QWidget* signedOutCard() const { return m_signedOut; }
    QAbstractButton* signedOutButton() const { return m_signedOutButton; }
    PreDraftHeaderCard* headerCard() const { return m_header; }
    PreDraftStatusLines* statusLines() const { return m_statusLines; }
    PreDraftErrorCard* errorCard() const { return m_errorCard; }
    PreDraftQueueSection* queueSection() const { return m_queue; }
    PreDraftHistorySection* historySection() const { return m_history; }
    QWidget* queueCard() const { return m_queueCard; }
    PreDraftAccountsCard* accountsCard() const { return m_accounts; }
    QWidget* accountsCardFrame() const { return m_accountsFrame; }
    QWidget* automationCard() const { return m_automationFrame; }
    DisclosureButton* automationDisclosure() const { return m_automationDisclosure; }
    QWidget* automationBlock() const { return m_automationBlock; }
    PreDraftScheduleCard* scheduleCard() const { return m_schedule; }
    PreDraftFilteringCard* filteringCard() const { return m_filtering; }
    PreDraftHowItWorks* howItWorks() const { return m_howItWorks; }
    QMessageBox* consentDialog() const;
    QMessageBox* clearDialog() const;
    QDialog* detailSheet() const;
    PreparedReplyDetailView* detailView() const;
    QFrame* optionsPopover() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();
    void accountChanged();
    void appeared();
    void render();
    void presentConsent();
    void presentClear();
    void presentDetail();
    void presentOptions();
    void followVisibleReplies();
    void followDailyLimit();

    InboxPreDraftSource& m_store;
    AccountSource& m_ai;
    Callbacks m_callbacks;
    Services m_services;
    std::unique_ptr<PreDraftPaneActions> m_actions;
    PreDraftPaneState m_state;
    // What the hooks compare with: the last seen limit and visible ids.
    std::optional<qint64> m_seenLimit;
    bool m_seenState = false;
    bool m_signedIn = false;

    QWidget* m_signedOut = nullptr;
    QAbstractButton* m_signedOutButton = nullptr;
    QWidget* m_signedInContent = nullptr;
    PreDraftHeaderCard* m_header = nullptr;
    PreDraftStatusLines* m_statusLines = nullptr;
    QWidget* m_errorFrame = nullptr;
    PreDraftErrorCard* m_errorCard = nullptr;
    QWidget* m_queueCard = nullptr;
    PreDraftQueueSection* m_queue = nullptr;
    PreDraftHistorySection* m_history = nullptr;
    QWidget* m_accountsFrame = nullptr;
    PreDraftAccountsCard* m_accounts = nullptr;
    QWidget* m_automationFrame = nullptr;
    DisclosureButton* m_automationDisclosure = nullptr;
    QWidget* m_automationBlock = nullptr;
    PreDraftScheduleCard* m_schedule = nullptr;
    PreDraftFilteringCard* m_filtering = nullptr;
    PreDraftHowItWorks* m_howItWorks = nullptr;

    QPointer<QMessageBox> m_consentDialog;
    QPointer<QMessageBox> m_clearDialog;
    QPointer<QDialog> m_detailSheet;
    QPointer<PreparedReplyDetailView> m_detailView;
    QPointer<QFrame> m_optionsPopover;
};

} // namespace scrivla
