/*
 * Both classes answer reads straight from their public fields. Writing a field emits nothing, so a
 * view hears of it once the test calls `publish()` or, for the account, `set()`. Each action first
 * adds its name to `calls`; some then alter the state and emit, while others stop at the record.
 * The changes to the automation settings share one path, `change_`, which edits a copy and stores
 * it only if it is accepted.
 */
#pragma once
// An in-memory pre-draft store for the Pre-Drafts views: tests set what it
// publishes and read which actions the views asked for, in order. Only the
// plain consequences a view relies on are applied (a refused change leaves
// the state as it was); `publish()` emits `changed()`. With it, a fake
// account source whose sign-in and AI mode tests switch.

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/PreDraft/InboxPreDraftSource.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

namespace scrivla::test {

class FakeAccountSource final : public QObject, public AccountSource {
    Q_OBJECT

public:
    bool signedIn = true;
    AIMode mode = AIMode::cloud;

    // Emits even when both values stay the same, so a test can use it to force a refresh.
    void set(bool isSignedIn, AIMode aiMode)
    {
        signedIn = isSignedIn;
        mode = aiMode;
        Q_EMIT changed();
    }

    bool isSignedIn() const override { return signedIn; }
    bool canRestoreSession() const override { return false; }
    bool isRestoringSession() const override { return false; }
    bool isRenewingSession() const override { return false; }
    // Follows `signedIn` alone; the AI mode has no influence on it in this fake.
    bool needsSignInToDraft() const override { return !signedIn; }
    const std::optional<QString>& usageError() const override { return m_none; }
    const std::optional<QDateTime>& usageUpdatedAt() const override { return m_noDate; }
    AIMode aiMode() const override { return mode; }
    void prewarmPrivateEngine() override {}
    // The receiver is the context of the connection, so Qt drops the callback when the receiver is
    // destroyed. The returned handle lets the caller disconnect earlier.
    QMetaObject::Connection observeChanges(QObject* receiver, std::function<void()> onChange) override
    {
        return connect(this, &FakeAccountSource::changed, receiver, std::move(onChange));
    }

Q_SIGNALS:
    void changed();

private:
    // The getters return references and need an object that outlives the call. Nothing writes
    // these two, so they stay without a value.
    std::optional<QString> m_none;
    std::optional<QDateTime> m_noDate;
};

class FakeInboxPreDraftSource final : public InboxPreDraftSource {
    Q_OBJECT

public:
    // What it publishes.
    std::optional<InboxPreDraftState> state;
    QList<InboxAccount> accountList;
    bool isBusy = false;
    QString statusText = QStringLiteral("Ready when you are");
    // Set by a rejected change and not cleared by a later accepted one; a test that checks for the
    // absence of an error resets it first.
    std::optional<QString> errorText;
    bool noSecretStore = false;
    QString connectionText = QStringLiteral("Not checked");
    std::map<QString, QString> errors;
    // Answers both `serviceUsage()` and `todayUsage()`, so the two cannot differ here.
    std::optional<PreDraftUsage> usage;
    std::optional<QString> notificationText;
    // Set by `beginEditing` when it answers true by itself. If a test holds the completion and
    // calls it later, it has to set this field on its own.
    std::optional<QUuid> editing;
    QList<InboxPreDraft> replies;
    QList<PreDraftHistoryEntry> history;
    QList<PreDraftHistoryEntry> skipped;
    QList<PreDraftHistoryEntry> review;
    PreDraftActivity currentActivity = PreDraftActivity::idle;
    std::optional<qint64> successful;
    qint64 attempts = 0;
    // Independent of `attempts` and of the daily limit in `state`: changing either does not
    // recalculate it.
    qint64 remaining = 5;
    // Whether `beginEditing` finds the reply usable; none: it never answers
    // by itself, and `onBeginEditing` receives the completion.
    std::optional<bool> editingAnswer = true;
    std::function<void(std::function<void(bool)>)> onBeginEditing;
    // A refused daily limit or automation change sets this error instead.
    std::optional<QString> refusal;

    // What the views asked for, by action name ("setDailyLimit 12", …).
    QStringList calls;
    // The entry in `calls` carries just the index of a saved edit; the reply's ID and text are
    // kept here, in the same order.
    QList<std::pair<QUuid, QString>> savedEdits;
    std::optional<DraftSuggestion> copied;

    void publish() { Q_EMIT changed(); }

