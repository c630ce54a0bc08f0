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

// One entry whose value is an object of N members: loading it must not
// slow with the square of N either.
void BM_LoadSettingsEntryOfManyMembers(benchmark::State& state)
{
    const auto members = state.range(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    QByteArray value = "{";
    for (qint64 i = 0; i < members; ++i)
        value += (i ? "," : "") + QByteArray(R"("member.)") + QByteArray::number(i) + R"(":1)";
    writeFileAtomically(path, R"({"entry":{"type":"data","value":)" + value + "}}}");
    for (auto _ : state) {
        const UserDefaults defaults(path);
        benchmark::DoNotOptimize(defaults.contains(QStringLiteral("entry")));
    }
    state.SetComplexityN(members);
}
BENCHMARK(BM_LoadSettingsEntryOfManyMembers)
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (int members = 4'000; members <= 64'000; members *= 2)
            benchmark->Arg(members);
    })
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
