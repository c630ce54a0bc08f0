#pragma once
// What the Pre-Drafts views read of the inbox pre-draft store and the actions
// they hand to it. The store implements it (and, through it, the menu's
// `MenuPreDraftSource`); views and models never take the store itself.
//
// Readings have no side effect and reflect the store's state at the moment
// they are read; `changed()` follows every change of any of them. Actions
// return at once: slow work runs as the store's one work operation, and a
// refused change writes its reason to `error()`, never throws. Main thread
// only.

#include "Scrivla/Shell/MenuBarSources.h"

#include "ScrivlaCore/Model/DraftSuggestion.h"
#include "ScrivlaCore/PreDraft/InboxAccount.h"
#include "ScrivlaCore/PreDraft/InboxPreDraft.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftState.h"
#include "ScrivlaCore/PreDraft/PreDraftAccountOptions.h"
#include "ScrivlaCore/PreDraft/PreDraftAutomationSettings.h"
#include "ScrivlaCore/PreDraft/PreDraftHistoryEntry.h"
#include "ScrivlaCore/PreDraft/PreDraftUsage.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

namespace scrivla {

// The header state of the Pre-Drafts views, in rule order.
enum class PreDraftActivity {
    watching,  // on, and every condition of the next check holds
    idle,      // off, or a condition does not hold
    working,   // an operation runs on an enabled state
    attention, // an error text is shown
};

// "Active", "Paused", "Processing", "Error".
QString title(PreDraftActivity activity);

class InboxPreDraftSource : public MenuPreDraftSource {
    Q_OBJECT

public:
    using MenuPreDraftSource::MenuPreDraftSource;

    // Published state.
    // The signed-in owner's state as last loaded or saved; none until loaded.
    virtual const std::optional<InboxPreDraftState>& saved() const = 0;
    // Mail's accounts offered for selection.
    virtual const QList<InboxAccount>& accounts() const = 0;
    // An operation runs.
    virtual bool busy() const = 0;
    // `status()` (one line on the automation) is `MenuPreDraftSource`'s.
    virtual const std::optional<QString>& error() const = 0;
    // The state cannot be opened because no secret store runs: unlocking
    // cannot help; the work runs again once one starts.
    virtual bool secretStoreMissing() const = 0;
    // The link to Mail: "Connected", "Not checked", "Permission needed",
    // "Mail is busy", "Mail unavailable", "Mail is closed".
    virtual const QString& connection() const = 0;
    // Per-account error texts of the last inbox check, by account id.
    virtual const std::map<QString, QString>& accountErrors() const = 0;
    virtual const std::optional<PreDraftUsage>& serviceUsage() const = 0;
    virtual const std::optional<QString>& notificationStatus() const = 0;
    // The prepared reply being edited.
    virtual std::optional<QUuid> editingReply() const = 0;

    // Readings.
    // Prepared replies on offer, newest first; empty while signed out.
    virtual QList<InboxPreDraft> visibleReplies() const = 0;
    // `readyCount()` (ready visible replies) is `MenuPreDraftSource`'s.
    virtual int queuedCount() const = 0;
    // At most the 8 newest history entries.
    virtual QList<PreDraftHistoryEntry> recentHistory() const = 0;
    // Skipped today (the local calendar day), in history order.
    virtual QList<PreDraftHistoryEntry> skippedToday() const = 0;
    // Held back for the user's review, in history order.
    virtual QList<PreDraftHistoryEntry> needsReview() const = 0;
    // The service's usage of today; none in Private Mode or when unknown.
    virtual std::optional<PreDraftUsage> todayUsage() const = 0;
    virtual PreDraftActivity activity() const = 0;
    // The listed accounts that are chosen, in list order, joined by ", ".
    virtual QString selectedAccountNames() const = 0;
    virtual std::optional<qint64> successfulToday() const = 0;
    virtual qint64 attemptsToday() const = 0;
    virtual qint64 remainingToday() const = 0;

    // Actions.
    // Clears the waiting dates and the error, then checks the inboxes (on)
    // or the connection to Mail (off, signed in).
    virtual void checkNow() = 0;
    // Checks the connection to Mail and re-reads its accounts as an operation.
    virtual void connectMail() = 0;
    // Reads Mail's accounts quietly when none are listed and Mail runs.
    virtual void loadAccountsIfNeeded() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    // Chooses or drops one inbox (at most five).
    virtual void setAccounts(const QString& accountID, bool selected) = 0;
    // 1 to 50.
    virtual void setDailyLimit(qint64 limit) = 0;
    // Every automation setting goes through here. `invalidating` drops the
    // prepared replies and the queue (filtering and writing defaults);
    // schedule settings pass false.
    virtual void setAutomationOption(bool invalidating, std::function<void(PreDraftAutomationSettings&)> change) = 0;
    virtual void setSmartFiltering(bool on) = 0;
    // An empty code follows the conversation's language.
    virtual void setDefaultLanguage(const QString& code) = 0;
    // The excluded-senders field's text, split at ",", ";" and line feeds.
    virtual void setExclusions(const QString& text) = 0;
    // Options with every field none remove the account's entry.
    virtual void setAccountOptions(const PreDraftAccountOptions& options, const QString& accountID,
                                   bool invalidate) = 0;
    // On asks for notification permission first; off saves at once.
    virtual void setNotifications(bool on) = 0;
    virtual void clearReplies() = 0;
    virtual void openHistoryEntry(const PreDraftHistoryEntry& entry) = 0;

    // A prepared reply, as the view holds it. Each is checked again against
    // the session, the saved context and Mail first.
    // `completion` answers whether editing began; it is not called when the
    // check fails with an error (shown in `error()`).
    virtual void beginEditing(const InboxPreDraft& reply, std::function<void(bool)> completion) = 0;
    // Records the edit of suggestion `index` of the reply being edited.
    virtual void saveEdit(const QUuid& replyID, int index, const QString& text) = 0;
    virtual void endEditing() = 0;
    virtual void openInMail(const InboxPreDraft& reply) = 0;
    // Verifies the shown suggestion, asks when its check needs review and
    // puts its text on the pasteboard.
    virtual void copyPreparedReply(const InboxPreDraft& reply, const DraftSuggestion& suggestion) = 0;
};

} // namespace scrivla
