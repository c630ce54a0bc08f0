#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype mailLength = 16'000;

QString repeatedTo(const QString& unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// A long reply above a long quoted thread, the common heavy case.
QString longThread()
{
    const QString reply = repeatedTo(u"Thanks for the update on the delivery schedule, that works for us.\n"_s, mailLength / 2);
    const QString quoted = repeatedTo(u"> We expect the shipment to arrive on Tuesday morning at the latest.\n"_s, mailLength / 2);
    return reply + u"\nOn Mon, 3 Jun 2024 at 09:12, Anna Berg <anna@example.com> wrote:\n"_s + quoted;
}

// Every line opens like an attribution and none completes one: the most
// backtracking the attribution pattern can be made to do.
QString attributionLookalikes()
{
    return repeatedTo(u"On Monday we discussed the plan and the budget with everyone\n"_s, mailLength);
}

// Every line opens like a forwarded header and no subject line follows.
QString headerLookalikes()
{
    return repeatedTo(u"From: someone at the office\n"_s, mailLength);
}

// A separator line padded with blanks before stray text: the blank runs
// around the separator can be split in many ways before the search gives up.
QString paddedSeparator()
{
    return u"-----Original Message-----"_s + QString(mailLength - 27, u' ') + u"x"_s;
}

void run(benchmark::State& state, const QString& mail, bool isComposeDraft)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::ReplyLanguage::sample(mail, isComposeDraft));
    state.SetBytesProcessed(state.iterations() * mail.size() * qsizetype(sizeof(char16_t)));
}

void BM_SampleReceivedThread(benchmark::State& state) { run(state, longThread(), false); }
void BM_SampleComposeThread(benchmark::State& state) { run(state, longThread(), true); }
void BM_SampleAttributionLookalikes(benchmark::State& state) { run(state, attributionLookalikes(), true); }
void BM_SampleHeaderLookalikes(benchmark::State& state) { run(state, headerLookalikes(), true); }
void BM_SamplePaddedSeparator(benchmark::State& state) { run(state, paddedSeparator(), true); }

BENCHMARK(BM_SampleReceivedThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleComposeThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleAttributionLookalikes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleHeaderLookalikes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SamplePaddedSeparator)->Unit(benchmark::kMillisecond);

} // namespace
