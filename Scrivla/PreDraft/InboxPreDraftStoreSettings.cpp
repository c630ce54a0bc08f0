// The store's settings actions and saves, the connection to Mail, the
// notification permission, the inbox choice, the history queries and the
// saves of an edited prepared reply.

#include "InboxPreDraftStore.h"

#include "Platform/Notifications/Notifications.h"
#include "Scrivla/Account/AccountStore.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"
#include "ScrivlaCore/Support/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace scrivla {

// Saves and short bodies.

void InboxPreDraftStore::changeSettings(bool invalidating, const std::function<void(InboxPreDraftState&)>& change)
{
    assertMainThread();
    // Until a state has been loaded there is nothing to change, and the call ends without an error
    // message.
    if (!m_saved)
        return;
    // A settings save still under way is published by the interruption, so
    // this change builds on it.
    interruptWork();
    // The change is made on a copy taken after the interruption. If the result fails valid()
    // below, the copy is dropped and m_saved is not touched by it.
    InboxPreDraftState copy = *m_saved;
    copy.recoverInterruptedWork(now());
    change(copy);
    // Invalidation runs after the change and before the check, so it works on the new settings and
    // valid() judges the state exactly as it would be written.
    if (invalidating)
        invalidateAll(copy, m_optIn.invalidateContext());
    if (!copy.valid()) {
        setError(checkSettingsText);
        return;
    }
    // The copy is kept here while its save runs. saveSettings() clears it on success or failure
    // but leaves it when the save is cancelled, since an interruption may still need it.
    m_pendingSettings = copy;
    startWorkCycle([this, copy](Operation operation) { return saveSettings(copy, operation); });
}

// The state is taken by value because a coroutine can outlive the caller's variables once it
// suspends.
QCoro::Task<void> InboxPreDraftStore::saveSettings(InboxPreDraftState state, Operation operation)
{
    try {
        auto save = persist(std::move(state), operation);
        co_await std::move(save);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A cancelled save may already have been followed by a newer change that put its own copy
        // in m_pendingSettings, so only a failure of the operation still in force clears the
        // field.
        if (!operation.token.isCancelled())
            m_pendingSettings.reset();
        throw;
    }
    m_pendingSettings.reset();
    m_settingsUnsaved = false;
    // A next check set in the past is due at once, so new settings need not wait out the old
    // interval.
    m_nextCheck = distantPast();
    // The parameter was moved into persist(), so the status is read from m_saved.
    setStatus(m_saved && m_saved->enabled ? QStringLiteral("Settings saved") : QStringLiteral("Paused · settings saved"));
}

void InboxPreDraftStore::setAccountOptions(const PreDraftAccountOptions& options, const QString& accountID,
                                           bool invalidate)
{
    // Capturing by reference works because changeSettings() runs the change before it returns;
    // only the save goes on afterwards.
    changeSettings(invalidate, [&](InboxPreDraftState& state) {
        PreDraftAutomationSettings settings = state.automation();
        // Options equal to the defaults are stored as no entry at all, so a missing account and an
        // account with default options mean the same.
        if (options == PreDraftAccountOptions{})
            settings.accountOptions.erase(accountID);
        else
            settings.accountOptions[accountID] = options;
        state.setAutomation(std::move(settings));
    });
}

void InboxPreDraftStore::connectMail()
{
    startWorkCycle([this](Operation operation) { return connectBody(operation); });
}

// The stored state is loaded before Mail is asked for its accounts, and the connection is reported
// as made only after the listing has come back.
QCoro::Task<void> InboxPreDraftStore::connectBody(Operation operation)
{
    auto load = loadState(true, operation);
    co_await std::move(load);
    auto listing = m_reader.accounts(operation.token);
    QList<InboxAccount> accounts = co_await std::move(listing);
    // The operation may have been cancelled while the listing was awaited. Throwing here keeps its
    // late answer out of the account list.
    if (operation.token.isCancelled())
        throw CancellationError();
    setAccountsList(std::move(accounts));
    ensureCurrent(operation);
    setConnection(connected);
    setAccountErrors({});
    setStatus(m_saved && m_saved->enabled ? QStringLiteral("Watching selected inboxes")
                                          : QStringLiteral("Ready when you are"));
}

QCoro::Task<void> InboxPreDraftStore::refreshAccounts(CancellationToken token)
{
    // The work stops when either the store's lifetime token or the task's own token is cancelled.
    const LinkedToken alive(m_lifetime, token);
    try {
        auto listing = m_reader.accounts(alive.token());
        QList<InboxAccount> accounts = co_await std::move(listing);
        // Another path, such as connectBody(), may have filled the list during the wait. That list
        // is kept and this answer is dropped.
        if (alive.isCancelled() || !m_accounts.isEmpty())
            co_return;
        setAccountsList(std::move(accounts));
    } catch (const std::exception&) {
        // Quiet: the next check of the connection says what is wrong.
    }
}

