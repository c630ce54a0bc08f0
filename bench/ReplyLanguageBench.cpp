/*
 * Times detectedComposeKind() and ReplyLanguage::sample() on four kinds of draft at 1,000, 16,000
 * and 64,000 units. Each draft builder is passed as a function pointer to one of two shared loops,
 * which builds the text once before timing. Setting the ordinary draft beside the lookalikes shows
 * whether text that almost matches costs more.
 */
#include "ScrivlaCore/Compose/ComposeKind.h"
#include "ScrivlaCore/Support/ReplyLanguage.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends whole units, then cuts the overshoot, so the last unit may end in mid-line. The unit
// must not be empty, or a positive length would never be reached.
QString repeatedTo(const QString& unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    text.truncate(length);
    return text;
}

// A long reply above a long quoted thread, the common heavy case.
QString realDraft(qsizetype length)
{
    const QString attribution = u"\nOn Mon, 3 Jun 2024 at 09:12, Anna Berg <anna@example.com> wrote:\n"_s;
    const QString reply = repeatedTo(u"Thanks for the update on the delivery schedule, that works for us.\n"_s, length / 2);
    // The quoted part takes what the other two leave: of 1,000 units, 500 of reply and 66 of
    // attribution leave 434.
    const QString quoted = repeatedTo(u"> We expect the shipment to arrive on Tuesday morning at the latest.\n"_s,
                                      length - reply.size() - attribution.size());
    return reply + attribution + quoted;
}

// Every line opens like an attribution and none completes one.
QString attributionLookalikes(qsizetype length)
{
    return repeatedTo(u"On Monday we discussed the plan and the budget with everyone\n"_s, length);
}

// Every line opens like a forwarded header and no subject line follows.
QString forwardedLookalikes(qsizetype length)
{
    return repeatedTo(u"From: someone at the office\n"_s, length);
}

// A separator line padded with blanks before stray text.
QString paddedSeparator(qsizetype length)
{
    // Separator, blanks and the final x add up to the length: 26 + 973 + 1 for 1,000. A length
    // below 27 would break the sum.
    return u"-----Original Message-----"_s + QString(length - 27, u' ') + u"x"_s;
}

// What the compose window reading runs at every re-read of the draft.
void reread(benchmark::State& state, QString (*draft)(qsizetype))
{
    const QString text = draft(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::detectedComposeKind(text));
    state.SetComplexityN(state.range(0));
    // size() counts UTF-16 units of two bytes, so a draft of 1,000 units counts as 2,000 bytes an
    // iteration.
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
}

void sample(benchmark::State& state, QString (*draft)(qsizetype))
{
    const QString text = draft(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::ReplyLanguage::sample(text, true));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(char16_t)));
}

// BENCHMARK registers a function by name that takes only the state, so each pairing of loop and
// draft needs its own wrapper.
void BM_RereadReal(benchmark::State& state) { reread(state, realDraft); }
void BM_RereadAttributionLookalikes(benchmark::State& state) { reread(state, attributionLookalikes); }
void BM_RereadForwardedLookalikes(benchmark::State& state) { reread(state, forwardedLookalikes); }
void BM_RereadPaddedSeparator(benchmark::State& state) { reread(state, paddedSeparator); }
void BM_SampleReal(benchmark::State& state) { sample(state, realDraft); }
void BM_SampleAttributionLookalikes(benchmark::State& state) { sample(state, attributionLookalikes); }
void BM_SampleForwardedLookalikes(benchmark::State& state) { sample(state, forwardedLookalikes); }
void BM_SamplePaddedSeparator(benchmark::State& state) { sample(state, paddedSeparator); }

// Complexity() without an argument lets the library choose the best fitting curve over the three
// sizes, from the N that reread() and sample() set.
#define SCRIVLA_DRAFT_SIZES(name) \
    BENCHMARK(name)->Arg(1'000)->Arg(16'000)->Arg(64'000)->Unit(benchmark::kMicrosecond)->Complexity()

SCRIVLA_DRAFT_SIZES(BM_RereadReal);
SCRIVLA_DRAFT_SIZES(BM_RereadAttributionLookalikes);
SCRIVLA_DRAFT_SIZES(BM_RereadForwardedLookalikes);
SCRIVLA_DRAFT_SIZES(BM_RereadPaddedSeparator);
SCRIVLA_DRAFT_SIZES(BM_SampleReal);
SCRIVLA_DRAFT_SIZES(BM_SampleAttributionLookalikes);
SCRIVLA_DRAFT_SIZES(BM_SampleForwardedLookalikes);
SCRIVLA_DRAFT_SIZES(BM_SamplePaddedSeparator);

} // namespace
