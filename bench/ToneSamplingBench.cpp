/*
 * Times ToneSamplingState::accept() taking one batch of mails into a partly filled checkpoint. The
 * setup builds the batch and that checkpoint once, with observations analysed from generated
 * replies. Each iteration then works on a fresh copy, so it meets the same starting state.
 */
#include "ScrivlaCore/Learning/LearningCheckpoint.h"
#include "ScrivlaCore/Learning/ToneSampleBatch.h"
#include "ScrivlaCore/Learning/ToneSampling.h"

#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
const MailFolder sent{u"A1"_s, u"Work"_s, {u"ann@example.com"_s}, {u"Sent"_s}};

// A reply of about 300 words, different for each `seed`.
QString reply(int seed)
{
    QStringList sentences{u"Hi Bob,"_s, u""_s};
    // Each sentence carries the seed and its own index, so none repeats within a reply or between
    // two seeds.
    for (int i = 0; i < 30; ++i)
        sentences.push_back(u"Thanks for the update number %1 about item %2, we will look at it soon."_s.arg(seed).arg(i));
    sentences.push_back(u"Best,"_s);
    sentences.push_back(u"Ann"_s);
    return sentences.join(u'\n');
}

// One batch of 12 sent mails into a checkpoint holding 39 observations and
// 2,000 stored fingerprints, with excerpts kept.
void acceptBatch(benchmark::State& state)
{
    const platform::IcuWordTokenizer words;
    const platform::IcuSentenceTokenizer sentences;
    const platform::Cld2LanguageRecognizer recognizer;
    const StyleAnalyzers analyzers{words, sentences, recognizer};

    LearningCheckpoint base(sent, HistoryWindow::year, now, {});
    // Seeds 0 to 38 here, 10,000 to 11,999 for the fingerprints and 500 to 511 for the batch never
    // meet, so no batch reply equals a stored one.
    for (int i = 0; i < 39; ++i) {
        const SentMailSample sample{i + 1, now.addDays(-1), u"ann@example.com"_s, reply(i), {u"bob@example.org"_s},
                                    u"Plans"_s, false, std::nullopt};
        // The result is dereferenced at once, so reply() has to stay a text that yields an
        // observation.
        base.observations.push_back(*StyleObservation::analyze(sample, sent, HistoryWindow::year, now, analyzers));
        base.ids.push_back(i + 1);
    }
    base.processed = 39;
    // emplace() creates the list that the loop below reaches through ->, so it has to come first.
    base.generatedFingerprints.emplace();
    for (int i = 0; i < 2'000; ++i)
        base.generatedFingerprints->push_back(GeneratedWritingFingerprint::of(reply(10'000 + i)));
    ToneSampleBatch batch{12, {}};
    for (int i = 0; i < 12; ++i)
        batch.samples.push_back({100 + i, now.addDays(-2), u"ann@example.com"_s, reply(500 + i), {u"bob@example.org"_s},
                                 u"Plans"_s, false, u"<m%1@example.com>"_s.arg(i)});

    for (auto _ : state) {
        // Keeps copying 39 observations and 2,000 fingerprints out of the time. Without the copy,
        // whatever accept() changed in the checkpoint would carry over into the next iteration.
        state.PauseTiming();
        LearningCheckpoint checkpoint = base;
        ToneSamplingState sampling(1000);
        state.ResumeTiming();
        sampling.accept(batch, 1.0, checkpoint, {.now = now, .analyzers = analyzers, .keepExamples = true});
        benchmark::DoNotOptimize(checkpoint.observations.size());
    }
    // Items are mails, not batches: 12 an iteration.
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(acceptBatch)->Unit(benchmark::kMillisecond);

} // namespace