void InboxPreDraftStore::enable()
{
    assertMainThread();
    if (!m_saved || m_saved->accountIDs.isEmpty()) {
        setError(QStringLiteral("Choose at least one inbox account first."));
        return;
    }
    startWorkCycle([this](Operation operation) { return enableWatching(operation); });
}

// The account check of enable() is repeated after the load, because m_saved may hold something
// else by the time the wait is over.
QCoro::Task<void> InboxPreDraftStore::enableWatching(Operation operation)
{
    auto load = loadState(true, operation);
    co_await std::move(load);
    if (!m_saved || m_saved->accountIDs.isEmpty())
        co_return;
    InboxPreDraftState copy = *m_saved;
    copy.enabled = true;
    copy.consentVersion = 1;
    // Each time watching is enabled its start moves to the present and the last successful check
    // is forgotten, so the state carries no check time from an earlier period.
    copy.watchStartedAt = now();
    copy.lastSuccessfulCheck.reset();
    // The owner is copied out first, because the next line moves the state away.
    const QString owner = copy.ownerID;
    auto save = persist(std::move(copy), operation);
    co_await std::move(save);
    // The opt-in is granted only once the enabled state has been saved. If persist() throws, this
    // line is not reached.
    m_optIn.allow(owner);
    m_retryAfter = distantPast();
    m_nextCheck = distantPast();
    setStatus(QStringLiteral("Watching for new unread emails"));
}

void InboxPreDraftStore::disable()
{
    assertMainThread();
    if (!m_saved)
        return;
    // The opt-in is withdrawn before anything else, so pausing does not depend on the interruption
    // or on the write that follows.
    m_optIn.revoke(m_saved->ownerID);
    interruptWork();
    InboxPreDraftState copy = *m_saved;
    copy.recoverInterruptedWork(now());
    copy.enabled = false;
    // The paused state is put in memory at once and written afterwards, so the store already reads
    // as disabled while finishDisable() is waiting for its save.
    setSaved(copy);
    startWorkCycle([this, copy](Operation operation) { return finishDisable(copy, operation); });
}

QCoro::Task<void> InboxPreDraftStore::finishDisable(InboxPreDraftState state, Operation operation)
{
    auto save = persist(std::move(state), operation);
    co_await std::move(save);
    // The state it wrote holds any settings change an interruption published.
    m_settingsUnsaved = false;
    setStatus(QStringLiteral("Paused · prepared replies stay available"));
}

void InboxPreDraftStore::setNotifications(bool on)
{
    assertMainThread();
    // Turning notifications on needs an answer from the desktop first, and the setting is changed
    // only when that answer is yes. Turning them off needs no permission and is saved directly.
    if (on) {
        m_permission.start([this](CancellationToken token) { return requestNotificationPermission(token); });
        return;
    }
    changeSettings(false, [](InboxPreDraftState& state) {
        PreDraftAutomationSettings settings = state.automation();
        settings.notifications = false;
        state.setAutomation(std::move(settings));
    });
    setNotificationStatus(std::nullopt);
}

QCoro::Task<void> InboxPreDraftStore::requestNotificationPermission(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Starting from failed means that a store without a notifications object ends in the same
    // message as a desktop that cannot show them.
    platform::NotificationAuthorization answer = platform::NotificationAuthorization::failed;
    if (m_notifications) {
        auto ask = m_notifications->requestAuthorization();
        answer = co_await std::move(ask);
    }
    // The store's lifetime may have ended during the question, so this is checked before any
    // setting or status is touched.
    if (alive.isCancelled())
        co_return;
    // Only a granted answer changes the stored setting. The other two just explain the outcome and
    // leave the setting as it was.
    switch (answer) {
    case platform::NotificationAuthorization::granted:
        changeSettings(false, [](InboxPreDraftState& state) {
            PreDraftAutomationSettings settings = state.automation();
            settings.notifications = true;
            state.setAutomation(std::move(settings));
        });
        setNotificationStatus(QStringLiteral("Notifications enabled"));
        break;
    case platform::NotificationAuthorization::refused:
        setNotificationStatus(
            QStringLiteral("Notifications are off. Turn them on in your desktop’s notification settings."));
        break;
    case platform::NotificationAuthorization::failed:
        setNotificationStatus(
            QStringLiteral("Desktop notifications are unavailable. Your replies will still appear here."));
        break;
    }
}