    // A reply without a status counts as ready too: of three replies with no status, `ready` and
    // some other status, two are counted.
    int readyCount() const override
    {
        return int(std::ranges::count_if(replies, [](const InboxPreDraft& reply) {
            return !reply.status || *reply.status == PreDraftStatus::ready;
        }));
    }
    bool enabled() const override { return state && state->enabled; }
    QString status() const override { return statusText; }

    const std::optional<InboxPreDraftState>& saved() const override { return state; }
    const QList<InboxAccount>& accounts() const override { return accountList; }
    bool busy() const override { return isBusy; }
    const std::optional<QString>& error() const override { return errorText; }
    bool secretStoreMissing() const override { return noSecretStore; }
    const QString& connection() const override { return connectionText; }
    const std::map<QString, QString>& accountErrors() const override { return errors; }
    const std::optional<PreDraftUsage>& serviceUsage() const override { return usage; }
    const std::optional<QString>& notificationStatus() const override { return notificationText; }
    std::optional<QUuid> editingReply() const override { return editing; }

    QList<InboxPreDraft> visibleReplies() const override { return replies; }
    // Zero both when there is no state and when the state has no queue.
    int queuedCount() const override { return state && state->queued ? int(state->queued->size()) : 0; }
    QList<PreDraftHistoryEntry> recentHistory() const override { return history; }
    QList<PreDraftHistoryEntry> skippedToday() const override { return skipped; }
    QList<PreDraftHistoryEntry> needsReview() const override { return review; }
    std::optional<PreDraftUsage> todayUsage() const override { return usage; }
    PreDraftActivity activity() const override { return currentActivity; }
    // Names come in the order of `accountList`, not in that of selection. A selected ID without a
    // listed account adds nothing, and without a state the result is empty.
    QString selectedAccountNames() const override
    {
        QStringList names;
        for (const InboxAccount& account : accountList)
            if (state && state->accountIDs.contains(account.id))
                names.append(account.name);
        return names.join(QStringLiteral(", "));
    }
    std::optional<qint64> successfulToday() const override { return successful; }
    qint64 attemptsToday() const override { return attempts; }
    qint64 remainingToday() const override { return remaining; }

