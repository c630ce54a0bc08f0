// The pre-draft store's main-thread work on the largest states: the two
// merges and the comparison of a guarded save, the tick's housekeeping on a
// copy, and the quick reply's lookup against a large library.

#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "ScrivlaCore/Compose/SelectedMailMessage.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc());
const QString owner = u"0123456789abcdef"_s.repeated(4);

SelectedMailMessage message(int n)
{
    return SelectedMailMessage(u"Plan %1"_s.arg(n), u"Bob <bob@example.org>"_s,
                               u"Could we meet on Friday about item %1?"_s.arg(n), u"acc"_s, {}, 1000 + n);
}

ReplyVerificationReport readyReport(const QString& text)
{
    ReplyVerificationReport report;
    report.textDigest = InboxPreDraftPolicy::digest(text);
    report.checkedAt = now;
    return report;
}

// About four million bytes once sealed: 30 replies with two long
// suggestions each, half of them edited, and a full history.
InboxPreDraftState largest()
{
    InboxPreDraftState state(owner);
    state.enabled = true;
    state.consentVersion = 1;
    state.accountIDs = {u"acc"_s};
    const QString longText = u"Thanks for the update on the shipment and the invoice. "_s.repeated(210);
    for (int n = 0; n < 30; ++n) {
        const QList<DraftSuggestion> suggestions{{u"Natural"_s, longText + QString::number(n)},
                                                 {u"Alternative"_s, longText + u"!"_s + QString::number(n)}};
        InboxPreDraft reply = InboxPreDraft::make(QUuid::createUuidV5(QUuid(), QString::number(n)), message(n),
                                                  suggestions, now.addSecs(-n * 60), std::nullopt, u"Ann"_s);
        reply.verificationReports
            = QList<ReplyVerificationReport>{readyReport(suggestions[0].text), readyReport(suggestions[1].text)};
        QList<SmartReplyContext::Evidence> evidence;
        for (int e = 0; e < 4; ++e) {
            SmartReplyContext::Evidence item;
            item.id = QUuid::createUuidV5(QUuid(), QString::number(n * 7 + e));
            item.kind = SmartReplyContext::Evidence::libraryDocumentKind;
            item.savedAt = now.addDays(-1);
            evidence.append(item);
        }
        reply.contextEvidence = evidence;
        if (n % 2 == 1)
            reply.userEdits = std::map<QString, QString>{{u"0"_s, longText}};
        state.replies.append(reply);
    }
    QList<PreDraftHistoryEntry> history;
    for (int n = 0; n < 256; ++n) {
        InboxEnvelope envelope;
        envelope.accountID = u"acc"_s;
        envelope.id = n + 1;
        envelope.internetID = u"<m%1@example.org>"_s.arg(n);
        envelope.receivedAt = now.addSecs(-n * 60);
        history.append(PreDraftHistoryEntry::make(envelope, QString(64, u'a'), QString(64, u'b'), std::nullopt,
                                                  PreDraftStatus::ready, PreDraftOutcome::ready, now.addSecs(-n)));
    }
    state.intelligenceHistory = history;
    return state;
}

// The main-thread part of a guarded save: merge, keep the written copy,
// merge again, compare.
void BM_PersistMerges(benchmark::State& bench)
{
    const InboxPreDraftState published = largest();
    for (auto _ : bench) {
        InboxPreDraftState state = published;
        state.mergeUserEdits(&published);
        const InboxPreDraftState written = state;
        state.mergeUserEdits(&published);
        benchmark::DoNotOptimize(state == written);
    }
}
BENCHMARK(BM_PersistMerges)->Unit(benchmark::kMillisecond);

// The tick's housekeeping: prune a copy and compare it with the state.
void BM_TickHousekeeping(benchmark::State& bench)
{
    const InboxPreDraftState saved = largest();
    for (auto _ : bench) {
        InboxPreDraftState pruned = saved;
        pruned.prune(now);
        benchmark::DoNotOptimize(pruned == saved);
    }
}
BENCHMARK(BM_TickHousekeeping)->Unit(benchmark::kMillisecond);

// The quick reply's lookup: 30 replies on offer, a library of 1,000.
void BM_PreparedReplyLookup(benchmark::State& bench)
{
    const InboxPreDraftState state = largest();
    QList<ReferenceDocument> documents;
    for (int n = 0; n < 1000; ++n)
        documents.append(ReferenceDocument(QUuid::createUuidV5(QUuid(), QString::number(n)), u"Doc %1"_s.arg(n),
                                           u"Text of document %1."_s.arg(n), now.addDays(-1), false));
    const LibraryRetentionPolicy retention;
    // The message of the oldest unedited reply: every newer one is looked at.
    const SelectedMailMessage asked = message(28);
    for (auto _ : bench)
        benchmark::DoNotOptimize(InboxPreDraftStore::offeredReply(state.replies, asked, documents, retention, now));
}
BENCHMARK(BM_PreparedReplyLookup)->Unit(benchmark::kMillisecond);

} // namespace