// The inbox choice and the queries.

void InboxPreDraftStore::applyAccountSelection(bool invalidate, bool disable, bool add, const QString& accountID)
{
    changeSettings(invalidate, [&](InboxPreDraftState& state) {
        if (add)
            state.accountIDs.insert(accountID);
        else
            state.accountIDs.remove(accountID);
        // Pausing as part of an account change also revokes the opt-in, as disable() does, so
        // watching has to be enabled again through enable().
        if (disable && state.enabled) {
            state.enabled = false;
            m_optIn.revoke(state.ownerID);
        }
    });
}

int InboxPreDraftStore::readyCount() const
{
    const QList<InboxPreDraft> replies = visibleReplies();
    return int(std::ranges::count_if(replies, [](const InboxPreDraft& reply) {
        // A reply with no status counts as ready.
        return !reply.status || *reply.status == PreDraftStatus::ready;
    }));
}

int InboxPreDraftStore::queuedCount() const
{
    return m_saved && m_saved->queued ? int(m_saved->queued->size()) : 0;
}

QList<PreDraftHistoryEntry> InboxPreDraftStore::recentHistory() const
{
    if (!m_saved || !m_saved->intelligenceHistory)
        return {};
    // The list is cut after historyForDisplay() has done its selection, so the eight entries kept
    // are the first of its result and not the first eight stored.
    QList<PreDraftHistoryEntry> history = PreDraftSelection::historyForDisplay(*m_saved->intelligenceHistory);
    if (history.size() > 8)
        history.resize(8);
    return history;
}

QList<PreDraftHistoryEntry> InboxPreDraftStore::skippedToday() const
{
    if (!m_saved || !m_saved->intelligenceHistory)
        return {};
    // The day is the calendar day in m_zone. With a zone two hours ahead of UTC, an entry updated
    // at 22:30 UTC on the 3rd falls on the 4th.
    const QDate today = now().toTimeZone(m_zone).date();
    QList<PreDraftHistoryEntry> skipped;
    for (const PreDraftHistoryEntry& entry : *m_saved->intelligenceHistory) {
        if (entry.status == PreDraftStatus::skipped && entry.updatedAt.toTimeZone(m_zone).date() == today)
            skipped.append(entry);
    }
    return skipped;
}

QList<PreDraftHistoryEntry> InboxPreDraftStore::needsReview() const
{
    if (!m_saved || !m_saved->intelligenceHistory)
        return {};
    QList<PreDraftHistoryEntry> review;
    for (const PreDraftHistoryEntry& entry : *m_saved->intelligenceHistory) {
        // An entry that needs information but has no classification is left out; it must also have
        // been classified for review.
        if (entry.status == PreDraftStatus::needsInformation && entry.classification
            && entry.classification->disposition == PreDraftDisposition::review)
            review.append(entry);
    }
    return review;
}

std::optional<PreDraftUsage> InboxPreDraftStore::todayUsage() const
{
    if (privateMode())
        return std::nullopt;
    const QString today = InboxPreDraftPolicy::day(now());
    std::optional<PreDraftUsage> pick;
    // Two reports of the same day can disagree, so the one further along is taken: more attempts,
    // then more successes, then fewer pending. With 7 attempts each, 4 successes beat 3. On a full
    // tie the first one considered, m_serviceUsage, stays. Reports for another day are ignored.
    const auto consider = [&](const std::optional<PreDraftUsage>& candidate) {
        if (!candidate || candidate->day != today)
            return;
        if (!pick || candidate->attempts > pick->attempts
            || (candidate->attempts == pick->attempts
                && (candidate->successful > pick->successful
                    || (candidate->successful == pick->successful && candidate->pending < pick->pending))))
            pick = candidate;
    };
    consider(m_serviceUsage);
    const std::optional<ServiceAccount>& info = m_ai.accountInfo();
    consider(info ? info->preDraftUsage : std::nullopt);
    return pick;
}

void InboxPreDraftStore::openHistoryEntry(const PreDraftHistoryEntry& entry)
{
    assertMainThread();
    // Entries can outlast the choice of their account, so one from an account no longer selected
    // is not opened.
    if (!m_saved || !m_saved->accountIDs.contains(entry.accountID))
        return;
    startWorkCycle([this, entry](Operation operation) { return openHistoryEntryStep(entry, operation); });
}

