/*
 * Ranks waiting messages by a weighted sum and gates the start of new work; both functions compute
 * from their arguments alone and keep no state.
 */
#include "PreDraftScheduling.h"

#include "InboxEnvelope.h"
#include "PreDraftClassification.h"

#include <algorithm>

namespace scrivla::PreDraftScheduling {

qint64 priority(const InboxEnvelope& envelope, const PreDraftClassification& classification, const QDateTime& now,
                qint64 contextMatches, bool preferredAccount)
{
    // Whole seconds waited, truncated toward zero as the division is.
    const qint64 waited = envelope.receivedAt.msecsTo(now) / 1000;
    // A receivedAt after `now` gives 0, and the cap is reached after six hours. For example, 95
    // minutes are 5700 s, which gives 9 points.
    const qint64 age = std::clamp<qint64>(waited / 600, 0, 36);
    return 2 * classification.actionability + classification.urgency + age + (envelope.flagged ? 100 : 0)
        + 5 * std::min<qint64>(contextMatches, 3) + (preferredAccount ? 5 : 0);
}

bool canStart(const StartGates& gates)
{
    // The comparison is strict: with a limit of 50, 48 successful and 2 pending block a start.
    return gates.enabled && gates.selected && gates.awake && gates.online && gates.withinHours && !gates.paused
        && gates.successful + gates.pending < gates.dailyLimit;
}

} // namespace scrivla::PreDraftScheduling
