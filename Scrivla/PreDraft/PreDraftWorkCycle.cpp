/*
 * Carries out one run of the pre-draft worker: it checks the gates, scans the chosen inboxes,
 * classifies and queues messages, then generates, verifies and stores replies. run() calls the
 * stages in a fixed order, and they share m_state, a working copy of the saved state that reaches
 * the store only through save(). Each stage may suspend, so current() is called after waits to
 * stop a run that was cancelled or replaced before it writes anything more. Mail failures are
 * mostly noted per account and the run goes on, while lost permission, cancellation and other
 * generation errors leave as exceptions.
 */
#include "PreDraftWorkCycle.h"

#include "Platform/Notifications/Notifications.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Context/SmartContextEngine.h"
#include "ScrivlaCore/Learning/MailHistoryError.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftFiltering.h"
#include "ScrivlaCore/PreDraft/PreDraftScheduling.h"
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"
#include "ScrivlaCore/Service/ManagedServiceError.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace scrivla {

namespace {

// Verification runs here, below the interface's threads. Never destroyed:
// its idle threads end by themselves.
QThreadPool& verificationPool()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setThreadPriority(QThread::LowPriority);
        return threads;
    }();
    return *pool;
}

// The service errors that generationFailed records as interrupted, beside failures that are not
// the service's at all. The remaining cases are recorded as a failed request.
bool interruptedByService(ManagedServiceErrorCase code)
{
    switch (code) {
    case ManagedServiceErrorCase::timeout:
    case ManagedServiceErrorCase::offline:
    case ManagedServiceErrorCase::invalidResponse:
    case ManagedServiceErrorCase::unavailable:
        return true;
    default:
        return false;
    }
}

// Delivers the notification and wakes the waiting cycle; the answer itself
// is of no interest.
QCoro::Task<void> deliver(platform::Notifications* notifications, platform::NotificationRequest request,
                          CancellationToken answered)
{
    auto add = notifications->add(std::move(request));
    co_await std::move(add);
    // The token serves as a wake-up call, not as an abort: notifyReady sleeps on it. If add
    // throws, this line is skipped and the sleep ends at its time-out.
    answered.cancel();
}

} // namespace

PreDraftWorkCycle::PreDraftWorkCycle(InboxPreDraftStore& store, InboxPreDraftStore::Operation operation)
    : m_store(store), m_operation(std::move(operation))
{
}

QString PreDraftWorkCycle::notificationBody(qint64 prepared)
{
    return counted(prepared, QStringLiteral("prepared reply is"), QStringLiteral("prepared replies are"))
           + QStringLiteral(" waiting in Pre-Drafts.");
}

// The first midnight strictly after `now`, counted in whole days since 1970: second 90,000 lies in
// day 1 and gives 172,800, and so does 86,400, which is itself a midnight. Division rounds towards
// zero, so times before 1970 are shifted to round down: second -1 is in day -1 and gives 0.
QDateTime PreDraftWorkCycle::nextMidnightUTC(const QDateTime& now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    const qint64 day = seconds >= 0 ? seconds / 86'400 : (seconds - 86'399) / 86'400;
    return QDateTime::fromSecsSinceEpoch((day + 1) * 86'400, QTimeZone::utc());
}

QDateTime PreDraftWorkCycle::now() const
{
    return m_store.now();
}

void PreDraftWorkCycle::current() const
{
    // The token goes first: once it is cancelled the store may be gone.
    m_operation.token.throwIfCancelled();
    m_store.ensureCurrent(m_operation);
}

// The way by which the cycle's changes to m_state leave this object. A stage that returns without
// it leaves its changes to a later save, or loses them if the run ends first.
QCoro::Task<void> PreDraftWorkCycle::save()
{
    auto persist = m_store.persist(m_state, m_operation);
    co_await std::move(persist);
}

void PreDraftWorkCycle::noteAccountError(const QString& accountID, const QString& text)
{
    // Changes a copy and hands it over through the setter instead of editing the store's map in
    // place. A later error of the same account replaces the earlier text.
    std::map<QString, QString> errors = m_store.m_accountErrors;
    errors[accountID] = text;
    m_store.setAccountErrors(std::move(errors));
}

// Decides what a failed Mail read means for the run. Missing permission and cancellation concern
// the whole run and are thrown on; other standard exceptions are noted against the one account,
// and the caller goes on. With `checkFirst` a run that is no longer current leaves before it can
// write the note.
void PreDraftWorkCycle::sortMailFailure(const std::exception_ptr& failure, const QString& accountID,
                                        const QString& text, bool checkFirst)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MailHistoryError& error) {
        // A throw inside a handler is not caught by the handlers beside it, so this leaves the
        // function. Other Mail errors fall through to the note below.
        if (error.code() == MailHistoryError::Case::permission)
            throw MailHistoryError(MailHistoryError::Case::permission);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const std::exception&) {
        // Mail busy, unavailable or failing: recorded below.
    }
    if (checkFirst)
        current();
    noteAccountError(accountID, text);
}

