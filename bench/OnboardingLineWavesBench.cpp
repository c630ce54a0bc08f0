#include "Scrivla/Welcome/OnboardingLineWaves.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace scrivla;

namespace {

// The welcome's panel, 320 × 650 points, on a 2× screen. A frame arrives every
// 41 ms at 24 frames a second; a frame must take under 20 ms.
constexpr QSizeF panel{320, 650};
constexpr double budgetMilliseconds = 20;

void reportOverBudget(benchmark::State& state, std::chrono::steady_clock::duration total)
{
    const double perFrame = std::chrono::duration<double, std::milli>(total).count() / double(state.iterations());
    state.counters["ms_per_frame"] = perFrame;
#ifdef NDEBUG
    // Only an optimized build's timing says anything about the budget.
    if (perFrame > budgetMilliseconds)
        state.SkipWithError("a frame takes longer than 20 ms");
#endif
}

void lineWavesGeometry(benchmark::State& state)
{
    double time = 6;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(OnboardingLineWaves::frame(panel.width(), panel.height(), time).lines.size());
        time += 1.0 / 24;
    }
    reportOverBudget(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(lineWavesGeometry)->Unit(benchmark::kMillisecond);

void lineWavesFrame(benchmark::State& state)
{
    double time = 6;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(OnboardingLineWaves::render(panel, time, 2).constBits());
        time += 1.0 / 24;
    }
    reportOverBudget(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(lineWavesFrame)->Unit(benchmark::kMillisecond);

} // namespace
