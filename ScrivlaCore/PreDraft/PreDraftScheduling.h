#pragma once
// The two rules of planning pre-draft work: a queued message's priority and
// whether a new preparation may start now.

#include <QDateTime>

namespace scrivla {

struct InboxEnvelope;
struct PreDraftClassification;

namespace PreDraftScheduling {

// 2 × actionability + urgency + one point per ten minutes waited (0–36)
// + 100 when flagged + 5 per context match (at most 3) + 5 for the
// preferred account. Higher goes first.
qint64 priority(const InboxEnvelope& envelope, const PreDraftClassification& classification, const QDateTime& now,
                qint64 contextMatches, bool preferredAccount);

struct StartGates {
    bool enabled = false;
    bool selected = false;
    bool awake = false;
    bool online = false;
    bool paused = false;
    bool withinHours = false;
    qint64 dailyLimit = 0;
    qint64 successful = 0;
    qint64 pending = 0;
};

// Every gate open, not paused, and today's successful and pending
// preparations below the daily limit.
bool canStart(const StartGates& gates);

} // namespace PreDraftScheduling
} // namespace scrivla
