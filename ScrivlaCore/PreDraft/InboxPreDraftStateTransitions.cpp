// The per-message operations of the pre-draft state.

#include "InboxPreDraftState.h"

#include <algorithm>

namespace scrivla {

namespace {

bool isEdited(const InboxPreDraft& reply)
{
    return reply.hasUserEdits();
}

// An empty set meets nothing, so an envelope without thread keys links to no conversation.
bool meets(const QSet<QString>& a, const QSet<QString>& b)
{
    return a.intersects(b);
}

} // namespace

// Rewrites the entry in place and does not sort again, although the date that record sorts by
// changes. With no history or an unknown key nothing happens.
void InboxPreDraftState::transition(const QString& messageKey, PreDraftStatus status, PreDraftOutcome outcome,
                                    const QDateTime& now, std::optional<QDateTime> retryAt)
{
    if (!intelligenceHistory)
        return;
    const auto found = std::ranges::find(*intelligenceHistory, messageKey, &PreDraftHistoryEntry::messageKey);
    if (found == intelligenceHistory->end())
        return;
    found->status = status;
    found->outcome = outcome;
    found->updatedAt = now;
    // Assigned even when empty: a move without a retry date clears an earlier one, while the retry
    // count stays as it was.
    found->retryAt = retryAt;
    if (retryAt)
        found->retries = std::min<qint64>(found->retries + 1, 3);
}

// The old entry of the key goes first, so a key appears once and the new date alone decides the
// place. The history is created on the first call.
void InboxPreDraftState::record(PreDraftHistoryEntry entry)
{
    const auto newerFirst = [](const PreDraftHistoryEntry& a, const PreDraftHistoryEntry& b) {
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt > b.updatedAt;
        return a.messageID > b.messageID;
    };
    QList<PreDraftHistoryEntry>& history = intelligenceHistory ? *intelligenceHistory : intelligenceHistory.emplace();
    history.removeIf([&](const PreDraftHistoryEntry& old) { return old.messageKey == entry.messageKey; });
    // Every scanned message is recorded into a full history: the new entry
    // goes where a stable sort would put it, after those it ties with. A
    // transition may have moved an entry's date since; then all are sorted.
    if (std::ranges::is_sorted(history, newerFirst)) {
        // The first position whose entry sorts after the new one. With dates 9, 7, 5 and a new
        // entry of 8 this is 1; an entry older than a full history gets 256 and is dropped.
        const qsizetype at = std::ranges::upper_bound(history, entry, newerFirst) - history.begin();
        if (at < historyLimit) {
            // Appended and rotated into place: an insert near the front would
            // make the list grow at its beginning, a new block each time.
            if (history.size() >= historyLimit)
                history.resize(historyLimit - 1);
            // Cutting a full list to 255 first leaves room for one more, and the position, at most
            // 255, stays valid.
            history.append(std::move(entry));
            // Moves the last element to its place and shifts the rest by one: 9, 7, 5, 8 with
            // position 1 becomes 9, 8, 7, 5.
            std::rotate(history.begin() + at, history.end() - 1, history.end());
        }
    } else {
        // Appended last, the entry lands after its ties in the stable sort, just as in the branch
        // above. The list may briefly hold 257 entries, which the cut below corrects.
        history.append(std::move(entry));
        std::ranges::stable_sort(history, newerFirst);
    }
    if (history.size() > historyLimit)
        history.resize(historyLimit);
}

void InboxPreDraftState::markProcessed(const QString& messageKey)
{
    processed.insert(messageKey);
}

// Rebuilds the list in its old order. A matching reply without edits is lost simply because it is
// never appended to the kept ones.
void InboxPreDraftState::invalidateReplies(const std::function<bool(const InboxPreDraft&)>& matches,
                                           PreDraftOutcome outcome, const QDateTime& now)
{
    QList<InboxPreDraft> kept;
    kept.reserve(replies.size());
    for (InboxPreDraft& reply : replies) {
        // An edited reply that is already outdated passes through unchanged, so a repeated call
        // does not overwrite the outcome and date in its history entry.
        if (!matches(reply) || (isEdited(reply) && reply.status == PreDraftStatus::outdated)) {
            kept.append(std::move(reply));
            continue;
        }
        if (intelligenceHistory) {
            // The entry is looked up by account and message id, since transition needs its message
            // key.
            const auto entry = std::ranges::find_if(*intelligenceHistory, [&](const PreDraftHistoryEntry& e) {
                return e.accountID == reply.accountID && e.messageID == reply.messageID;
            });
            if (entry != intelligenceHistory->end())
                transition(entry->messageKey, PreDraftStatus::outdated, outcome, now);
        }
        if (isEdited(reply)) {
            reply.status = PreDraftStatus::outdated;
            reply.replyContext.reset();
            reply.contextEvidence.reset();
            reply.contextIssues.reset();
            kept.append(std::move(reply));
        }
    }
    replies = std::move(kept);
}

void InboxPreDraftState::retain(InboxPreDraft reply)
{
    // Only an unedited reply is replaced by a new one of the same id. One still found afterwards
    // is therefore edited, and the user's text wins over the newcomer.
    replies.removeIf([&](const InboxPreDraft& old) { return old.id == reply.id && !isEdited(old); });
    if (std::ranges::any_of(replies, [&](const InboxPreDraft& old) { return old.id == reply.id; }))
        return;
    if (replies.size() >= repliesLimit) {
        // The newest reply is first, so searching from the back finds the oldest unedited one. If
        // all 30 are edited, none is removed and the new reply is dropped below.
        for (qsizetype i = replies.size() - 1; i >= 0; --i) {
            if (!isEdited(replies[i])) {
                replies.removeAt(i);
                break;
            }
        }
    }
    if (replies.size() < repliesLimit)
        replies.prepend(std::move(reply));
}

void InboxPreDraftState::recoverInterruptedWork(const QDateTime& now)
{
    if (!intelligenceHistory)
        return;
    // Iterating over a copy keeps each entry and its key unchanged while transition writes to the
    // live list.
    const QList<PreDraftHistoryEntry> snapshot = *intelligenceHistory;
    for (const PreDraftHistoryEntry& entry : snapshot) {
        if (entry.status != PreDraftStatus::generating)
            continue;
        transition(entry.messageKey, PreDraftStatus::failed, PreDraftOutcome::interrupted, now);
        // With its key among the processed ones, the message is not taken for preparation again.
        markProcessed(entry.messageKey);
        if (queued)
            queued->removeIf(
                [&](const InboxQueuedMessage& message) { return message.envelope.key() == entry.messageKey; });
    }
}

// Copies edits only into replies that already exist here, matched by id; replies found only in the
// other state are not added.
void InboxPreDraftState::mergeUserEdits(const InboxPreDraftState* other)
{
    if (!other || other->ownerID != ownerID)
        return;
    for (InboxPreDraft& reply : replies) {
        const auto partner = std::ranges::find_if(other->replies, [&](const InboxPreDraft& candidate) {
            // An unedited partner is ignored, so it cannot erase edits made on this side.
            return candidate.id == reply.id && candidate.hasUserEdits();
        });
        if (partner != other->replies.end())
            reply.userEdits = partner->userEdits;
    }
}

bool InboxPreDraftState::observe(const InboxEnvelope& envelope, const QDateTime& now)
{
    // The pointers collected below refer to this copy. They stay valid while transition changes
    // the live history, and do not see its new statuses.
    const QList<PreDraftHistoryEntry> history = intelligenceHistory.value_or(QList<PreDraftHistoryEntry>{});
    std::vector<const PreDraftHistoryEntry*> sameAccount;
    for (const PreDraftHistoryEntry& entry : history)
        if (entry.accountID == envelope.accountID)
            sameAccount.push_back(&entry);

    // Merge every conversation linked to the envelope's through a chain of
    // shared thread keys; stop at the first pass that adds nothing.
    QSet<QString> keys = envelope.threadKeys();
    std::vector<bool> merged(sameAccount.size(), false);
    // One pass is not enough when a link comes late in the list. With envelope key a and entries
    // {b, c} and {a, b}, the first pass merges only the second entry; b then lets the second pass
    // merge the first.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < sameAccount.size(); ++i) {
            if (merged[i] || !meets(sameAccount[i]->threadKeys, keys))
                continue;
            merged[i] = true;
            const qsizetype before = keys.size();
            keys.unite(sameAccount[i]->threadKeys);
            grew = grew || keys.size() > before;
        }
    }

    const QString messageKey = envelope.key();
    std::vector<const PreDraftHistoryEntry*> related;
    // The envelope's own entry is left out, so a message observed twice is not compared with
    // itself.
    for (std::size_t i = 0; i < sameAccount.size(); ++i)
        if (merged[i] && sameAccount[i]->messageKey != messageKey)
            related.push_back(sameAccount[i]);

    const PreDraftHistoryEntry* newest = nullptr;
    for (const PreDraftHistoryEntry* entry : related)
        if (!newest || entry->receivedAt > newest->receivedAt
            || (entry->receivedAt == newest->receivedAt && entry->messageID > newest->messageID))
            newest = entry;

    // Equal dates are settled by the larger id: an envelope with id 7 is older than a related
    // message with id 9 received at the same moment. Without related entries it counts as the
    // latest.
    const bool older = newest
        && (newest->receivedAt > envelope.receivedAt
            || (newest->receivedAt == envelope.receivedAt && newest->messageID > envelope.id));
    // Date and id of the conversation's latest known message, which the three steps below spare
    // while they outdate the rest.
    const QDateTime latestDate = older ? newest->receivedAt : envelope.receivedAt;
    const qint64 latestNumber = older ? newest->messageID : envelope.id;

    invalidateReplies(
        [&](const InboxPreDraft& reply) {
            if (reply.accountID != envelope.accountID || reply.messageID == latestNumber)
                return false;
            // A reply without source thread keys is matched by its conversation key, and one
            // without a source date by its creation date.
            const QSet<QString> source
                = reply.sourceThreadKeys.value_or(QSet<QString>{reply.conversationKey.value_or(QString())});
            return meets(source, keys) && reply.sourceReceivedAt.value_or(reply.createdAt) <= latestDate;
        },
        PreDraftOutcome::newerMessage, now);

    // When the envelope itself is the older message, its own queue entry is removed here too.
    if (queued)
        queued->removeIf([&](const InboxQueuedMessage& message) {
            return message.envelope.accountID == envelope.accountID && message.envelope.id != latestNumber
                && meets(message.envelope.threadKeys(), keys) && message.envelope.receivedAt <= latestDate;
        });

    for (const PreDraftHistoryEntry* entry : related)
        if (entry->messageID != latestNumber && entry->receivedAt <= latestDate)
            transition(entry->messageKey, PreDraftStatus::outdated, PreDraftOutcome::newerMessage, now);

    return !older;
}

} // namespace scrivla
