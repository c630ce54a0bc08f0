/*
 * Measures saving a large learning state and loading it back through a repository in a temporary
 * folder. The repository's calls are coroutines, so two helpers turn each task into a blocking
 * call by running a local event loop until it finishes. Besides the time of the whole round trip,
 * the benchmark reports how long the call to `save` itself holds the calling thread.
 */
#include "ScrivlaCore/Learning/AccountLearningRepository.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);

class FixedKey final : public LearningKeyProvider {
public:
    // Gives the same 32 bytes on each call, whatever the argument, so a load gets the key that the
    // save before it got.
    QCoro::Task<QByteArray> key(bool) override { co_return QByteArray(32, 'k'); }
};

// 10 accounts at the incremental bounds: 960 observations, 960 examples of
// 800 units and 5,000 ids in both scan and profile, 1,000 fingerprints per key.
AccountLearningState largeState()
{
    AccountLearningState state;
    // Both members are optional: they must be given a value here, since the loop below reaches
    // into them with `->`, which is undefined on an empty optional.
    state.profiles.emplace();
    state.generationExclusions.emplace();
    for (int account = 0; account < 10; ++account) {
        const QString id = u"ACCOUNT-%1"_s.arg(account);
        const MailFolder folder{id, u"Account %1"_s.arg(account), {u"a%1@example.com"_s.arg(account)}, {u"Sent"_s}};
        state.plans.push_back({id, folder.accountName, folder, HistoryWindow::year, true});
        LearningCheckpoint scan(folder, HistoryWindow::year, now.addDays(-3), {});
        for (int i = 1; i <= 5'000; ++i)
            scan.ids.push_back(i);
        scan.processed = 5'000;
        scan.examples.emplace();
        for (int i = 0; i < 960; ++i) {
            StyleObservation observation;
            observation.id = i + 1;
            observation.date = now.addSecs(-3600 * (i + 1)).toUTC();
            // Pads the index in hexadecimal to 64 characters: 255 becomes 62 zeros and "ff".
            // Digests are therefore distinct within an account, and the example below carries the
            // digest and date of its observation.
            observation.digest = u"%1"_s.arg(i, 64, 16, QChar(u'0'));
            observation.words = 120;
            observation.sentences = 8;
            observation.paragraphs = 3;
            observation.greeting = u"hi"_s;
            observation.characteristicPhrases = QStringList{u"sounds good"_s};
            scan.observations.push_back(observation);
            scan.examples->push_back({observation.digest, observation.date, u"en"_s, std::nullopt,
                                      WritingContext::neutral, 120, QString(800, QChar(u'a' + i % 26))});
        }
        scan.completedAt = now.addDays(-2);
        // The copy for the profiles must come before the move: after it, `scan` no longer holds
        // its data.
        state.profiles->push_back(scan);
        state.scans.push_back(std::move(scan));
        std::vector<GeneratedWritingFingerprint> fingerprints;
        // The cast makes the product 64 bits wide. For 2 it is 5,308,871,522, which would wrap in
        // 32 bits.
        for (int i = 0; i < 1'000; ++i)
            fingerprints.push_back({u"%1"_s.arg(i, 64, 16, QChar(u'0')), std::uint64_t(i) * 2654435761u});
        state.generationExclusions->emplace(id, std::move(fingerprints));
    }
    return state;
}

// Captures of a coroutine lambda die with the lambda: pass by parameter.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* result, QEventLoop* loop)
{
    *result = co_await std::move(task);
    loop->quit();
}

template <typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> result;
    QEventLoop loop;
    QCoro::Task<void> runner = settle(std::move(task), &result, &loop);
    // A task starts running when it is created, so it may already be done here. Its `quit` then
    // came before `exec` and had no effect, and entering the loop would wait forever.
    if (!result)
        loop.exec();
    return std::move(*result);
}

// The counterpart of `wait` for tasks without a value: there is no `std::optional<void>`, so a
// flag records completion. The flag is set before `quit`, and the locals outlive the coroutine's
// use of them because this returns only after it is set.
void waitVoid(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    QCoro::Task<void> runner = [](QCoro::Task<void> inner, QEventLoop* quit, bool* finished) -> QCoro::Task<void> {
        co_await std::move(inner);
        *finished = true;
        quit->quit();
    }(std::move(task), &loop, &done);
    if (!done)
        loop.exec();
}

void saveAndLoad(benchmark::State& bench)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QTemporaryDir folder;
    FixedKey keys;
    AccountLearningRepository repository(folder.path(), keys);
    const auto state = std::make_shared<const AccountLearningState>(largeState());
    qint64 mainThreadNs = 0;
    for (auto _ : bench) {
        QElapsedTimer call;
        call.start();
        QCoro::Task<void> saving = repository.save(state);
        // Stops the count as soon as `save` hands back its task. Work that goes on after that
        // shows in the benchmark's own time but not in this counter.
        mainThreadNs += call.nsecsElapsed();
        waitVoid(std::move(saving));
        // The load starts only after the save has finished, so the two never overlap.
        benchmark::DoNotOptimize(wait(repository.load()).plans.size());
    }
    // Nanoseconds summed over the run become milliseconds per save: 6,000,000 ns over 3 iterations
    // gives 2.
    bench.counters["mainThreadMsPerSave"] = double(mainThreadNs) / 1e6 / double(bench.iterations());
}
BENCHMARK(saveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