// The entry is taken by value, since the view's own copy may be gone before Mail has answered.
QCoro::Task<void> InboxPreDraftStore::openHistoryEntryStep(PreDraftHistoryEntry entry, Operation operation)
{
    auto open = m_reader.open(entry.accountID, entry.messageID, operation.token);
    co_await std::move(open);
    ensureCurrent(operation);
}

// The settings actions of the views.

PreDraftActivity InboxPreDraftStore::activity() const
{
    // The order of these checks decides the answer: an error outranks running work, and running
    // work outranks the reasons for being idle.
    if (m_error)
        return PreDraftActivity::attention;
    if (m_busy && m_saved && m_saved->enabled)
        return PreDraftActivity::working;
    if (!m_saved || !m_saved->enabled || !signedIn() || !m_awake)
        return PreDraftActivity::idle;
    // Being offline holds back watching only outside private mode.
    if (!privateMode() && m_online == false)
        return PreDraftActivity::idle;
    if (m_isPaused && m_isPaused())
        return PreDraftActivity::idle;
    if (!m_saved->automation().withinHours(now(), m_zone) || m_connection != connected || remainingToday() == 0)
        return PreDraftActivity::idle;
    return PreDraftActivity::watching;
}

QString InboxPreDraftStore::selectedAccountNames() const
{
    if (!m_saved)
        return {};
    QStringList names;
    // Names follow the order of the account list. A selected account that is not in that list
    // contributes no name, so the text can be empty although accounts are chosen.
    for (const InboxAccount& account : m_accounts) {
        if (m_saved->accountIDs.contains(account.id))
            names.append(account.name);
    }
    return names.join(QStringLiteral(", "));
}

std::optional<qint64> InboxPreDraftStore::successfulToday() const
{
    const QString today = InboxPreDraftPolicy::day(now());
    std::optional<qint64> local;
    // The stored count belongs to the day saved beside it. On a later day it is ignored, not
    // reset.
    if (m_saved && m_saved->successfulDay == today)
        local = m_saved->successful.value_or(0);
    const std::optional<PreDraftUsage> usage = todayUsage();
    // No value means that neither source knows anything about today, which differs from a known
    // count of 0.
    if (!local && !usage)
        return std::nullopt;
    return std::max(local.value_or(0), usage ? usage->successful : 0);
}

qint64 InboxPreDraftStore::attemptsToday() const
{
    const QString today = InboxPreDraftPolicy::day(now());
    const qint64 local = m_saved && m_saved->attemptsDay == today ? m_saved->attempts : 0;
    const std::optional<PreDraftUsage> usage = todayUsage();
    // The larger count wins, so a source that lags behind cannot lower the number: 4 stored and 6
    // reported gives 6.
    return std::max(local, usage ? usage->attempts : 0);
}

qint64 InboxPreDraftStore::remainingToday() const
{
    const qint64 limit = m_saved ? m_saved->dailyLimit : 5;
    const std::optional<PreDraftUsage> usage = todayUsage();
    // Successes and pending work use up the limit, attempts do not. A limit of 5 with 3 successes
    // and 1 pending leaves 1. A limit lowered to 2 after 3 successes would give -1 and is held at
    // 0.
    return std::max<qint64>(0, limit - successfulToday().value_or(0) - (usage ? usage->pending : 0));
}

void InboxPreDraftStore::checkNow()
{
    assertMainThread();
    // Both waiting times and the old error are cleared before tick(), so a check the user asks for
    // is not held up by an earlier failure or interval.
    m_retryAfter = distantPast();
    m_nextCheck = distantPast();
    setError(std::nullopt);
    if (m_saved && m_saved->enabled)
        tick();
    else if (signedIn())
        connectMail();
}

void InboxPreDraftStore::loadAccountsIfNeeded()
{
    assertMainThread();
    // The list is fetched only when it is empty, no work is running and Mail is already open.
    // Otherwise the call quietly does nothing.
    if (!signedIn() || !m_saved || !m_accounts.isEmpty() || m_busy || !mailRunning())
        return;
    m_accountsRefresh.start([this](CancellationToken token) { return refreshAccounts(token); });
}

void InboxPreDraftStore::setAccounts(const QString& accountID, bool selected)
{
    assertMainThread();
    if (!m_saved)
        return;
    // The limit applies only to adding; removing an account passes whatever the number.
    if (selected && m_saved->accountIDs.size() >= InboxPreDraftState::accountsLimit) {
        setError(QStringLiteral("Choose up to five inbox accounts."));
        return;
    }
    // Both flags are set, so any change of the account choice invalidates prepared work and pauses
    // watching if it was on.
    applyAccountSelection(true, true, selected, accountID);
}