// Turns an exception of the awaited read into a value, because C++ allows no co_await inside a
// catch handler and callers often go on to await more. The result has two layers: `!read` means
// that the read failed, `!*read` that it succeeded and the answer is empty or false.
template <typename T>
QCoro::Task<PreDraftWorkCycle::MailRead<T>> PreDraftWorkCycle::attempt(QCoro::Task<T> call)
{
    std::exception_ptr failure;
    try {
        T value = co_await std::move(call);
        co_return MailRead<T>(std::move(value));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return MailRead<T>(std::unexpected(failure));
}

// Returns a copy of the first entry with this key, so it stays usable after m_state changes. No
// history at all and no matching entry look the same to the caller.
std::optional<PreDraftHistoryEntry> PreDraftWorkCycle::historyEntry(const QString& messageKey) const
{
    if (!m_state.intelligenceHistory)
        return std::nullopt;
    for (const PreDraftHistoryEntry& entry : *m_state.intelligenceHistory)
        if (entry.messageKey == messageKey)
            return entry;
    return std::nullopt;
}

// Works on m_state.queued, the queue as it stands after the scan. During the scan the working list
// is m_queue, which endScan moves into m_state.
void PreDraftWorkCycle::unqueue(const InboxQueuedMessage& message)
{
    if (m_state.queued)
        m_state.queued->removeIf(
            [&](const InboxQueuedMessage& queued) { return PreDraftSelection::sameJob(queued, message); });
}

QCoro::Task<void> PreDraftWorkCycle::run()
{
    auto gates = loadAndCheckGates();
    if (!co_await std::move(gates))
        co_return;
    auto listing = listAccounts();
    if (!co_await std::move(listing))
        co_return;
    // Walks a copy, so the loop does not depend on the member while scanAccount is suspended.
    for (const QString& accountID : QStringList(m_accountOrder)) {
        auto scan = scanAccount(accountID);
        co_await std::move(scan);
    }
    auto end = endScan();
    co_await std::move(end);

    // Before the queue stage on purpose: the re-check saves nothing itself and relies on the saves
    // made there.
    auto recheck = recheckReply();
    co_await std::move(recheck);
    auto queue = queueStage();
    // When nothing is queued or due, queueStage has already saved, and only the status is left to
    // set. When paused, it has set the status as well.
    switch (co_await std::move(queue)) {
    case QueueStage::nothingQueued:
        endPointB();
        co_return;
    case QueueStage::nothingDue:
        endPointC();
        co_return;
    case QueueStage::paused:
        co_return;
    case QueueStage::generate:
        break;
    }
    auto loop = generationLoop();
    const LoopEnd how = co_await std::move(loop);
    auto close = closeAfterLoop(how);
    co_await std::move(close);
}

// Loading, gates and the accounts.

QCoro::Task<bool> PreDraftWorkCycle::loadAndCheckGates()
{
    auto load = m_store.loadState(false, m_operation);
    co_await std::move(load);
    // Off or not yet set up: the run ends here quietly, with the status left as it was.
    if (!m_store.m_saved || !m_store.m_saved->enabled)
        co_return false;
    // From here on the cycle works on its own copy. m_settings is taken from it once, so a change
    // of settings during the run does not mix two sets of options.
    m_state = *m_store.m_saved;
    m_state.prune(now());
    m_settings = m_state.automation();
    if (m_store.remainingToday() == 0) {
        m_store.setStatus(QStringLiteral("Daily allowance reached · resets at midnight UTC"));
        co_return false;
    }
    // Counts the replies the user has edited. At the limit the run stops before reading any mail,
    // and the status asks for those edits to be dealt with first.
    if (PreDraftSelection::edited(m_state.replies).size() >= editedRepliesLimit) {
        m_store.setStatus(QStringLiteral("Review your saved edits before preparing more replies"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> PreDraftWorkCycle::listAccounts()
{
    auto listing = m_store.m_reader.accounts(m_operation.token);
    QList<InboxAccount> accounts = co_await std::move(listing);
    // Only the token is checked here, not current(), because the list just read is published in
    // either case.
    m_operation.token.throwIfCancelled();
    // Published even by a run that is no longer current.
    m_store.setAccountsList(std::move(accounts));
    current();
    m_store.setConnection(InboxPreDraftStore::connected);
    m_store.setAccountErrors({});

    const QDateTime at = now();
    const QDateTime windowStart = at.addSecs(-scanWindowSeconds);
    const QDateTime watched = m_state.watchStartedAt.value_or(at);
    // Messages count from the later of two moments: when watching began, or the start of the scan
    // window. Mail from before the user switched the feature on is thus left out. Without a
    // recorded start, `now` is taken and nothing older qualifies.
    m_since = std::max(watched, windowStart);

    QStringList chosen(m_state.accountIDs.begin(), m_state.accountIDs.end());
    // A fixed order is what gives the cursor below its meaning from one cycle to the next.
    std::ranges::sort(chosen);
    // Also keeps the modulo below from dividing by zero.
    if (chosen.isEmpty()) {
        m_store.setStatus(QStringLiteral("Choose at least one account"));
        co_return false;
    }
    // The reads of a cycle are limited across accounts, so the starting account moves on by one
    // each time. With accounts a, b, c and the cursor at 4, start is 4 % 3 = 1 and the order is b,
    // c, a.
    const qsizetype start = qsizetype(m_store.m_accountCursor % chosen.size());
    ++m_store.m_accountCursor;
    m_store.setStatus(QStringLiteral("Checking selected inboxes…"));
    m_accountOrder = chosen.mid(start) + chosen.mid(0, start);
    m_accountsRead = 0;
    m_taken = 0;
    m_queue = m_state.queued.value_or(QList<InboxQueuedMessage>{});
    co_return true;
}

// The scan.

QCoro::Task<void> PreDraftWorkCycle::scanAccount(QString accountID)
{
    // A chosen account that Mail no longer lists gets an error note and no read. It does not count
    // as read, which matters to endScan.
    if (std::ranges::none_of(m_store.m_accounts, [&](const InboxAccount& account) { return account.id == accountID; })) {
        noteAccountError(accountID, accountUnavailableText);
        co_return;
    }
    auto listing = attempt(m_store.m_reader.recent(accountID, m_since, m_operation.token));
    const MailRead<QList<InboxEnvelope>> listed = co_await std::move(listing);
    if (!listed) {
        sortMailFailure(listed.error(), accountID, inboxUnavailableText, true);
        co_return;
    }
    // Counts a successful listing, whatever happens to the single messages afterwards.
    ++m_accountsRead;
    current();

    QSet<qint64> answered;
    for (const InboxEnvelope& envelope : PreDraftSelection::answered(*listed))
        answered.insert(envelope.id);
    // Messages that have been answered are settled first: their prepared replies are invalidated
    // and their queue entries dropped, before new candidates are compared with the queue.
    m_state.invalidateReplies(
        [&](const InboxPreDraft& reply) { return PreDraftSelection::replyOfAnswered(reply, accountID, answered); },
        PreDraftOutcome::answered, now());
    m_queue.removeIf([&](const InboxQueuedMessage& queued) {
        return PreDraftSelection::queuedOfAnswered(queued, accountID, answered);
    });

    QList<InboxEnvelope> candidates;
    const QDateTime at = now();
    // The candidates are chosen before the first one is opened, because classify changes both
    // m_state and m_queue, which needsWork looks at.
    for (const InboxEnvelope& envelope : *listed) {
        if (candidates.size() == candidatesPerAccount)
            break;
        if (PreDraftSelection::needsWork(envelope, m_state, m_queue, at))
            candidates.append(envelope);
    }
    for (const InboxEnvelope& candidate : candidates) {
        if (m_taken >= readsPerCycle)
            break;
        // Counted before the read, so a failing message uses up its share too and a broken account
        // cannot take more reads than a healthy one. The counter runs on across accounts.
        ++m_taken;
        auto inspect = attempt(m_store.m_reader.inspect(accountID, candidate.id, true, m_operation.token));
        const MailRead<std::optional<InboxMailContent>> read = co_await std::move(inspect);
        if (!read) {
            // No history entry: a later cycle reads it again.
            sortMailFailure(read.error(), accountID, messageUnavailableText, true);
            continue;
        }
        current();
        // The read worked but Mail has no such message. That is recorded with a limited number of
        // retries, unlike the failed read above.
        if (!*read) {
            recordUnreadable(candidate);
            continue;
        }
        auto classified = classify(**read, candidate, accountID);
        co_await std::move(classified);
    }
}

// Records a message that was listed but could not be found. There is no content to digest, so the
// digest of a fixed word takes the place of both the context digest and the classification key.
void PreDraftWorkCycle::recordUnreadable(const InboxEnvelope& listed)
{
    const QString key = listed.key();
    const std::optional<PreDraftHistoryEntry> prior = historyEntry(key);
    const QString unavailable = InboxPreDraftPolicy::digest(QStringLiteral("unavailable"));
    const QDateTime at = now();
    PreDraftHistoryEntry entry
        = PreDraftHistoryEntry::make(listed, unavailable, unavailable, PreDraftClassification::incomplete(),
                                     PreDraftStatus::needsInformation, PreDraftOutcome::unavailable, at);
    // The first miss counts as 1, and an entry with 1 retry becomes 2. Below the limit the entry
    // gets a time for its next try; at the limit it gets none and the message is marked processed.
    const qint64 attempts = prior ? prior->retries + 1 : 1;
    if (attempts < unreadableAttempts) {
        entry.retries = attempts;
        entry.retryAt = at.addSecs(unreadableRetrySeconds);
    } else {
        entry.retries = unreadableAttempts;
        m_state.markProcessed(key);
    }
    m_state.record(std::move(entry));
}

// The parameters are taken by value so that they live in the coroutine's own frame: the caller's
// loop variables need not outlast the suspensions here.
QCoro::Task<void> PreDraftWorkCycle::classify(InboxMailContent content, InboxEnvelope listed, QString accountID)
{
    // The listing knows less than the opened message, so the conversation and the related messages
    // are filled in from the content. The work below uses this completed copy.
    InboxEnvelope envelope = listed;
    envelope.accountID = accountID;
    envelope.conversationID = content.conversationID;
    envelope.relatedMessageIDs = content.relatedMessageIDs;
    envelope.junk = false;
    const QString key = envelope.key();
    const QString contextDigest = InboxPreDraftPolicy::requestDigest(content.message.context());
    // An earlier entry for the same message goes to the classifier as a possible earlier result,
    // and its retry count is carried over below.
    std::optional<PreDraftHistoryEntry> cached;
    if (m_state.intelligenceHistory) {
        const auto found = std::ranges::find_if(*m_state.intelligenceHistory, [&](const PreDraftHistoryEntry& entry) {
            return PreDraftSelection::isHistoryOf(entry, envelope, accountID);
        });
        if (found != m_state.intelligenceHistory->end())
            cached = *found;
    }

    PreDraftClassification classification = PreDraftClassification::incomplete();
    // A partly loaded message is not handed to the classifier and keeps the incomplete
    // classification.
    if (content.isComplete) {
        auto classifying = m_store.m_classifier.classify(envelope, content.headers, content.message.body(), m_settings,
                                                         cached, m_operation.token);
        classification = co_await std::move(classifying);
    }
    current();

    const QDateTime at = now();
    // Has to come before the status is chosen: the answer decides whether the message still
    // matters. Queued messages that this one supersedes are dropped in the same step.
    const bool newest = m_state.observe(envelope, at);
    m_queue.removeIf(
        [&](const InboxQueuedMessage& queued) { return PreDraftSelection::supersededBy(queued.envelope, envelope); });

    // The values for a message that is not the newest. They are replaced only if it is, so a late
    // arrival of older mail ends as outdated whatever its classification says.
    PreDraftStatus status = PreDraftStatus::outdated;
    PreDraftOutcome outcome = PreDraftOutcome::newerMessage;
    if (newest) {
        outcome = PreDraftOutcome::classified;
        switch (classification.disposition) {
        case PreDraftDisposition::generate:
            status = PreDraftStatus::queued;
            break;
        case PreDraftDisposition::skip:
            status = PreDraftStatus::skipped;
            break;
        case PreDraftDisposition::review:
            status = PreDraftStatus::needsInformation;
            break;
        }
    }
    const QString classificationKey
        = PreDraftClassification::cacheKey(envelope, content.headers, content.message.body(), m_settings);
    PreDraftHistoryEntry entry = PreDraftHistoryEntry::make(envelope, contextDigest, classificationKey, classification,
                                                            status, outcome, at);
    // The new entry would otherwise start at zero, and the waiting times in generationFailed,
    // which depend on this count, would start over.
    if (cached)
        entry.retries = cached->retries;
    m_state.record(std::move(entry));

    // All three must hold: newest, worth generating and eligible by its time. Anything else is
    // marked processed and not queued, while its history entry has already been recorded above.
    const bool candidate = newest && classification.disposition == PreDraftDisposition::generate
                           && InboxPreDraftPolicy::eligible(envelope, m_since, at);
    if (!candidate) {
        m_state.markProcessed(key);
        co_return;
    }
    auto queue = queueCandidate(std::move(content), std::move(envelope), classification);
    co_await std::move(queue);
}

// Puts one classified message into the working queue with its priority. The context is prepared
// here for the number of its sources, which enters the priority; the result is not kept, and
// generate() prepares it afresh.
QCoro::Task<void> PreDraftWorkCycle::queueCandidate(InboxMailContent content, InboxEnvelope envelope,
                                                    PreDraftClassification classification)
{
    const InboxPreDraftStore::ContextRequest context = m_store.contextRequest(envelope, content.message, m_settings);
    auto preparing = m_store.m_prepareContext(context.request, m_operation.token);
    const ReplyContextPreparer::Result prepared = co_await std::move(preparing);
    current();

    // An account counts as preferred when it has writing options of its own.
    const bool preferred = m_settings.accountOptions.contains(envelope.accountID);
    const qint64 priority = PreDraftScheduling::priority(envelope, classification, now(),
                                                         qint64(prepared.plan.sources.size()), preferred);
    // Built before the envelope is moved away below. The job carries the digest of the message's
    // context, against which generate() later tells whether the message has changed.
    const PreDraftQueueJob job = PreDraftQueueJob::make(envelope, m_state.ownerID, content.message.context());
    // Queueing the same message again replaces its old entry, so it cannot be generated twice from
    // two entries.
    m_queue.removeIf(
        [&](const InboxQueuedMessage& queued) { return PreDraftSelection::sameMessage(queued.envelope, envelope); });
    m_queue.append(InboxQueuedMessage{std::move(envelope), job, priority, classification});
}

QCoro::Task<void> PreDraftWorkCycle::endScan()
{
    const QDateTime at = now();
    // Stays at the older time when no account could be read.
    if (m_accountsRead > 0)
        m_state.lastSuccessfulCheck = at;
    // Drops what was queued earlier but has since been processed or no longer belongs to a chosen
    // account.
    m_queue.removeIf([&](const InboxQueuedMessage& queued) {
        return !PreDraftSelection::selectedAndUnprocessed(queued.envelope, m_state);
    });
    // Priorities are reckoned again with the present time, but without sources and preference,
    // which are not known here. The maximum keeps that from lowering an entry: 70 stays 70 against
    // a new 60 and rises to 80 against 80. Entries without a classification keep theirs.
    for (InboxQueuedMessage& queued : m_queue) {
        if (queued.classification)
            queued.priority = std::max(queued.priority, PreDraftScheduling::priority(queued.envelope,
                                                                                     *queued.classification, at, 0,
                                                                                     false));
    }
    // Ordered before it is cut, so the entries dropped are those at the end of the order.
    QList<InboxQueuedMessage> ordered = PreDraftFiltering::ordered(m_queue);
    if (ordered.size() > queueKept)
        ordered.resize(queueKept);
    m_state.queued = std::move(ordered);
    auto saving = save();
    co_await std::move(saving);
    // Thrown only after the save, so the clean-up of the queue is kept. The rest of the run,
    // generation included, does not take place without at least one readable inbox.
    if (m_accountsRead == 0)
        throw MailHistoryError(MailHistoryError::Case::unavailable);
}

// The re-check of one prepared reply and the queue.

QCoro::Task<void> PreDraftWorkCycle::recheckReply()
{
    // One prepared reply is looked at per cycle, and the cursor moves on through the list over the
    // cycles. The early return also keeps the modulo below from dividing by zero.
    if (m_state.replies.isEmpty())
        co_return;
    const qsizetype count = m_state.replies.size();
    const InboxPreDraft reply = m_state.replies.at(qsizetype(m_store.m_validationCursor % count));
    ++m_store.m_validationCursor;
    // The cursor has already moved, so an unusable reply does not hold up the ones after it.
    if (!reply.isUsable())
        co_return;
    auto inspect = attempt(m_store.m_reader.inspect(reply.accountID, reply.messageID, false, m_operation.token));
    const MailRead<std::optional<InboxMailContent>> read = co_await std::move(inspect);
    // A failed read says nothing about the message, so the reply stays as it is and only the
    // account gets a note.
    if (!read) {
        sortMailFailure(read.error(), reply.accountID, recheckFailedText, false);
        co_return;
    }
    current();
    // The message is gone or no longer matches the reply. The match is by id because m_state may
    // be ordered differently after the wait. The change stays in memory until the queue stage
    // saves.
    if (!*read || !reply.matches((*read)->message, now())) {
        m_state.invalidateReplies([&](const InboxPreDraft& item) { return item.id == reply.id; },
                                  PreDraftOutcome::sourceChanged, now());
    }
}

QCoro::Task<PreDraftWorkCycle::QueueStage> PreDraftWorkCycle::queueStage()
{
    const QList<InboxQueuedMessage> queued = m_state.queued.value_or(QList<InboxQueuedMessage>{});
    // Even an empty queue is saved, for the sake of the re-check's change.
    if (queued.isEmpty()) {
        auto saving = save();
        co_await std::move(saving);
        co_return QueueStage::nothingQueued;
    }
    const QDateTime at = now();
    m_pending.clear();
    // Messages still waiting for their retry time stay in the queue but do not take part in this
    // cycle.
    for (const InboxQueuedMessage& message : queued)
        if (PreDraftSelection::retryIsDue(message.envelope, m_state, at))
            m_pending.append(message);
    if (m_pending.isEmpty()) {
        auto saving = save();
        co_await std::move(saving);
        co_return QueueStage::nothingDue;
    }
    // Two ways to decide what may be generated: outside private mode the service accepts or
    // refuses the jobs; in private mode the rest of the daily allowance is dealt out here.
    if (!m_store.privateMode()) {
        auto handing = handToService();
        co_await std::move(handing);
        co_return QueueStage::generate;
    }
    if (!m_store.permitsBackgroundWork()) {
        // Nothing saved: the re-check's change waits for a later cycle.
        m_store.setStatus(QStringLiteral("Local Pre-Drafts paused to save power"));
        co_return QueueStage::paused;
    }
    const qint64 remaining = m_store.remainingToday();
    m_admitted.clear();
    // Follows the queue's order, so the front goes first: with 2 remaining and 5 pending, the
    // first 2 are admitted. The other 3 stay queued and are not marked as failed.
    for (const InboxQueuedMessage& message : m_pending) {
        if (m_admitted.size() >= remaining)
            break;
        m_admitted.insert(message.job.requestID);
    }
    auto saving = save();
    co_await std::move(saving);
    co_return QueueStage::generate;
}

// Offers the pending jobs to the service in one request and admits those it accepts. The daily
// limit goes along with them, and the usage in the answer is passed on to the store.
QCoro::Task<void> PreDraftWorkCycle::handToService()
{
    QList<PreDraftQueueJob> jobs;
    for (const InboxQueuedMessage& message : m_pending)
        jobs.append(message.job);
    auto enqueue = m_store.m_ai.enqueuePreDrafts(std::move(jobs), m_state.dailyLimit, m_operation.token);
    const PreDraftQueueResponse response = co_await std::move(enqueue);
    current();
    m_store.setServiceUsage(response.usage);
    m_admitted = QSet<QUuid>(response.accepted.begin(), response.accepted.end());
    const QDateTime at = now();
    // A refused job is closed for good: recorded as failed, marked processed and taken out of the
    // queue. unqueue edits m_state.queued, not the list walked here.
    for (const InboxQueuedMessage& message : m_pending) {
        if (m_admitted.contains(message.job.requestID))
            continue;
        const QString key = message.envelope.key();
        m_state.transition(key, PreDraftStatus::failed, PreDraftOutcome::interrupted, at);
        m_state.markProcessed(key);
        unqueue(message);
    }
    auto saving = save();
    co_await std::move(saving);
}

// Generation.

QCoro::Task<PreDraftWorkCycle::LoopEnd> PreDraftWorkCycle::generationLoop()
{
    // The pending list as the queue stage left it, whatever the walk changes.
    const QList<InboxQueuedMessage> pending = m_pending;
    for (const InboxQueuedMessage& message : pending) {
        if (!m_admitted.contains(message.job.requestID))
            continue;
        // m_attempted rises only when storeReply gets to its end, so messages found stale or
        // reclassified beforehand do not use up the cycle's share.
        if (m_attempted >= generationsPerCycle)
            break;
        if (!m_store.canContinueWork(message.envelope, m_state))
            break;
        // The notes were cleared at the start of this cycle, so this skips accounts that failed in
        // it. That includes a failure noted by generate() for an earlier message of this very
        // loop.
        if (m_store.m_accountErrors.contains(message.envelope.accountID))
            continue;
        auto one = generate(message);
        switch (co_await std::move(one)) {
        case Step::next:
            // Inside the switch, `continue` belongs to the for loop and takes the next message.
            continue;
        case Step::stop:
            co_return LoopEnd::finished;
        case Step::queueBusy:
            co_return LoopEnd::queueBusy;
        case Step::dailyLimit:
            co_return LoopEnd::dailyLimit;
        }
    }
    co_return LoopEnd::finished;
}

// Takes one queued message through the last checks, the request and the storing. The message is
// passed by value, since its queue entry is removed on the way while it is still needed. The
// returned step tells the loop whether to go on.
QCoro::Task<PreDraftWorkCycle::Step> PreDraftWorkCycle::generate(InboxQueuedMessage message)
{
    const InboxEnvelope& envelope = message.envelope;
    const QString key = envelope.key();
    auto inspect = attempt(m_store.m_reader.inspect(envelope.accountID, envelope.id, false, m_operation.token));
    const MailRead<std::optional<InboxMailContent>> read = co_await std::move(inspect);
    // In this and the two reads below, a failure leaves the message queued for a later cycle; only
    // the account gets a note.
    if (!read) {
        sortMailFailure(read.error(), envelope.accountID, messageUnavailableText, true);
        co_return Step::next;
    }
    current();
    auto awaiting = attempt(m_store.m_reader.stillAwaitingReply(envelope, m_operation.token));
    const MailRead<bool> stillAwaiting = co_await std::move(awaiting);
    if (!stillAwaiting) {
        sortMailFailure(stillAwaiting.error(), envelope.accountID, messageUnavailableText, true);
        co_return Step::next;
    }
    current();
    auto thread = attempt(
        m_store.m_reader.threadIsCurrent(envelope.accountID, envelope.id, envelope.threadKeys(), m_operation.token));
    const MailRead<bool> threadCurrent = co_await std::move(thread);
    if (!threadCurrent) {
        sortMailFailure(threadCurrent.error(), envelope.accountID, messageUnavailableText, true);
        co_return Step::next;
    }
    current();

    // Time has passed since the scan, so the message is compared with what was queued. `!*read`
    // has to stand first, because the later parts open the content. `!*stillAwaiting` and
    // `!*threadCurrent` test the answers; failed reads were dealt with above.
    const bool stale = !*read || !(*read)->isComplete || !*stillAwaiting || !*threadCurrent
                       || InboxPreDraftPolicy::requestDigest((*read)->message.context()) != message.job.contextDigest;
    if (stale) {
        m_state.transition(key, PreDraftStatus::outdated, PreDraftOutcome::sourceChanged, now());
        m_state.markProcessed(key);
        unqueue(message);
        co_return Step::next;
    }
    const InboxMailContent content = **read;

    // Classified once more on the fresh content, with the latest history entry at hand. If the
    // answer is no longer to generate, the message leaves the queue as skipped or for review, and
    // no attempt is spent.
    auto classifying = m_store.m_classifier.classify(envelope, content.headers, content.message.body(), m_settings,
                                                     historyEntry(key), m_operation.token);
    const PreDraftClassification classification = co_await std::move(classifying);
    current();
    if (classification.disposition != PreDraftDisposition::generate) {
        const bool skip = classification.disposition == PreDraftDisposition::skip;
        m_state.transition(key, skip ? PreDraftStatus::skipped : PreDraftStatus::needsInformation,
                           PreDraftOutcome::classified, now());
        m_state.markProcessed(key);
        unqueue(message);
        co_return Step::next;
    }

    const InboxPreDraftStore::ContextRequest context = m_store.contextRequest(envelope, content.message, m_settings);
    auto preparing = m_store.m_prepareContext(context.request, m_operation.token);
    ReplyContextPreparer::Result prepared = co_await std::move(preparing);
    current();
    // The last checks before anything is spent: the work is still wanted and the evidence is still
    // current in the library. Otherwise the message keeps its place in the queue.
    if (!m_store.canContinueWork(envelope, m_state)
        || !SmartContextEngine::evidenceIsCurrent(prepared.smartContext.evidence, m_store.libraryDocuments(),
                                                  envelope.accountID, now(), m_store.libraryRetention(), true))
        co_return Step::next;
    // Spends an attempt; refundAndRequeue in generationFailed is the way back. A refusal ends the
    // loop, as the messages after it draw on the same allowance.
    if (!m_state.consume(envelope, now()))
        co_return Step::stop;
    m_state.transition(key, PreDraftStatus::generating, PreDraftOutcome::classified, now());
    unqueue(message);
    // Saved before the request: an interrupted run leaves it generating.
    auto saving = save();
    co_await std::move(saving);

    // Counted after unqueue, so the message being prepared is not among the queued ones in the
    // status.
    const qsizetype queuedCount = m_state.queued ? m_state.queued->size() : 0;
    m_store.setStatus(QStringLiteral("Preparing reply %1 · %2 queued").arg(m_prepared + 1).arg(queuedCount));

    const ReplyPreferences& preferences = m_store.m_preferences.value();
    // Has to be built before `prepared` is moved into the generation below, since it reads the
    // plan and the personalization from it.
    DraftInput input(content.message.context(), context.directions, prepared.plan.documents(), ReplyFormat::email,
                     prepared.personalization.prompt,
                     preferences.moreCare ? DraftEffort::careful : DraftEffort::standard, true, {},
                     prepared.personalization.examples, context.language, true, message.job);
    // Keeps the success count and the day from before the request. countSuccess needs both, as the
    // request may run past midnight.
    Generation generation{message,  content, std::move(prepared), std::move(input), m_store.successfulToday(),
                          InboxPreDraftPolicy::day(now())};

    std::exception_ptr failure;
    QList<DraftSuggestion> suggestions;
    // The exception is only stored here and handled after the handler, because generationFailed
    // has to be awaited.
    try {
        auto generating
            = m_store.m_ai.generateCloudReplies(generation.input, message.job.requestID, nullptr, m_operation.token);
        suggestions = co_await std::move(generating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto failed = generationFailed(message, failure);
        co_return co_await std::move(failed);
    }
    auto storing = storeReply(std::move(generation), std::move(suggestions));
    co_return co_await std::move(storing);
}

// Checks the suggestions on the low-priority pool and waits for the result without blocking the
// calling thread. What is needed from the store is read before the wait; the caller checks
// afterwards whether the run is still current.
QCoro::Task<QList<ReplyVerificationEngine::Result>>
PreDraftWorkCycle::verify(const Generation& generation, QList<DraftSuggestion> suggestions)
{
    const ReplyVerificationEngine::Request request = ReplyVerificationEngine::Request::fromInput(
        generation.input, generation.prepared.smartContext, generation.message.envelope.accountID, now());
    // Copies only: the check may outlive the store.
    QFuture<QList<ReplyVerificationEngine::Result>> checking
        = QtConcurrent::run(&verificationPool(),
                            [suggestions = std::move(suggestions), request,
                             language = ReplyVerificationEngine::Language{m_store.m_sentenceTokenizer,
                                                                         m_store.m_languageRecognizer}] {
                                return ReplyVerificationEngine::check(suggestions, request, true, language);
                            });
    QList<ReplyVerificationEngine::Result> results = co_await std::move(checking);
    co_return results;
}

QCoro::Task<PreDraftWorkCycle::Step> PreDraftWorkCycle::storeReply(Generation generation,
                                                                   QList<DraftSuggestion> suggestions)
{
    current();
    auto checking = verify(generation, std::move(suggestions));
    const QList<ReplyVerificationEngine::Result> results = co_await std::move(checking);
    current();
    QList<DraftSuggestion> verified;
    QList<ReplyVerificationReport> reports;
    for (const ReplyVerificationEngine::Result& result : results) {
        verified.append(result.suggestion);
        reports.append(result.report);
    }
    // Comes before the message is read again: a generation counts as a success of the day even if
    // its reply is then dropped as outdated.
    countSuccess(generation);

    auto rereading = unchangedAfterGeneration(generation);
    const bool unchanged = co_await std::move(rereading);
    current();

    const InboxQueuedMessage& message = generation.message;
    const QString key = message.envelope.key();
    const QDateTime at = now();
    if (!unchanged) {
        // Its attempt was spent: no reply, no return to the queue.
        m_state.transition(key, PreDraftStatus::outdated, PreDraftOutcome::sourceChanged, at);
    } else {
        // The reply takes over the job's request id and keeps, in the fields below, the plan,
        // evidence, issues and reports it was made from, along with the state of its source.
        InboxPreDraft reply
            = InboxPreDraft::make(message.job.requestID, generation.content.message, verified, at,
                                  message.envelope.conversationKey(), signature(message.envelope.accountID));
        reply.replyContext = generation.prepared.plan;
        reply.contextEvidence = generation.prepared.smartContext.evidence;
        reply.contextIssues = generation.prepared.smartContext.issues;
        reply.verificationReports = reports;
        reply.sourceReceivedAt = message.envelope.receivedAt;
        reply.sourceThreadKeys = message.envelope.threadKeys();

        const bool reportsReady = std::ranges::all_of(reports, [](const ReplyVerificationReport& report) {
            return report.state() == ReplyVerificationReport::State::ready;
        });
        // Historical issues do not count against a reply. With clean reports and only a historical
        // issue it is ready; one issue of another kind makes it need information, with factual
        // gaps as the outcome.
        const bool openIssue = std::ranges::any_of(generation.prepared.smartContext.issues,
                                                   [](const SmartReplyContext::Issue& issue) {
                                                       return issue.kind != SmartReplyContext::Issue::Kind::historical;
                                                   });
        const bool ready = reportsReady && !openIssue;
        const PreDraftStatus status = ready ? PreDraftStatus::ready : PreDraftStatus::needsInformation;
        reply.status = status;
        m_state.retain(std::move(reply));
        m_state.transition(key, status, ready ? PreDraftOutcome::ready : PreDraftOutcome::factualGaps, at);
        // Learning is optional. It is told of the verified suggestions, whether the reply is ready
        // or needs review.
        if (m_store.m_learning)
            m_store.m_learning->rememberGenerated(verified, message.envelope.accountID);
        // Counts stored replies, including those that need review. The notification and the
        // "Preparing reply" status use this number.
        ++m_prepared;
    }

    std::exception_ptr failure;
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed save takes the same path as a failed request.
    if (failure) {
        auto failed = generationFailed(message, failure);
        co_return co_await std::move(failed);
    }
    ++m_attempted;
    co_return Step::next;
}

// Raises the day's count by this success without letting it fall. On the same day, 4 before the
// request and 3 in m_state give max(3, 4 + 1) = 5. If the day changed meanwhile, the old count no
// longer applies and the candidate is 1.
void PreDraftWorkCycle::countSuccess(const Generation& generation)
{
    m_state.prune(now());
    const qint64 local = m_state.successful.value_or(0);
    const qint64 before = generation.successfulBefore.value_or(0);
    const qint64 candidate = m_state.successfulDay == generation.dayBefore ? before + 1 : 1;
    m_state.successful = std::max(local, candidate);
}

// Tells whether the reply still fits its source after the time the request took. The library check
// comes first, as it needs no Mail read. Here a failed read counts as changed, with no note for
// the account; after a cancellation it is the caller's current() that ends the run.
QCoro::Task<bool> PreDraftWorkCycle::unchangedAfterGeneration(const Generation& generation)
{
    const InboxEnvelope& envelope = generation.message.envelope;
    if (!SmartContextEngine::evidenceIsCurrent(generation.prepared.smartContext.evidence, m_store.libraryDocuments(),
                                               envelope.accountID, now(), m_store.libraryRetention(), true))
        co_return false;
    auto awaiting = attempt(m_store.m_reader.stillAwaitingReply(envelope, m_operation.token));
    const MailRead<bool> stillAwaiting = co_await std::move(awaiting);
    if (!stillAwaiting || !*stillAwaiting)
        co_return false;
    auto thread = attempt(
        m_store.m_reader.threadIsCurrent(envelope.accountID, envelope.id, envelope.threadKeys(), m_operation.token));
    const MailRead<bool> threadCurrent = co_await std::move(thread);
    if (!threadCurrent || !*threadCurrent)
        co_return false;
    auto inspect = attempt(m_store.m_reader.inspect(envelope.accountID, envelope.id, false, m_operation.token));
    const MailRead<std::optional<InboxMailContent>> read = co_await std::move(inspect);
    if (!read || !*read)
        co_return false;
    co_return InboxPreDraftPolicy::requestDigest((*read)->message.context()) == generation.message.job.contextDigest;
}

// An account's own signature replaces the default even when it is empty: with the default "Best
// regards" and an account signature set to "", the reply gets none. An account without a signature
// option uses the default.
std::optional<QString> PreDraftWorkCycle::signature(const QString& accountID) const
{
    const auto options = m_settings.accountOptions.find(accountID);
    QString text = m_settings.defaultSignature;
    if (options != m_settings.accountOptions.end() && options->second.signature)
        text = *options->second.signature;
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Sorts a failure into three kinds: the daily limit and a busy queue put the message back and
// return a step for the loop; everything else is recorded, saved and thrown on, which ends the
// run.
QCoro::Task<PreDraftWorkCycle::Step> PreDraftWorkCycle::generationFailed(InboxQueuedMessage message,
                                                                         std::exception_ptr failure)
{
    // A stale run records nothing.
    current();
    std::optional<ManagedServiceErrorCase> service;
    try {
        std::rethrow_exception(failure);
    } catch (const ManagedServiceError& error) {
        service = error.code();
    } catch (...) {
        // Not the service's: recorded as interrupted below.
    }
    const QString key = message.envelope.key();
    const QDateTime at = now();
    // Takes back what the attempt cost: the message is no longer marked processed, the count of
    // attempts goes down but not below zero, and the message returns to the queue.
    const auto refundAndRequeue = [&] {
        m_state.processed.remove(key);
        m_state.attempts = std::max<qint64>(m_state.attempts - 1, 0);
        if (m_state.queued)
            m_state.queued->append(message);
    };

    if (service == ManagedServiceErrorCase::preDraftDailyLimit) {
        refundAndRequeue();
        // Stays queued, with the next midnight UTC as its retry time, when the allowance is
        // renewed.
        m_state.transition(key, PreDraftStatus::queued, PreDraftOutcome::queueBusy, at, nextMidnightUTC(at));
        auto saving = save();
        co_await std::move(saving);
        co_return Step::dailyLimit;
    }
    if (service == ManagedServiceErrorCase::preDraftQueueBusy) {
        const std::optional<PreDraftHistoryEntry> entry = historyEntry(key);
        const qint64 retries = entry ? entry->retries : 0;
        // The waiting time doubles with the retries on record: 0 gives 30 × 1 = 30 seconds, 1
        // gives 60 and 2 gives 120. From 3 on the message has failed, and its attempt is not
        // refunded.
        if (retries > 2) {
            m_state.transition(key, PreDraftStatus::failed, PreDraftOutcome::requestFailed, at);
        } else {
            refundAndRequeue();
            m_state.transition(key, PreDraftStatus::queued, PreDraftOutcome::queueBusy, at,
                               at.addSecs(30 * (qint64(1) << retries)));
        }
        auto saving = save();
        co_await std::move(saving);
        co_return Step::queueBusy;
    }
    // An exception from elsewhere than the service, such as a failed save, leaves `service` empty
    // and counts as interrupted.
    const bool interrupted = !service || interruptedByService(*service);
    m_state.transition(key, PreDraftStatus::failed,
                       interrupted ? PreDraftOutcome::interrupted : PreDraftOutcome::requestFailed, at);
    auto saving = save();
    co_await std::move(saving);
    // Only after the save, so the failed status is kept although the run ends here and the closing
    // stage is not reached.
    std::rethrow_exception(failure);
}

// The end points.

QCoro::Task<void> PreDraftWorkCycle::closeAfterLoop(LoopEnd end)
{
    switch (end) {
    case LoopEnd::queueBusy:
        // Sets the time of the next check for a busy queue; the other endings leave it alone.
        m_store.m_nextCheck = now().addSecs(queueBusyNextCheckSeconds);
        break;
    case LoopEnd::dailyLimit:
        m_store.setStatus(QStringLiteral("Daily allowance reached · queued work waits for renewal"));
        break;
    case LoopEnd::finished:
        break;
    }
    auto closing = endPointA();
    co_await std::move(closing);
}

// Closes a run that got as far as generation. It saves first, since the counts in the status are
// read from the store and not from m_state. Account errors take the place of the counts.
QCoro::Task<void> PreDraftWorkCycle::endPointA()
{
    auto saving = save();
    co_await std::move(saving);
    if (!m_store.m_accountErrors.empty()) {
        m_store.setStatus(QStringLiteral("Some inboxes need attention · other accounts are active"));
    } else {
        const qsizetype ready = m_store.readyCount();
        const qsizetype onOffer = m_store.visibleReplies().size();
        // Adds the visible replies that are not ready to the messages that need review without a
        // reply: 5 visible, 3 ready and 2 to review give 5 - 3 + 2 = 4.
        const qsizetype review = onOffer - ready + m_store.needsReview().size();
        m_store.setStatus((QStringLiteral("%1 ready · %2 skipped · ")
                           + forCount(review, QStringLiteral("%3 needs review"), QStringLiteral("%3 need review")))
                              .arg(ready)
                              .arg(m_store.skippedToday().size())
                              .arg(review));
    }
    // Nothing is announced when the run stored no reply, even if older ones are still waiting.
    if (m_prepared > 0 && m_state.automation().notifications) {
        auto notifying = notifyReady();
        co_await std::move(notifying);
    }
}

// For a run with an empty queue. queueStage has already saved, so only the status is set here.
void PreDraftWorkCycle::endPointB()
{
    if (!m_store.m_accountErrors.empty()) {
        m_store.setStatus(QStringLiteral("Some inboxes need attention"));
        return;
    }
    m_store.setStatus((QStringLiteral("Watching · %1 skipped · ")
                       + forCount(m_store.needsReview().size(), QStringLiteral("%2 needs review"),
                                  QStringLiteral("%2 need review")))
                          .arg(m_store.skippedToday().size())
                          .arg(m_store.needsReview().size()));
}

void PreDraftWorkCycle::endPointC()
{
    m_store.setStatus(QStringLiteral("Waiting to retry safely"));
}

QCoro::Task<void> PreDraftWorkCycle::notifyReady()
{
    if (!m_store.m_notifications)
        co_return;
    // Only the count leaves the program: the desktop's server may log it.
    platform::NotificationRequest request{notificationIdentifier, notificationTitle, notificationBody(m_prepared)};
    // A server that never answers must not hold the run (and `busy`) for
    // good: the wait ends at the layer's time-out, an ignored error.
    const CancellationToken answered;
    // Runs apart from this coroutine and ignores the token it is given, so the delivery is not
    // bound to the wait below. The lambda holds its own copies of the request and the token.
    m_store.m_background.run([notifications = m_store.m_notifications, request, answered](CancellationToken) {
        return deliver(notifications, request, answered);
    });
    {
        // Wakes the sleep for either reason, the answer or the end of the run. Both arrive as the
        // same exception.
        const LinkedToken waiting(m_operation.token, answered);
        auto wait = sleepFor(m_store.m_clock, platform::Notifications::timeout, waiting.token());
        try {
            co_await std::move(wait);
        } catch (const CancellationError&) {
            // Answered, or the run ended: told apart below.
        }
    }
    // Throws if the run itself was cancelled. After an answer or a time-out it does nothing, and
    // the cycle ends normally.
    m_operation.token.throwIfCancelled();
}

} // namespace scrivla
