/*
 * Times the state's own bookkeeping in memory at its largest: taking in one new message, and
 * pruning. Each benchmark builds the full state once and copies it for each iteration with the
 * timer paused, since the calls change the state and a second pass over a changed one would
 * measure something else. All dates derive from one fixed time, so ages are the same in each run.
 */
#include "ScrivlaCore/PreDraft/InboxPreDraftState.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());
const QString owner = u"0123456789abcdef"_s.repeated(4);

InboxEnvelope envelope(int n, QStringList related)
{
    InboxEnvelope value;
    value.accountID = u"acc"_s;
    value.id = n + 1;
    value.internetID = u"<m%1@example.org>"_s.arg(n);
    // Eight neighbours share a conversation: 0 to 7 are in c0, and 8 starts c1.
    value.conversationID = u"<c%1@example.org>"_s.arg(n / 8);
    value.receivedAt = now.addSecs(-n * 60);
    value.sender = u"bob@example.org"_s;
    value.unread = true;
    value.relatedMessageIDs = std::move(related);
    return value;
}

// Chained conversations: each message names the 30 before it.
QStringList chain(int n)
{
    QStringList related;
    // Early messages have fewer before them: n = 5 names 0 to 4, n = 255 names 225 to 254.
    for (int i = std::max(0, n - 30); i < n; ++i)
        related << u"<m%1@example.org>"_s.arg(i);
    return related;
}

// The largest valid state: 256 entries of 32 thread keys, 30 queued, 30
// replies, 2,000 processed keys.
InboxPreDraftState largest()
{
    InboxPreDraftState state(owner);
    state.enabled = true;
    state.consentVersion = 1;
    state.dailyLimit = 50;
    state.accountIDs = {u"acc"_s};
    QList<PreDraftHistoryEntry> history;
    for (int n = 0; n < 256; ++n)
        history.append(PreDraftHistoryEntry::make(envelope(n, chain(n)), QString(64, u'a'), QString(64, u'b'),
                                                  std::nullopt, PreDraftStatus::ready, PreDraftOutcome::ready,
                                                  now.addSecs(-n)));
    state.intelligenceHistory = history;
    QList<InboxQueuedMessage> queue;
    for (int n = 0; n < 30; ++n) {
        // Numbers from 300 up keep the queue apart from the history, which ends at 255; even the
        // oldest message named here is 270.
        const InboxEnvelope e = envelope(300 + n, chain(300 + n));
        queue.append({e, PreDraftQueueJob::make(e, owner, u"context"_s), n, std::nullopt});
    }
    state.queued = queue;
    for (int n = 0; n < 30; ++n) {
        InboxPreDraft reply;
        reply.id = QUuid::createUuid();
        reply.accountID = u"acc"_s;
        reply.messageID = 1000 + n;
        reply.contextDigest = QString(64, u'c');
        reply.suggestions = {{u"Natural"_s, u"Thanks"_s}, {u"Alternative"_s, u"Sure"_s}};
        reply.createdAt = now.addSecs(-n * 60);
        state.replies.append(reply);
    }
    for (int n = 0; n < 2000; ++n)
        state.markProcessed(u"%1"_s.arg(n, 64, 16, QChar(u'0')));
    state.prune(now);
    return state;
}

void BM_ObserveRecordConsume(benchmark::State& bench)
{
    const InboxPreDraftState base = largest();
    // Names messages 225 to 254, which are all in the history, while its own id and conversation
    // are new to the state.
    const InboxEnvelope incoming = envelope(5000, chain(255));
    for (auto _ : bench) {
        bench.PauseTiming();
        InboxPreDraftState state = base;
        bench.ResumeTiming();
        const bool latest = state.observe(incoming, now);
        state.record(PreDraftHistoryEntry::make(incoming, QString(64, u'a'), QString(64, u'b'), std::nullopt,
                                                PreDraftStatus::queued, PreDraftOutcome::classified, now));
        // The call to consume stands first on purpose: after a false `latest`, the && would skip
        // it and leave it out of the time.
        benchmark::DoNotOptimize(state.consume(incoming, now) && latest);
    }
    bench.SetLabel("budget 0.5 ms");
}

void BM_Prune(benchmark::State& bench)
{
    const InboxPreDraftState base = largest();
    for (auto _ : bench) {
        bench.PauseTiming();
        InboxPreDraftState state = base;
        bench.ResumeTiming();
        state.prune(now.addSecs(10));
        benchmark::DoNotOptimize(state.attempts);
    }
    bench.SetLabel("budget 0.5 ms");
}

BENCHMARK(BM_ObserveRecordConsume)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prune)->Unit(benchmark::kMicrosecond);

} // namespace
