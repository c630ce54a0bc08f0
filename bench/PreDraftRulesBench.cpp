/*
 * Times the rules that judge and rank incoming mail, without any store, network or event loop:
 * assessing a message, making its cache key and ordering a queue. The texts are generated once
 * before each loop at fixed lengths, so runs stay comparable. The envelopes for assessing and for
 * cache keys are built inside the loop, and their small cost is part of the result. The budgets
 * are labels in the output; nothing here compares a time with them.
 */
#include "ScrivlaCore/PreDraft/PreDraftClassifier.h"
#include "ScrivlaCore/PreDraft/PreDraftFiltering.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// `unit` over and over, cut to `length` units.
QString repeatedTo(const QString& unit, qsizetype length)
{
    // One copy more than fits is made, then cut: a unit of 10 and a length of 25 give 3 copies, 30
    // units, cut to 25. The unit must not be empty, since its size is the divisor.
    return unit.repeated(length / unit.size() + 1).first(length);
}

InboxEnvelope envelope(int n = 0)
{
    InboxEnvelope value;
    value.accountID = u"acc"_s;
    value.id = n + 1;
    value.internetID = u"<m%1@example.org>"_s.arg(n);
    // Each higher n is one minute older, so envelope(0) is the newest.
    value.receivedAt = QDateTime(QDate(2025, 3, 10), QTime(12, 0), QTimeZone::utc()).addSecs(-n * 60);
    value.sender = u"Bob <bob@example.org>"_s;
    value.subject = u"Delivery"_s;
    value.unread = true;
    return value;
}

// A 12,000-character reply with a 2,500-character quoted tail and a
// 100,000-character folded header block.
void BM_AssessLongReply(benchmark::State& bench)
{
    const QString reply = repeatedTo(u"We received the parcel yesterday and everything looks fine so far. "_s, 9'400)
        + u"\nCould you confirm the invoice address?\n\nOn Mon, 3 Mar 2025 at 10:00, Ann <ann@example.com> wrote:\n"_s;
    // The reply with its question and the "wrote:" line comes to about 9,500 characters, so the
    // quoted lines fill the remaining 2,500 or so.
    const QString body = reply + repeatedTo(u"> Let us meet on Tuesday to go through the order.\n"_s, 12'000 - reply.size());
    const QString headers = repeatedTo(u"Received: from mail.example.org\r\n\tby mx.example.com with ESMTP\r\n"_s, 100'000);
    for (auto _ : bench)
        benchmark::DoNotOptimize(PreDraftClassifier::assess(envelope(), headers, body, {}, 0));
    bench.SetLabel("budget 3 ms");
}

// One line of request-like words without punctuation: bounded by the
// search time limit.
void BM_AssessRequestWords(benchmark::State& bench)
{
    const QString body = repeatedTo(u"when could you please kindly let me know what is available "_s, 12'000);
    for (auto _ : bench)
        benchmark::DoNotOptimize(PreDraftClassifier::assess(envelope(), QString(), body, {}, 0));
    bench.SetLabel("budget 10 ms");
}

// One cycle's reads with cold caches, on a classifier of its own.
void BM_ClassifyCycle(benchmark::State& bench)
{
    QStringList bodies;
    // Lengths climb from 2,000 to 11,375 characters, 107,000 in all for one iteration.
    for (int n = 0; n < 16; ++n)
        bodies << repeatedTo(u"Thanks for the update on the shipment. Is the invoice ready? "_s, 2'000 + n * 625);
    for (auto _ : bench)
        for (int n = 0; n < 16; ++n)
            benchmark::DoNotOptimize(PreDraftClassifier::assess(envelope(n), QString(), bodies[n], {}, 0));
    bench.SetLabel("budget 40 ms");
}

void BM_CacheKey(benchmark::State& bench)
{
    const QString body = repeatedTo(u"Thanks for the update. "_s, 12'000);
    const QString headers = repeatedTo(u"Received: from mail.example.org\r\n"_s, 20'000);
    for (auto _ : bench)
        benchmark::DoNotOptimize(PreDraftClassification::cacheKey(envelope(), headers, body, {}));
    bench.SetLabel("budget 0.3 ms");
}

void BM_Ordered(benchmark::State& bench)
{
    QList<InboxQueuedMessage> queue;
    for (int n = 0; n < 30; ++n) {
        InboxEnvelope e = envelope(n);
        QStringList related;
        for (int i = 0; i < 30; ++i)
            related << u"<r%1-%2@example.org>"_s.arg(n).arg(i);
        e.relatedMessageIDs = related;
        // Priorities run from 0 to 6 and repeat, so each is shared by four or five messages and
        // the ordering has ties to settle.
        queue.append({e, PreDraftQueueJob::make(e, QString(64, u'a'), u"c"_s), n % 7, std::nullopt});
    }
    for (auto _ : bench)
        benchmark::DoNotOptimize(PreDraftFiltering::ordered(queue));
    bench.SetLabel("budget 0.2 ms");
}

BENCHMARK(BM_AssessLongReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssessRequestWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyCycle)->Unit(benchmark::kMillisecond);
// Microseconds, because the budgets of these two are 300 and 200 of them.
BENCHMARK(BM_CacheKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ordered)->Unit(benchmark::kMicrosecond);

} // namespace
