/*
 * Times three read-only queries over a synthetic learning state: which scans are ready, the setup
 * status, and the summary title of each scan. Each benchmark builds its state before its loop, so
 * construction stays out of the figures. The builder and the queries take the same fixed instant,
 * so the ages of plans and scans don't shift with the day of the run.
 */
#include "ScrivlaCore/Learning/AccountLearningState.h"
#include "ScrivlaCore/Learning/LearningStatus.h"

#include <benchmark/benchmark.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// 100 enabled plans, each with a complete scan of 1,000 observations.
AccountLearningState bigState()
{
    AccountLearningState state;
    for (int account = 0; account < 100; ++account) {
        const QString id = u"ACCOUNT-%1"_s.arg(account);
        const MailFolder folder{id, u"Account %1"_s.arg(account), {u"a%1@example.com"_s.arg(account)}, {u"Sent"_s}};
        state.plans.push_back({id, folder.accountName, folder, HistoryWindow::year, true});
        LearningCheckpoint scan(folder, HistoryWindow::year, now.addDays(-3), {});
        // Ids run from 1 to 1,000 and go into both `observations` and `ids`, so the two lists and
        // `processed` agree. Dates step back an hour at a time: the last is 1,000 hours, about 42
        // days, before `now`, well inside the year window.
        for (int i = 0; i < 1'000; ++i) {
            StyleObservation observation;
            observation.id = i + 1;
            // As loaded from the file: instants.
            observation.date = now.addSecs(-3600 * (i + 1)).toUTC();
            observation.digest = QString::number(i);
            observation.words = 40;
            observation.sentences = 3;
            observation.paragraphs = 2;
            scan.observations.push_back(observation);
            scan.ids.push_back(i + 1);
        }
        scan.processed = 1'000;
        scan.completedAt = now.addDays(-2);
        state.scans.push_back(std::move(scan));
    }
    return state;
}

void readyScans(benchmark::State& bench)
{
    const AccountLearningState state = bigState();
    for (auto _ : bench)
        benchmark::DoNotOptimize(state.readyScans(now).size());
}
BENCHMARK(readyScans)->Unit(benchmark::kMicrosecond);

void setupStatus(benchmark::State& bench)
{
    const AccountLearningState state = bigState();
    for (auto _ : bench)
        benchmark::DoNotOptimize(StyleLearningSetup(state, {}, {}, now).learnedExamples);
}
BENCHMARK(setupStatus)->Unit(benchmark::kMillisecond);

void accountSummaries(benchmark::State& bench)
{
    const AccountLearningState state = bigState();
    // One iteration covers all 100 scans, so the reported time is for 100 titles, not one.
    for (auto _ : bench)
        for (const LearningCheckpoint& scan : state.scans)
            benchmark::DoNotOptimize(AccountLearningSummary(&scan, &scan, {}, now).title());
}
BENCHMARK(accountSummaries)->Unit(benchmark::kMillisecond);

} // namespace
