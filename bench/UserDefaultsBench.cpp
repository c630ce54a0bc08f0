#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace scrivla;

namespace {

// Loading a settings file of N top-level entries, as a damaged or hostile
// file could hold: the start must not slow with the square of N.
void BM_LoadSettingsFile(benchmark::State& state)
{
    const auto entries = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QByteArray text = "{";
    for (qint64 i = 0; i < entries; ++i)
        text += (i ? "," : "") + QByteArray(R"("entry.)") + QByteArray::number(i) + R"(":{"type":"integer","value":1})";
    writeFileAtomically(path, text + '}');
    for (auto _ : state) {
        const UserDefaults defaults(path);
        benchmark::DoNotOptimize(defaults.contains(QStringLiteral("entry.0")));
    }
    state.SetComplexityN(entries);
}
BENCHMARK(BM_LoadSettingsFile)
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (int entries = 1'000; entries <= 128'000; entries *= 2)
            benchmark->Arg(entries);
    })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