void InboxPreDraftStore::setDailyLimit(qint64 limit)
{
    assertMainThread();
    if (limit < 1 || limit > 50) {
        setError(QStringLiteral("Choose a daily limit between 1 and 50."));
        return;
    }
    changeSettings(false, [limit](InboxPreDraftState& state) { state.dailyLimit = limit; });
}

void InboxPreDraftStore::setAutomationOption(bool invalidating,
                                             std::function<void(PreDraftAutomationSettings&)> change)
{
    // The change edits a copy of the automation settings, which setAutomation() then stores back
    // whole. It is called before changeSettings() returns, so holding it by reference is enough.
    changeSettings(invalidating, [&change](InboxPreDraftState& state) {
        PreDraftAutomationSettings settings = state.automation();
        change(settings);
        state.setAutomation(std::move(settings));
    });
}

void InboxPreDraftStore::setSmartFiltering(bool on)
{
    setAutomationOption(true, [on](PreDraftAutomationSettings& settings) { settings.smartFiltering = on; });
}

void InboxPreDraftStore::setDefaultLanguage(const QString& code)
{
    setAutomationOption(true, [code](PreDraftAutomationSettings& settings) {
        // An empty code is stored as no default language, not as an empty string.
        settings.defaultLanguage = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    });
}

void InboxPreDraftStore::setExclusions(const QString& text)
{
    assertMainThread();
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    QStringList entries;
    qsizetype kept = 0;
    bool refused = false;
    for (const QString& piece : text.split(separators)) {
        // Blank pieces are skipped, so a trailing comma or an empty line is no error: "one, , two"
        // counts as two entries. The parameter does not hide the text namespace here, because a
        // name before :: is looked up among namespaces and types only.
        if (text::trimmed(piece).isEmpty())
            continue;
        ++kept;
        const std::optional<QString> entry = PreDraftAutomationSettings::exclusion(piece);
        if (!entry)
            refused = true;
        else
            entries.append(*entry);
    }
    // One invalid piece refuses the whole input, and nothing is stored. Repeated entries count
    // towards the limit, because duplicates are removed only afterwards.
    if (refused || kept > PreDraftAutomationSettings::exclusionsLimit) {
        setError(QStringLiteral("Enter valid sender addresses or domains, separated by commas."));
        return;
    }
    // Duplicates are compared in the form exclusion() returns. Sorting makes the stored list
    // independent of the order typed.
    entries.removeDuplicates();
    std::ranges::sort(entries);
    setAutomationOption(true, [entries](PreDraftAutomationSettings& settings) { settings.excludedSenders = entries; });
}

void InboxPreDraftStore::clearReplies()
{
    changeSettings(false, [](InboxPreDraftState& state) { state.replies.clear(); });
}

// Edits of a prepared reply.

void InboxPreDraftStore::saveEdit(const QUuid& replyID, int index, const QString& text)
{
    assertMainThread();
    // Only the reply now being edited takes edits, in one of its two texts. An edit over the limit
    // is dropped whole, not shortened.
    if (m_editingReply != replyID || (index != 0 && index != 1) || text.size() > editLimit || !m_saved)
        return;
    InboxPreDraftState copy = *m_saved;
    const auto reply = std::ranges::find_if(copy.replies, [&](const InboxPreDraft& item) { return item.id == replyID; });
    // The reply may have been removed meanwhile, and text equal to the present one needs no save.
    if (reply == copy.replies.end() || reply->replyText(index) == text)
        return;
    if (!reply->userEdits)
        reply->userEdits.emplace();
    (*reply->userEdits)[QString::number(index)] = text;
    // The edit is visible in memory at once; only the write waits, so typing need not cause a
    // write for every change.
    setSaved(std::move(copy));
    m_editSave.start([this](CancellationToken token) { return delayedEditSave(token); });
}

QCoro::Task<void> InboxPreDraftStore::delayedEditSave(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    auto wait = sleepFor(m_clock, editSaveDelay, alive.token());
    co_await std::move(wait);
    // The state is read after the delay, so the write holds whatever m_saved contains by then and
    // not what it held when the wait began.
    if (!m_saved)
        co_return;
    try {
        auto save = m_repository.save(*m_saved, alive.token());
        co_await std::move(save);
    } catch (const std::exception&) {
        // The edit stays in memory; the next save writes it.
    }
}

void InboxPreDraftStore::endEditing()
{
    assertMainThread();
    // The delayed write is cancelled and replaced by one without the wait. Once m_editingReply is
    // empty, a late saveEdit() is refused.
    m_editSave.cancel();
    m_editingReply.reset();
    if (m_saved)
        saveInBackground(*m_saved);
}

} // namespace scrivla
