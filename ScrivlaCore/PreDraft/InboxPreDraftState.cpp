/*
 * Holds the rules that keep a stored pre-draft state bounded and current. `valid` checks limits
 * and cross-references, `prune` drops what is too old and restarts the daily counters, and
 * `consume` books one attempt for a message. `consume` prunes first, so its limits are judged
 * against today's counts. The key it adds to `processed` blocks a second attempt and makes the
 * next `prune` remove that message from the queue.
 */
#include "InboxPreDraftState.h"

#include "InboxPreDraftPolicy.h"
#include "PreDraftKeySet.h"

#include "ScrivlaCore/Support/Json.h"

#include <algorithm>

namespace scrivla {

namespace {

constexpr qint64 countLimit = 10'000;
// One day, seven days and six hours in milliseconds. The first is also the age limit in
// `InboxPreDraft::matches` and the last the one in `InboxPreDraftPolicy::eligible`; change them
// together.
constexpr qint64 replyLifetimeMs = 86'400'000;
constexpr qint64 historyLifetimeMs = 604'800'000;
constexpr qint64 queueLifetimeMs = 21'600'000;

bool isCount(qint64 value)
{
    return value >= 0 && value <= countLimit;
}

// The two allowed edit keys are the positions of the exactly two suggestions. Sizes count UTF-16
// units, not bytes. An edit may be empty, but a suggestion may not.
bool validReply(const InboxPreDraft& reply)
{
    if (reply.userEdits) {
        if (reply.userEdits->size() > 2)
            return false;
        for (const auto& [key, text] : *reply.userEdits)
            if ((key != u"0" && key != u"1") || text.size() > 12'500)
                return false;
    }
    if (reply.messageID < 1 || reply.subject.size() > 2000 || reply.sender.size() > 1000
        || reply.contextDigest.size() != 64 || reply.suggestions.size() != 2)
        return false;
    return std::ranges::all_of(reply.suggestions, [](const DraftSuggestion& suggestion) {
        return !suggestion.text.isEmpty() && suggestion.text.size() <= 12'000;
    });
}

} // namespace

// The set is filled from `m_keys`, not from the moved parameter, so `m_keys` must be declared
// before `m_members`. A repeated key stays twice in the list but once in the set.
PreDraftProcessedKeys::PreDraftProcessedKeys(QStringList keys)
    : m_keys(std::move(keys)), m_members(m_keys.begin(), m_keys.end())
{
}

// The list runs from oldest to newest, and past the limit the oldest key goes. A key already
// present keeps its place, so inserting it again does not extend its stay.
void PreDraftProcessedKeys::insert(const QString& key)
{
    if (m_members.contains(key))
        return;
    m_keys.append(key);
    m_members.insert(key);
    while (m_keys.size() > limit) {
        // Only the dropped key's own copy leaves the set; a duplicate read
        // from a file may still be further on.
        const QString dropped = m_keys.takeFirst();
        // When the set is larger than the remaining list, the dropped key cannot be in that list
        // any more. Without duplicates this always holds, since the set still counts the dropped
        // key, and the slower search through the list is skipped.
        if (m_members.size() > m_keys.size() || !m_keys.contains(dropped))
            m_members.remove(dropped);
    }
}

void PreDraftProcessedKeys::remove(const QString& key)
{
    if (!m_members.remove(key))
        return;
    // Takes out every copy, so list and set agree again even after a file with duplicates was
    // read.
    m_keys.removeAll(key);
}

// A false result makes the repository refuse to save the state, or report a loaded one as damaged,
// so code that changes the state must stay within these limits.
bool InboxPreDraftState::valid() const
{
    if (!InboxPreDraftPolicy::isOwner(ownerID))
        return false;
    if (dailyLimit < 1 || dailyLimit > 50 || !isCount(attempts))
        return false;
    if (successful && !isCount(*successful))
        return false;
    if (!automation().valid())
        return false;
    if (intelligenceHistory
        && (intelligenceHistory->size() > historyLimit
            || !std::ranges::all_of(*intelligenceHistory, &PreDraftHistoryEntry::valid)))
        return false;
    if (queued) {
        if (queued->size() > queueLimit)
            return false;
        // Each queued message must belong to a chosen account. Removing an account therefore means
        // removing its queued messages too, or the state can no longer be saved.
        for (const InboxQueuedMessage& message : *queued)
            if (!accountIDs.contains(message.envelope.accountID) || message.job.messageKey.size() != 64
                || message.job.contextDigest.size() != 64 || message.job.conversationKey.size() != 64)
                return false;
    }
    if (accountIDs.size() > accountsLimit)
        return false;
    for (const QString& account : accountIDs)
        if (account.isEmpty() || account.toUtf8().size() > 500)
            return false;
    if (processed.size() > PreDraftProcessedKeys::limit || processed.hasDuplicates())
        return false;
    for (const QString& key : processed.keys())
        if (key.size() != 64)
            return false;
    if (replies.size() > repliesLimit)
        return false;
    QSet<QUuid> ids;
    for (const InboxPreDraft& reply : replies) {
        if (ids.contains(reply.id) || !validReply(reply))
            return false;
        ids.insert(reply.id);
    }
    // A state that is switched off may carry any consent version; switched on, it needs version 1,
    // as `consume` also demands.
    return !enabled || consentVersion == 1;
}

void InboxPreDraftState::prune(const QDateTime& now)
{
    invalidateReplies(
        [&](const InboxPreDraft& reply) {
            // Ages run from the stored time to `now`, so a negative one lies in the future. Such
            // replies expire too, as they would fail `matches` anyway.
            const qint64 age = reply.createdAt.msecsTo(now);
            return age >= replyLifetimeMs || age < 0;
        },
        PreDraftOutcome::expired, now);

    QList<PreDraftHistoryEntry> history;
    if (intelligenceHistory) {
        for (PreDraftHistoryEntry& entry : *intelligenceHistory) {
            const qint64 age = entry.updatedAt.msecsTo(now);
            if (age >= 0 && age < historyLifetimeMs)
                history.append(std::move(entry));
        }
    }
    // Sorting newest first must precede the cut below, which would otherwise drop recent entries.
    // The stable sort keeps entries of equal time in their former order.
    std::ranges::stable_sort(history, [](const PreDraftHistoryEntry& a, const PreDraftHistoryEntry& b) {
        return a.updatedAt > b.updatedAt;
    });
    if (history.size() > historyLimit)
        history.resize(historyLimit);
    intelligenceHistory = std::move(history);

    const QString today = InboxPreDraftPolicy::day(now);
    // Any difference restarts the count, even a day that went backwards.
    if (attemptsDay != today) {
        attemptsDay = today;
        attempts = 0;
    }
    // An absent day also differs from today, so a state without these fields gets a count of zero.
    if (successfulDay != today) {
        successfulDay = today;
        successful = 0;
    }

    QList<InboxQueuedMessage> kept;
    if (queued) {
        for (InboxQueuedMessage& message : *queued)
            if (message.envelope.receivedAt.msecsTo(now) <= queueLifetimeMs
                && !processed.contains(message.envelope.key()))
                kept.append(std::move(message));
    }
    queued = std::move(kept);
}

bool InboxPreDraftState::consume(const InboxEnvelope& envelope, const QDateTime& now)
{
    // Runs even when the answer is false, so a refused call can still change the state. Every
    // refusal comes before `attempts` and `processed` are touched.
    prune(now);
    if (!enabled || consentVersion != 1 || !accountIDs.contains(envelope.accountID))
        return false;
    // `successful` is only read here; booking an attempt does not raise it.
    if (successful.value_or(0) >= dailyLimit)
        return false;
    // Attempts get more room than successes, three to one within 20 to 150. A daily limit of 5
    // gives 15, raised to 20; 10 gives 30; 50 gives 150.
    const qint64 cap = std::clamp<qint64>(3 * dailyLimit, 20, 150);
    if (attempts >= cap)
        return false;
    const QString key = envelope.key();
    if (processed.contains(key))
        return false;
    // Booked before the outcome is known, so a failed attempt uses up the cap too, and its message
    // is refused while its key stays in `processed`.
    ++attempts;
    processed.insert(key);
    return true;
}

json::Json InboxPreDraftState::toJson() const
{
    // Accounts are sorted because a set has no order, but the processed keys keep theirs: `insert`
    // relies on it to drop the oldest.
    return json::ObjectWriter()
        .set("ownerID", ownerID)
        .set("enabled", enabled)
        .set("consentVersion", consentVersion)
        .set("accountIDs", PreDraftKeySet::sorted(accountIDs))
        .set("dailyLimit", dailyLimit)
        .set("attemptsDay", attemptsDay)
        .set("attempts", attempts)
        .set("processed", processed.keys())
        .set("replies", replies)
        .setOptional("contextRevision", contextRevision)
        .setOptional("settings", settings)
        .setOptional("queued", queued)
        .setOptional("watchStartedAt", watchStartedAt)
        .setOptional("lastSuccessfulCheck", lastSuccessfulCheck)
        .setOptional("successfulDay", successfulDay)
        .setOptional("successful", successful)
        .setOptional("intelligenceHistory", intelligenceHistory)
        .take();
}

InboxPreDraftState InboxPreDraftState::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    InboxPreDraftState state(reader.required<QString>("ownerID"));
    state.enabled = reader.required<bool>("enabled");
    state.consentVersion = reader.required<qint64>("consentVersion");
    state.accountIDs = PreDraftKeySet::fromList(reader.required<QStringList>("accountIDs"));
    state.dailyLimit = reader.required<qint64>("dailyLimit");
    state.attemptsDay = reader.required<QString>("attemptsDay");
    state.attempts = reader.required<qint64>("attempts");
    // Taken as stored, without removing duplicates or cutting to the limit, so that `valid` can
    // refuse such a list.
    state.processed = PreDraftProcessedKeys(reader.required<QStringList>("processed"));
    state.replies = reader.required<QList<InboxPreDraft>>("replies");
    state.contextRevision = reader.optional<QString>("contextRevision");
    state.settings = reader.optional<PreDraftAutomationSettings>("settings");
    state.queued = reader.optional<QList<InboxQueuedMessage>>("queued");
    state.watchStartedAt = reader.optional<QDateTime>("watchStartedAt");
    state.lastSuccessfulCheck = reader.optional<QDateTime>("lastSuccessfulCheck");
    state.successfulDay = reader.optional<QString>("successfulDay");
    state.successful = reader.optional<qint64>("successful");
    state.intelligenceHistory = reader.optional<QList<PreDraftHistoryEntry>>("intelligenceHistory");
    return state;
}

} // namespace scrivla
