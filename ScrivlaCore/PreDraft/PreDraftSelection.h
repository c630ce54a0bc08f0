#pragma once
// The work cycle's selection rules and the store's display orderings, as
// pure functions over the engine's values, and the language line of a
// prepared reply's directions. None changes anything.

#include "InboxEnvelope.h"
#include "InboxPreDraft.h"
#include "InboxPreDraftState.h"
#include "InboxQueuedMessage.h"
#include "PreDraftHistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace scrivla::PreDraftSelection {

// Not processed, not queued, and its history entry (if any) has no retry
// date after `now`.
bool needsWork(const InboxEnvelope& envelope, const InboxPreDraftState& state,
               const QList<InboxQueuedMessage>& queue, const QDateTime& now);
// No history entry of the message, or one without a retry date after `now`.
bool retryIsDue(const InboxEnvelope& envelope, const InboxPreDraftState& state, const QDateTime& now);
bool selectedAndUnprocessed(const InboxEnvelope& envelope, const InboxPreDraftState& state);
bool isHistoryOf(const PreDraftHistoryEntry& entry, const InboxEnvelope& envelope, const QString& accountID);
// Another message of the same conversation received no later than `fresh`.
bool supersededBy(const InboxEnvelope& queued, const InboxEnvelope& fresh);
bool sameMessage(const InboxEnvelope& a, const InboxEnvelope& b);
bool sameJob(const InboxQueuedMessage& a, const InboxQueuedMessage& b);
bool replyOfAnswered(const InboxPreDraft& reply, const QString& accountID, const QSet<qint64>& messageIDs);
bool queuedOfAnswered(const InboxQueuedMessage& message, const QString& accountID, const QSet<qint64>& messageIDs);

QList<InboxEnvelope> answered(const QList<InboxEnvelope>& envelopes);
QList<InboxPreDraft> edited(const QList<InboxPreDraft>& replies);
// Newest first, stable.
QList<InboxPreDraft> repliesForDisplay(QList<InboxPreDraft> replies);
QList<PreDraftHistoryEntry> historyForDisplay(QList<PreDraftHistoryEntry> history);

// "\nReply in <English name>." with the language's English display name,
// the code itself when it has none.
QString languageLine(const QString& code);

} // namespace scrivla::PreDraftSelection
