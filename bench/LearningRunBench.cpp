// The learning store's runs: the main thread's share of one batch step over
// a state at the incremental bounds, a whole run over the simulated Mail with
// the interface's responsiveness measured meanwhile, and the resident memory
// of a run that keeps excerpts.

#include "Scrivla/Learning/MailLearningStore.h"
#include "Scrivla/Learning/ToneSamplingRun.h"

#include "BenchApplication.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/HunspellNameTagger.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/Language/IcuWordTokenizer.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "ScrivlaCore/Learning/AppleMailHistorySource.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/app/support/MailLearningStoreTestAccess.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <ctime>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the stores below, which get them through their analyzers. They are built before main
// and outlive each store.
const platform::IcuWordTokenizer words;
const platform::IcuSentenceTokenizer sentences;
const platform::Cld2LanguageRecognizer recognizer;

// The key of the sealed file, at once.
class BenchKeys final : public LearningKeyProvider {
public:
    // The same 32 bytes on each call, so what was sealed with one call's key opens with the next
    // one's.
    QCoro::Task<QByteArray> key(bool) override { co_return QByteArray(32, 'k'); }
};

// CPU time of the calling thread, in seconds. Sleeping in an event loop adds nothing to it, and
// neither does work on other threads. Both readings of a difference must come from the same
// thread.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop, idle between events, until `done`.
void spin(const std::function<bool()>& done)
{
    // Returns without turning the loop when the condition already holds. A caller that waits for
    // something to end must therefore be sure that it has begun.
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    // `loop` is the context object, so the connection ends with it. The condition is asked about
    // once a millisecond on this thread, between other events.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

// A Mail source that answers every batch at once with nothing read.
class InstantSource final : public ToneSamplingSource {
public:
    QCoro::Task<std::vector<MailFolder>> folders(CancellationToken) override { co_return {}; }
    QCoro::Task<std::vector<int>> messageIDs(MailFolder, QDateTime, QDateTime, CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<std::optional<SentMailSample>> message(int, MailFolder, QDateTime, QDateTime,
                                                       CancellationToken) override
    {
        co_return std::nullopt;
    }
    // The same total that boundedState gives its open samples.
    QCoro::Task<int> messageCount(MailFolder, CancellationToken) override { co_return 100'000; }
    QCoro::Task<ToneSampleBatch> toneSamples(MailFolder, int, int limit, int, QDateTime, QDateTime,
                                             std::vector<int>, CancellationToken) override
    {
        // Hands the requested limit back with no samples, so the size of a batch costs nothing
        // here.
        co_return ToneSampleBatch{limit, {}};
    }
};

// The simulated Mail, running, scriptable, on the test clock.
std::shared_ptr<platform::SimulatedMail> runningMail(TestClock& clock)
{
    auto workspace = std::make_shared<platform::InMemoryWorkspace>(platform::RunningApplication{
        100, u"com.corvane.mac"_s, u"Scrivla"_s, u"1"_s, QUrl(), QDateTime::fromSecsSinceEpoch(1'800'000'000)});
    auto mail = std::make_shared<platform::SimulatedMail>(workspace);
    // Both hooks keep a reference to `clock`, which must outlive the mail. Waits inside the
    // simulated Mail are passed to that clock as well.
    mail->setCurrentDate([&clock] { return clock.now(); });
    mail->setBlockingHook([&clock](std::chrono::nanoseconds waited) { clock.block(waited); });
    mail->launch(false);
    mail->setAutomationAllowed(true);
    return mail;
}

// A learning store over `mail` with every account selected and the analysis
// consent given.
std::unique_ptr<MailLearningStore> selectedStore(std::shared_ptr<platform::SimulatedMail> mail, const QString& folder,
                                                 UserDefaults& defaults, TestClock& clock, LearningKeyProvider& keys,
                                                 std::shared_ptr<const platform::NameTaggerFactory> nameTaggers = nullptr)
{
    // `defaults`, `clock` and `keys` come in by reference. The callers declare them before the
    // store they receive, so they are destroyed after it.
    auto store = std::make_unique<MailLearningStore>(MailLearningStore::Environment{
        .source = std::make_shared<AppleMailHistorySource>(std::move(mail)),
        .defaultWindow = [] { return HistoryWindow::year; },
        .defaults = defaults,
        .clock = clock,
        .keys = keys,
        .analyzers = {words, sentences, recognizer},
        .repository = std::make_shared<AccountLearningRepository>(folder, keys),
        .nameTaggers = std::move(nameTaggers),
    });
    // The order matters: the startup ends first, then the folders are fetched, and the plans are
    // read only when the connection is done, because they come from the accounts found.
    spin([&] { return store->profileStartupFinished(); });
    store->refreshFolders();
    spin([&] { return !store->isConnecting(); });
    for (AccountLearningPlan plan : store->saved().plans) {
        plan.enabled = true;
        store->updatePlan(plan);
        // Waits for the loading that a changed plan can start before the next plan is changed.
        spin([&] { return !store->isLoading(); });
    }
    store->grantAnalysisConsent();
    return store;
}

// Runs one batch and then ends the caller's event loop. The plan and the positions are taken by
// value because the coroutine's frame needs them after the call has returned; `run` and `loop` are
// references and must live until the step is done. quit() acts only on a running loop, so the
// caller has to be inside exec() when the batch finishes.
QCoro::Task<void> stepBatch(ToneSamplingRun& run, AccountLearningPlan plan, std::vector<qint64> positions,
                            Duration start, QEventLoop& loop)
{
    auto batch = run.sampleBatch(std::move(plan), std::move(positions), start);
    co_await std::move(batch);
    loop.quit();
}

// Ten accounts at the bounds an incremental pass keeps: 960 observations,
// 960 excerpts of 800 characters and 5,000 ids each, a retained profile of
// each, and open incremental samples.
AccountLearningState boundedState(const QDateTime& now)
{
    AccountLearningState state;
    // Both optional lists, the profiles here and the examples below, must exist before anything
    // can be appended to them.
    state.profiles.emplace();
    for (int account = 0; account < 10; ++account) {
        const QString id = u"ACCOUNT-%1"_s.arg(account);
        const MailFolder folder{id, u"Account %1"_s.arg(account), {u"a%1@example.com"_s.arg(account)}, {u"Sent"_s}};
        state.plans.push_back({id, folder.accountName, folder, HistoryWindow::threeYears, true});
        LearningCheckpoint scan(folder, HistoryWindow::threeYears, now, {});
        for (int i = 0; i < 5'000; ++i)
            scan.ids.push_back(i + 1);
        scan.processed = 5'000;
        scan.examples.emplace();
        for (int i = 0; i < 960; ++i) {
            StyleObservation observation;
            observation.id = i + 1;
            observation.date = now.addSecs(-3600 * (i + 1)).toUTC();
            // The number padded to 64 characters: item 42 becomes 62 zeros and "42". It is unique
            // within the account, and the excerpt below repeats it, which ties the two together.
            observation.digest = QString::number(i).rightJustified(64, u'0');
            observation.words = 80;
            observation.sentences = 6;
            observation.paragraphs = 3;
            observation.greeting = u"hi"_s;
            observation.closing = u"best"_s;
            observation.language = u"en"_s;
            observation.characteristicPhrases = QStringList{u"thanks for"_s, u"let me know"_s};
            scan.observations.push_back(observation);
            HistoricalWritingExample example;
            example.digest = observation.digest;
            example.date = observation.date;
            example.language = u"en"_s;
            example.words = 140;
            // With a three-digit number the sentence has 32 units, and 25 of them make exactly
            // 800. Items below 10 come to 750 units and those below 100 to 775, as left() cuts but
            // does not pad.
            example.text = u"Thanks for the notes, item %1. "_s.arg(i).repeated(25).left(800);
            scan.examples->push_back(example);
        }
        // One checkpoint serves twice. The finished copy goes into the profiles first, without
        // sampling; then the same object gets an open sample, loses its completion date and
        // becomes the running scan. Appending the profile later would store it as unfinished.
        scan.completedAt = now.addDays(-1);
        state.profiles->push_back(scan);
        ToneSamplingState sampling(100'000);
        sampling.goal = 1'000;
        sampling.incremental = true;
        scan.sampling = sampling;
        scan.completedAt.reset();
        state.scans.push_back(std::move(scan));
    }
    return state;
}

// The main thread's CPU time of one batch step (request, hand-over to the
// analysis, merge, publication, hand-over to the save), the analysis and the
// save's encoding and sealing running elsewhere.
void BM_BatchStepMainThread(benchmark::State& bench)
{
    bench::ensureApplication();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    BenchKeys keys;
    TestClock clock;
    MailLearningStore store(MailLearningStore::Environment{
        .source = std::make_shared<InstantSource>(),
        .defaultWindow = [] { return HistoryWindow::threeYears; },
        .defaults = defaults,
        .clock = clock,
        .keys = keys,
        .analyzers = {words, sentences, recognizer},
        .repository = std::make_shared<AccountLearningRepository>(folder.filePath(u"Learning"_s), keys),
    });
    // The prepared state goes in after the startup has ended, so the startup's own loading can't
    // interfere with it.
    spin([&] { return store.profileStartupFinished(); });
    MailLearningStoreTestAccess access(store);
    access.setSaved(boundedState(clock.now()));
    // The analysis answers at once: only the main thread is measured.
    access.setAnalysis([](MailLearningStore::BatchAnalysis input) {
        // Copying the checkpoint, with its 960 observations and 960 excerpts, happens on a pool
        // thread and so stays out of the main thread's CPU time.
        return QtConcurrent::run([](MailLearningStore::BatchAnalysis batch) {
            auto checkpoint = std::make_shared<LearningCheckpoint>(batch.state->scans[batch.index]);
            // Drops the batch's hold on the state as soon as the copy is made, instead of keeping
            // it until the worker is done.
            batch.state.reset();
            checkpoint->sampling = batch.sampling;
            // Only the sampling moves on. No observation or excerpt is added, so the state keeps
            // its size and each step carries the same load.
            checkpoint->sampling->checked += batch.batch.checked;
            return checkpoint;
        }, std::move(input));
    });
    // boundedState appends a plan and a scan for each account together, so index 4 means the same
    // account in both lists.
    const AccountLearningPlan plan = store.saved().plans[4];
    ToneSamplingRun run(store, {});
    std::size_t saves = 0;
    for (auto _ : bench) {
        // Read again for each step, because the step before has moved the sampling on, and read
        // before the clock starts so that choosing the positions is not measured.
        const std::vector<qint64> positions = store.saved().scans[4].sampling->nextPositions();
        const double start = threadSeconds();
        // Idle while the repository works, without a polling timer.
        QEventLoop loop;
        // The coroutine runs up to its first suspension inside this call, so the request is part
        // of the measured time. The task is kept in a variable while the loop runs.
        QCoro::Task<void> step = stepBatch(run, plan, positions, clock.uptime(), loop);
        loop.exec();
        // exec() sleeps while the workers are busy, so the difference holds just what this thread
        // computed during the step.
        bench.SetIterationTime(threadSeconds() - start);
        ++saves;
    }
    bench.counters["saves"] = double(saves);
}
// UseManualTime makes the library report the times given to SetIterationTime instead of its own
// wall clock.
BENCHMARK(BM_BatchStepMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A whole run: 1,000 sent mails on the simulated Mail, a goal of 1,000. A
// 1-ms timer on the main thread records its longest wait meanwhile.
void BM_RunOnSimulatedMail(benchmark::State& bench)
{
    bench::ensureApplication();
    for (auto _ : bench) {
        // The reported time is set by hand below. The pause keeps the building of the mailbox out
        // of the CPU time, which the library still measures itself.
        bench.PauseTiming();
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(u"defaults.json"_s));
        BenchKeys keys;
        TestClock clock;
        const std::shared_ptr<platform::SimulatedMail> mail = runningMail(clock);
        const QString accountID = u"ACC-1"_s;
        mail->addAccount({accountID, u"Work"_s, {u"Ann Example"_s, u"ann@example.com"_s}});
        const auto sent = mail->addMailbox({u"Sent"_s, accountID});
        // Message i was sent i hours ago, so the oldest is 1,000 hours or about 42 days old and
        // falls within the one-year window that selectedStore sets.
        for (int i = 1; i <= 1'000; ++i) {
            platform::SimulatedMail::Message message;
            message.from = {u"Ann Example"_s, u"ann@example.com"_s};
            message.to = {{u"Bob"_s, u"bob%1@example.org"_s.arg(i)}};
            message.subject = u"Plans %1"_s.arg(i);
            message.body = u"Hi Bob,\n\nThanks for the notes on plan %1. I will send the revised draft number %1 "
                           u"tomorrow after the call.\n\nBest,\nAnn"_s.arg(i);
            message.dateSent = clock.now().addSecs(-3600 * i);
            message.messageIDHeader = u"<sent%1@example.com>"_s.arg(i);
            mail->addMessage(sent, message);
        }
        const std::unique_ptr<MailLearningStore> learning
            = selectedStore(mail, folder.filePath(u"Learning"_s), defaults, clock, keys);
        MailLearningStore& store = *learning;
        store.setSampleGoal(1'000);

        QElapsedTimer beat;
        qint64 longestWait = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // restart() returns the milliseconds since the last tick and starts the next wait in
            // one call. The result includes the timer's own interval, so an idle thread shows
            // about 1 and not 0.
            longestWait = std::max(longestWait, beat.restart());
        });
        bench.ResumeTiming();
        QElapsedTimer total;
        total.start();
        // Must be running before the first tick, as restart() on a timer that was never started is
        // undefined.
        beat.start();
        ticker.start();
        store.startLearning({});
        // spin checks the condition at once, so this relies on isScanning() being true by the time
        // startLearning returns.
        spin([&] { return !store.isScanning(); });
        ticker.stop();
        bench.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        bench.counters["longestWaitMs"] = double(longestWait);
        // There is one account and so one scan. The two counters show how much of the goal the run
        // reached, without which its time says little.
        bench.counters["observations"] = double(store.saved().scans.front().observations.size());
        bench.counters["checked"] = double(store.saved().scans.front().sampling->checked);
    }
}
BENCHMARK(BM_RunOnSimulatedMail)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Resident memory of a learning run that keeps excerpts: before the run,
// the most during it (the name taggers' dictionaries of the mails' languages
// and the name entries of all loaded), and after it, once the run has given
// them back. Three accounts of
// 80 sent mails each, in English, German and Czech, on the simulated Mail.
// The process's resident memory, in MiB (the kernel gives KiB).
double residentMebibytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report a size of 0, so a loop until atEnd() could stop before the first
    // line; readAll() reads them anyway.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

// The parts of the mails in one account. `body` must contain %1, which takes the number of the
// message.
struct Language {
    QString account;
    QString greeting;
    QString body;
    QString closing;
};

// Measures memory and not speed: it fills three accounts, reads the resident memory before, during
// and after one run, and reports the readings as counters. The name taggers are passed to the
// store here, which the run above leaves out.
void BM_LearningRunResidentMemory(benchmark::State& bench)
{
    bench::ensureApplication();
    // Each body mentions a person by name, so the tagger of each language has something to find.
    const std::vector<Language> languages{
        {u"English"_s, u"Hi Bob,"_s,
         u"thanks for the notes on plan %1. I will send the revised draft to Anna Novak tomorrow after the call, "
         u"and we can go through the open questions on Friday."_s,
         u"Best,\nAnn"_s},
        {u"Deutsch"_s, u"Hallo Jürgen,"_s,
         u"danke für die Unterlagen zum Plan %1. Ich schicke Frau Weber den überarbeiteten Entwurf morgen nach dem "
         u"Gespräch, und wir klären die offenen Fragen am Freitag."_s,
         u"Viele Grüße\nAnn"_s},
        {u"Čeština"_s, u"Ahoj Petře,"_s,
         u"díky za poznámky k plánu %1. Upravený návrh pošlu paní Novákové zítra po hovoru a otevřené otázky "
         u"probereme v pátek."_s,
         u"S pozdravem\nAnn"_s},
    };
    for (auto _ : bench) {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(u"defaults.json"_s));
        BenchKeys keys;
        TestClock clock;
        const std::shared_ptr<platform::SimulatedMail> mail = runningMail(clock);
        for (std::size_t account = 0; account < languages.size(); ++account) {
            const Language& language = languages[account];
            const QString accountID = u"ACC-%1"_s.arg(account);
            mail->addAccount({accountID, language.account, {u"Ann Example"_s, u"ann%1@example.com"_s.arg(account)}});
            const auto sent = mail->addMailbox({u"Sent"_s, accountID});
            for (int i = 1; i <= 80; ++i) {
                platform::SimulatedMail::Message message;
                message.from = {u"Ann Example"_s, u"ann%1@example.com"_s.arg(account)};
                message.to = {{u"Bob"_s, u"bob%1@example.org"_s.arg(i)}};
                message.subject = u"Plan %1"_s.arg(i);
                // Only the body goes through arg(), so a percent sign in a greeting or closing
                // would stay as it is.
                message.body = language.greeting + u"\n\n"_s + language.body.arg(i) + u"\n\n"_s + language.closing;
                message.dateSent = clock.now().addSecs(-3600 * i);
                message.messageIDHeader = u"<sent%1-%2@example.com>"_s.arg(account).arg(i);
                mail->addMessage(sent, message);
            }
        }
        const std::unique_ptr<MailLearningStore> learning = selectedStore(
            mail, folder.filePath(u"Learning"_s), defaults, clock, keys, std::make_shared<platform::HunspellNameTaggers>());
        MailLearningStore& store = *learning;
        store.setKeepExamples(true);
        // Lets any loading started by the new setting finish first, so that it counts towards the
        // reading before the run and not towards the run.
        spin([&] { return !store.isLoading(); });

        const double before = residentMebibytes();
        double most = before;
        QTimer sampler;
        // The timer fires on the main thread, so a peak shorter than 5 ms, or one that passes
        // while this thread is busy, can be missed. The maximum is a lower bound.
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [&] { most = std::max(most, residentMebibytes()); });
        sampler.start();
        store.startLearning({});
        // Without a run the wait below would end at once and the three readings would describe an
        // idle store.
        if (!store.isScanning())
            bench.SkipWithError("the run did not start");
        spin([&] { return !store.isScanning(); });
        sampler.stop();
        // One more reading covers the time since the last tick.
        most = std::max(most, residentMebibytes());
        // The run ends its task after its last publication, and gives its
        // dictionaries back on a worker.
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        // Resident memory falls only when the allocator returns freed pages to the kernel, so this
        // can stay above what is still in use.
        const double after = residentMebibytes();

        qint64 examples = 0;
        // A scan without an example list counts as 0. A total of 0 means that no excerpts were
        // kept, and the readings then don't describe the case this benchmark is for.
        for (const LearningCheckpoint& scan : store.saved().scans)
            examples += scan.examples ? qint64(scan.examples->size()) : 0;
        bench.counters["beforeMiB"] = before;
        bench.counters["duringMiB"] = most;
        bench.counters["afterMiB"] = after;
        bench.counters["excerpts"] = double(examples);
    }
}
// No manual time is set here, so the reported seconds include the filling of the mailboxes. The
// counters are the result to read.
BENCHMARK(BM_LearningRunResidentMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

