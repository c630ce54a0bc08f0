#include "ScrivlaCore/Usage/WritingEvaluationScore.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// The edit box's redraw: two 500-word drafts that differ in the middle. It
// must stay under 5 ms in the optimised build.
void BM_WordEditsOfTwoFullDrafts(benchmark::State& state)
{
    QStringList words;
    for (int i = 0; i < 500; ++i)
        words << u"word%1,"_s.arg(i % 37);
    const QString original = words.join(u' ');
    words[250] = u"changed"_s;
    words.insert(260, u"inserted"_s);
    const QString edited = words.join(u' ');
    for (auto _ : state)
        benchmark::DoNotOptimize(scrivla::WritingEvaluationScore::wordEdits(original, edited));
}
BENCHMARK(BM_WordEditsOfTwoFullDrafts)->Unit(benchmark::kMillisecond);

} // namespace