    void checkNow() override { calls.append(QStringLiteral("checkNow")); }
    void connectMail() override { calls.append(QStringLiteral("connectMail")); }
    void loadAccountsIfNeeded() override { calls.append(QStringLiteral("loadAccountsIfNeeded")); }
    // Records the call and leaves `state` alone, so a test that needs pre-drafts switched on sets
    // the flag itself.
    void enable() override { calls.append(QStringLiteral("enable")); }
    void disable() override
    {
        calls.append(QStringLiteral("disable"));
        if (state)
            state->enabled = false;
        publish();
    }
    // Without a state the call is recorded, but nothing changes and nothing is emitted.
    void setAccounts(const QString& accountID, bool selected) override
    {
        calls.append(QStringLiteral("setAccounts %1 %2").arg(accountID).arg(selected));
        if (!state)
            return;
        // The size is checked before the insertion: with four accounts a fifth goes in, and with
        // five the selection is refused and the set stays as it was. Deselecting has no such
        // limit.
        if (selected && state->accountIDs.size() >= 5) {
            errorText = QStringLiteral("Choose up to five inbox accounts.");
        } else if (selected) {
            state->accountIDs.insert(accountID);
        } else {
            state->accountIDs.remove(accountID);
        }
        publish();
    }
    void setDailyLimit(qint64 limit) override
    {
        calls.append(QStringLiteral("setDailyLimit %1").arg(limit));
        // Both ends are allowed: 1 and 50 are stored, 0 and 51 set the error and leave the old
        // limit. `changed()` is emitted either way, so the view shows the error or the new value.
        if (limit < 1 || limit > 50)
            errorText = QStringLiteral("Choose a daily limit between 1 and 50.");
        else if (state)
            state->dailyLimit = limit;
        publish();
    }
    void setAutomationOption(bool invalidating, std::function<void(PreDraftAutomationSettings&)> change) override
    {
        calls.append(QStringLiteral("setAutomationOption %1").arg(invalidating));
        change_(invalidating, std::move(change));
    }
    // Applies the change to a copy of the settings and stores it only if no refusal is set and the
    // result is valid, so a rejected change leaves no half-made settings behind. Without a state
    // the function is not even run.
    void change_(bool invalidating, const std::function<void(PreDraftAutomationSettings&)>& change)
    {
        if (!state)
            return;
        PreDraftAutomationSettings settings = state->automation();
        change(settings);
        if (refusal || !settings.valid()) {
            // A refusal set by the test wins over validation: its text is shown even if the
            // settings would have been valid.
            errorText = refusal.value_or(QStringLiteral("Check the settings and try again."));
        } else {
            state->setAutomation(settings);
            // Replies are dropped only after the change was accepted; a rejected one keeps them,
            // even if it would have invalidated them.
            if (invalidating)
                replies.clear();
        }
        publish();
    }
    void setSmartFiltering(bool on) override
    {
        calls.append(QStringLiteral("setSmartFiltering %1").arg(on));
        change_(true, [on](PreDraftAutomationSettings& settings) { settings.smartFiltering = on; });
    }
    void setDefaultLanguage(const QString& code) override
    {
        calls.append(QStringLiteral("setDefaultLanguage %1").arg(code));
        change_(true, [code](PreDraftAutomationSettings& settings) {
            // An empty code means that no default language is set, and is stored as no value, not
            // as an empty string.
            settings.defaultLanguage = code.isEmpty() ? std::nullopt : std::optional(code);
        });
    }
    // Splits at commas, semicolons and line breaks and skips blank pieces, so "a.com,,b.com" gives
    // two. One piece that `exclusion()` rejects abandons the whole list: the error is published
    // and the stored exclusions stay as they were.
    void setExclusions(const QString& text) override
    {
        calls.append(QStringLiteral("setExclusions ") + text);
        QStringList entries;
        for (const QString& piece : text.split(QRegularExpression(QStringLiteral("[,;\\n]")))) {
            if (piece.trimmed().isEmpty())
                continue;
            const std::optional<QString> entry = PreDraftAutomationSettings::exclusion(piece);
            if (!entry) {
                errorText = QStringLiteral("Enter valid sender addresses or domains, separated by commas.");
                publish();
                return;
            }
            // Compares what `exclusion()` returned and not the typed piece, so two spellings it
            // maps to the same entry are kept once.
            if (!entries.contains(*entry))
                entries.append(*entry);
        }
        // Sorted, so the stored list does not depend on the order in which the entries were typed.
        entries.sort();
        change_(true, [entries](PreDraftAutomationSettings& settings) { settings.excludedSenders = entries; });
    }
    void setAccountOptions(const PreDraftAccountOptions& options, const QString& accountID, bool invalidate) override
    {
        calls.append(QStringLiteral("setAccountOptions %1 %2").arg(accountID).arg(invalidate));
        change_(invalidate, [options, accountID](PreDraftAutomationSettings& settings) {
            // Options equal to the defaults remove the account's entry, so the map holds only
            // accounts that differ from them.
            if (options == PreDraftAccountOptions{})
                settings.accountOptions.erase(accountID);
            else
                settings.accountOptions[accountID] = options;
        });
    }
    void setNotifications(bool on) override { calls.append(QStringLiteral("setNotifications %1").arg(on)); }
    void clearReplies() override { calls.append(QStringLiteral("clearReplies")); }
    void openHistoryEntry(const PreDraftHistoryEntry& entry) override
    {
        calls.append(QStringLiteral("openHistoryEntry ") + entry.messageKey);
    }
    // With an answer set, the completion runs before this call returns. Without one, it is handed
    // to `onBeginEditing` for the test to call when it likes, and if that is empty too, it is
    // dropped and the view stays waiting.
    void beginEditing(const InboxPreDraft& reply, std::function<void(bool)> completion) override
    {
        calls.append(QStringLiteral("beginEditing"));
        if (!editingAnswer) {
            if (onBeginEditing)
                onBeginEditing(std::move(completion));
            return;
        }
        // Set before the completion runs, so a view that asks for `editingReply()` inside it
        // already sees this reply. An answer of false leaves the former value.
        if (*editingAnswer)
            editing = reply.id;
        completion(*editingAnswer);
    }
    // The edit is recorded but not written into `replies`, so a view that reads them again still
    // gets the old text.
    void saveEdit(const QUuid& replyID, int index, const QString& text) override
    {
        calls.append(QStringLiteral("saveEdit %1").arg(index));
        savedEdits.append({replyID, text});
    }
    void endEditing() override
    {
        calls.append(QStringLiteral("endEditing"));
        editing.reset();
    }
    void openInMail(const InboxPreDraft&) override { calls.append(QStringLiteral("openInMail")); }
    void copyPreparedReply(const InboxPreDraft&, const DraftSuggestion& suggestion) override
    {
        calls.append(QStringLiteral("copyPreparedReply"));
        // Holds the latest copied suggestion; an earlier one is overwritten, while `calls` has an
        // entry for each copy.
        copied = suggestion;
    }
};

} // namespace scrivla::test
