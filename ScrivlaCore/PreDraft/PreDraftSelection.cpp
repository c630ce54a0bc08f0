/*
 * Decides which messages still need handling and puts stored values in display order. needsWork
 * narrows step by step: the processed set, then the queue, then retryIsDue, which finds the
 * message's history through historyEntry. Those steps match a message by its envelope's key(),
 * while replyOfAnswered and queuedOfAnswered match an account together with a numeric message id.
 * The display functions take their list by value, so sorting leaves the caller's order alone.
 */
#include "PreDraftSelection.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace scrivla::PreDraftSelection {

namespace {

// Returns the first entry with this key, or null when there is no history at all or no match. The
// pointer leads into `state`, so it must not outlive that object or a change to its history list.
const PreDraftHistoryEntry* historyEntry(const InboxPreDraftState& state, const QString& key)
{
    if (!state.intelligenceHistory)
        return nullptr;
    const auto found = std::ranges::find_if(*state.intelligenceHistory,
                                            [&](const PreDraftHistoryEntry& entry) { return entry.messageKey == key; });
    return found == state.intelligenceHistory->end() ? nullptr : &*found;
}

} // namespace

bool retryIsDue(const InboxEnvelope& envelope, const InboxPreDraftState& state, const QDateTime& now)
{
    const PreDraftHistoryEntry* entry = historyEntry(state, envelope.key());
    // The order of the tests guards both dereferences. A retry date equal to `now` already counts
    // as due.
    return !entry || !entry->retryAt || *entry->retryAt <= now;
}

bool needsWork(const InboxEnvelope& envelope, const InboxPreDraftState& state,
               const QList<InboxQueuedMessage>& queue, const QDateTime& now)
{
    const QString key = envelope.key();
    if (state.processed.contains(key))
        return false;
    // A queued message is turned down even when its retry is due, so the same key is not taken up
    // twice.
    if (std::ranges::any_of(queue, [&](const InboxQueuedMessage& queued) { return queued.envelope.key() == key; }))
        return false;
    return retryIsDue(envelope, state, now);
}

bool selectedAndUnprocessed(const InboxEnvelope& envelope, const InboxPreDraftState& state)
{
    return state.accountIDs.contains(envelope.accountID) && !state.processed.contains(envelope.key());
}

bool isHistoryOf(const PreDraftHistoryEntry& entry, const InboxEnvelope& envelope, const QString& accountID)
{
    return entry.messageKey == envelope.key() && entry.accountID == accountID;
}

bool supersededBy(const InboxEnvelope& queued, const InboxEnvelope& fresh)
{
    // The key test keeps a message from superseding itself, since it shares its own thread keys.
    // Equal times count as superseded, so of two messages received at the same moment each
    // supersedes the other, and the argument order decides.
    return queued.key() != fresh.key() && queued.threadKeys().intersects(fresh.threadKeys())
           && queued.receivedAt <= fresh.receivedAt;
}

bool sameMessage(const InboxEnvelope& a, const InboxEnvelope& b)
{
    return a.key() == b.key();
}

bool sameJob(const InboxQueuedMessage& a, const InboxQueuedMessage& b)
{
    return a.job.requestID == b.job.requestID;
}

bool replyOfAnswered(const InboxPreDraft& reply, const QString& accountID, const QSet<qint64>& messageIDs)
{
    return reply.accountID == accountID && messageIDs.contains(reply.messageID);
}

bool queuedOfAnswered(const InboxQueuedMessage& message, const QString& accountID, const QSet<qint64>& messageIDs)
{
    return message.envelope.accountID == accountID && messageIDs.contains(message.envelope.id);
}

QList<InboxEnvelope> answered(const QList<InboxEnvelope>& envelopes)
{
    QList<InboxEnvelope> result;
    std::ranges::copy_if(envelopes, std::back_inserter(result), [](const InboxEnvelope& e) { return e.replied; });
    return result;
}

QList<InboxPreDraft> edited(const QList<InboxPreDraft>& replies)
{
    QList<InboxPreDraft> result;
    std::ranges::copy_if(replies, std::back_inserter(result), [](const InboxPreDraft& r) { return r.hasUserEdits(); });
    return result;
}

QList<InboxPreDraft> repliesForDisplay(QList<InboxPreDraft> replies)
{
    std::ranges::stable_sort(replies, [](const InboxPreDraft& a, const InboxPreDraft& b) {
        return a.createdAt > b.createdAt;
    });
    return replies;
}

QList<PreDraftHistoryEntry> historyForDisplay(QList<PreDraftHistoryEntry> history)
{
    std::ranges::stable_sort(history, [](const PreDraftHistoryEntry& a, const PreDraftHistoryEntry& b) {
        return a.updatedAt > b.updatedAt;
    });
    return history;
}

QString languageLine(const QString& code)
{
    const icu::Locale locale(code.toUtf8().constData());
    icu::UnicodeString name;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), name);
    // The length is passed because getBuffer() does not promise a terminating zero. fromUtf16
    // copies the text, so `english` does not depend on `name`. For "de" the result is "German".
    QString english = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.getBuffer()), name.length());
    // ICU answers the code itself when it knows no name.
    if (english.isEmpty() || english.compare(code, Qt::CaseInsensitive) == 0)
        english = code;
    return QStringLiteral("\nReply in ") + english + QStringLiteral(".");
}

} // namespace scrivla::PreDraftSelection
