// The inbox work cycle's scan: five chosen accounts with 60 new messages each
// in the simulated Mail (300 listed, 16 read, bodies of 2,000 to 12,000
// characters), a full 256-entry history, the real classifier without a word
// embedding, an empty library and the sealed state in a temporary folder.
//
// BM_WorkCycleScan times one whole cycle from its start to its end right
// after the saved queue (the service's queue then refuses the jobs, so no
// generation follows): budget 400 ms. BM_ScanMainThreadSteps replays the
// cycle's own main-thread steps of that scan on the same data (observe,
// record, the queue updates and the end of the scan): budget 20 ms in all,
// no single step above 2 ms (reported as `max_step_us`).

#include "BenchApplication.h"

#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Language/Cld2LanguageRecognizer.h"
#include "Platform/Language/IcuSentenceTokenizer.h"
#include "Platform/SimulatedMail/SimulatedMail.h"
#include "Platform/Workspace/ApplicationActivation.h"
#include "Platform/Workspace/InMemoryWorkspace.h"
#include "Scrivla/Account/AccountSessionKeeper.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Account/KeychainCredentialStore.h"
#include "Scrivla/PreDraft/InboxPreDraftStore.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "ScrivlaCore/PreDraft/PreDraftClassifier.h"
#include "ScrivlaCore/PreDraft/PreDraftFiltering.h"
#include "ScrivlaCore/PreDraft/PreDraftScheduling.h"
#include "ScrivlaCore/PreDraft/PreDraftSelection.h"
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Service/ManagedServiceClient.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>

using namespace scrivla;
using namespace scrivla::platform;
using namespace Qt::Literals::StringLiterals;

namespace {

// The service's account answer and the states made below carry this same id, so a state belongs to
// the account that is signed in.
const QString owner = u"0123456789abcdef"_s.repeated(4);
const QString serviceURL = u"https://service.example"_s;
constexpr int accountCount = 5;
constexpr int messagesPerAccount = 60;

// The service as far as the scan needs it: the signed-in account; every
// other request (the queue) is refused.
class AccountOnlyTransport final : public StreamingHTTPTransport {
public:
    // Answers by path alone; method, headers and body of the request play no part. The 404 is a
    // complete answer, so a refused request ends at once instead of waiting for a timeout.
    QCoro::Task<HTTPResult> send(HTTPRequest request, CancellationToken) override
    {
        if (request.url.path() == u"/v1/account"_s)
            co_return HTTPResult{R"({"email":"ada@example.com","ownerID":")" + owner.toUtf8() + R"("})", 200};
        co_return HTTPResult{R"({"error":{"code":"not_found"}})", 404};
    }
    // Not a coroutine itself: it passes on the task of send. The event receiver is dropped unused,
    // so a caller sees a plain result and no streamed events.
    QCoro::Task<HTTPResult> sendStream(HTTPRequest request, ServerSentEventReceiver, CancellationToken token) override
    {
        return send(std::move(request), std::move(token));
    }
};

// Ignores its argument and gives the same 32 bytes each time, so a state sealed in one cycle can
// be opened in a later one without asking a real key store.
class FixedKey final : public LearningKeyProvider {
public:
    QCoro::Task<QByteArray> key(bool) override { co_return QByteArray(32, '\x5A'); }
};

// Runs the event loop until the condition holds. The condition is tested first, so nothing is
// processed when it already does. There is no overall time limit: a condition that never comes
// true keeps the benchmark here for good.
template <typename Done>
void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// A body of about `length` characters that asks for something.
QString bodyOf(int n, qsizetype length)
{
    // The question stands at the front so that the cut at `length` leaves it whole; a length
    // shorter than this opening would cut into it. The closing is added after the cut, so a length
    // of 2,000 gives 2,013 characters.
    QString body = u"Hi Ann,\n\nCould you send the figures for project %1 by Friday?\n\n"_s.arg(n);
    while (body.size() < length)
        body += u"The team went through the plan again and noted a few open points on the schedule. "_s;
    body.truncate(length);
    return body + u"\n\nThanks,\nBob"_s;
}

// The simulated accounts, the history and the chosen accounts of a state must all use this one
// spelling, or they would not refer to the same account.
QString accountID(int account)
{
    return u"ACC-%1"_s.arg(account);
}

// 256 history entries of other messages, newest first.
QList<PreDraftHistoryEntry> fullHistory(const QDateTime& now)
{
    QList<PreDraftHistoryEntry> history;
    for (int n = 0; n < 256; ++n) {
        InboxEnvelope envelope;
        envelope.accountID = accountID(n % accountCount);
        // Ids from 100,000 up mark the old entries: the scan benchmark counts entries below that
        // number as the ones a cycle has added.
        envelope.id = 100'000 + n;
        envelope.internetID = u"<old%1@example.org>"_s.arg(n);
        // More than three hours old, thus outside the two hours that reset watches. Both times
        // step back one second per entry, which gives the order from newest to oldest.
        envelope.receivedAt = now.addSecs(-3 * 3600 - n);
        history.append(PreDraftHistoryEntry::make(envelope, QString(64, u'a'), QString(64, u'b'), std::nullopt,
                                                  PreDraftStatus::skipped, PreDraftOutcome::classified,
                                                  now.addSecs(-3600 - n)));
    }
    return history;
}

// Everything one work cycle touches, wired together once: simulated Mail with its messages, a
// signed-in account and the pre-draft store on top. The constructor returns only when the sign-in
// has settled; after that, reset gives the store a known state and run carries one cycle to its
// end.
struct Scene {
    Scene()
    {
        RunningApplication self;
        self.processIdentifier = 100;
        self.bundleIdentifier = u"com.corvane.mac"_s;
        workspace = std::make_shared<InMemoryWorkspace>(self);
        mail = std::make_shared<SimulatedMail>(workspace);
        mail->launch(false);
        mail->setAutomationAllowed(true);
        const QDateTime now = clock.now();
        for (int account = 0; account < accountCount; ++account) {
            mail->addAccount({accountID(account), u"Account %1"_s.arg(account),
                              {u"Ann Example"_s, u"ann@example.com"_s}});
            const auto inbox = mail->addMailbox({u"Inbox"_s, accountID(account)});
            for (int m = 0; m < messagesPerAccount; ++m) {
                // A number unique across all accounts, 0 to 299: message 5 of account 2 is 125.
                // Sender, subject, text and message id derive from it, so no two messages look
                // alike.
                const int n = account * messagesPerAccount + m;
                SimulatedMail::Message message;
                message.from = {u"Bob Sender"_s, u"bob%1@example.org"_s.arg(n)};
                message.to = {{u"Ann Example"_s, u"ann@example.com"_s}};
                message.subject = u"Project %1"_s.arg(n);
                // Spreads the lengths over 2,000 to 12,000 without randomness: n = 103 gives
                // 11,991 and n = 104 wraps round to 2,087.
                message.body = bodyOf(n, 2000 + (n * 97) % 10'001);
                message.messageIDHeader = u"<m%1@example.org>"_s.arg(n);
                // Between 1 and 60 minutes old when the scene is built. The dates stay fixed while
                // reset moves its two-hour window along, which leaves an hour before the oldest
                // message would drop out.
                message.dateReceived = now.addSecs(-60 * (m + 1));
                mail->addMessage(inbox, message);
            }
        }

        // The access token is valid for another day, far longer than a run, so its expiry does not
        // come into the timings.
        const AccountSessionKeeper::StoredSession login{
            .origin = serviceURL,
            .session = ServiceSession{.accessToken = u"access"_s,
                                      .expiresAt = double(now.toSecsSinceEpoch() + 86'400),
                                      .refreshToken = u"refresh"_s,
                                      .email = u"ada@example.com"_s}};
        // Must be stored before the account store is made, which restores its session from this
        // keychain through the credential store of the same service name.
        keychain->put({KeychainCredentialStore::accountService(), u"api-key"_s},
                      {.data = json::serialize(login.toJson()), .label = u"Scrivla account"_s});
        account = std::make_unique<AccountStore>(
            defaults, clock,
            std::make_unique<KeychainCredentialStore>(KeychainCredentialStore::accountService(), keychain),
            ManagedServiceClient(serviceURL, std::make_shared<AccountOnlyTransport>(), gate, clock), gate,
            *workspace, activation, recognizer);
        // The restore and the requests after it run through the event loop. Waiting for all four
        // conditions keeps leftover sign-in work out of the timed cycles and gives the pre-draft
        // store an account that is ready.
        spinUntil([this] {
            return account->startupRestoreFinished() && account->isSignedIn() && account->accountInfo()
                   && !account->isRefreshingUsage();
        });
        predrafts = std::make_unique<InboxPreDraftStore>(InboxPreDraftStore::Environment{
            .ai = *account,
            .preferences = preferences,
            .defaults = defaults,
            .clock = clock,
            .keys = keys,
            .directory = folder.filePath(u"InboxPreDrafts"_s),
            .workspace = *workspace,
            .scripting = mail,
            .languageRecognizer = recognizer,
            .sentenceTokenizer = tokenizer,
            .zone = QTimeZone::utc(),
        });
    }

    // Starts one cycle and returns when the store is no longer busy, so a caller can read the
    // saved state directly afterwards. Time spent waiting in the event loop counts towards a
    // benchmark that calls this with its timer running.
    void run(InboxPreDraftStore::WorkBody body)
    {
        predrafts->startWorkCycle(std::move(body));
        spinUntil([this] { return !predrafts->busy(); });
    }

    // A fresh enabled state watching the last two hours, with a full history.
    void reset()
    {
        // The bodies below capture the pointer and the state by value, so they do not depend on
        // this function's local variables while the cycle runs.
        InboxPreDraftStore* store = predrafts.get();
        run([store](InboxPreDraftStore::Operation operation) { return store->loadState(false, operation); });
        InboxPreDraftState state(owner);
        state.enabled = true;
        state.consentVersion = 1;
        for (int account = 0; account < accountCount; ++account)
            state.accountIDs.insert(accountID(account));
        state.dailyLimit = 50;
        // Taken from the store's current opt-in rather than made up, so the new state carries the
        // same revision as the store.
        state.contextRevision = predrafts->optIn().contextRevision();
        state.watchStartedAt = clock.now().addSecs(-7200);
        state.intelligenceHistory = fullHistory(clock.now());
        run([store, state](InboxPreDraftStore::Operation operation) { return store->persist(state, operation); });
    }

    // Order matters here: members are initialized from top to bottom, and `defaults` needs the
    // path of `folder` just as `preferences` needs `defaults`. The two stores start empty and are
    // made in the constructor body, when all they refer to exists.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    SystemClock clock;
    AIContentPolicy gate{AIMode::cloud};
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<InMemoryWorkspace> workspace;
    std::shared_ptr<SimulatedMail> mail;
    ApplicationActivation activation;
    Cld2LanguageRecognizer recognizer;
    IcuSentenceTokenizer tokenizer;
    std::unique_ptr<AccountStore> account;
    PreferencesStore preferences{defaults};
    FixedKey keys;
    std::unique_ptr<InboxPreDraftStore> predrafts;
};

// The scene is built at the first call and shared by later ones. The application has to come first
// because the scene's constructor already processes events.
Scene& scene()
{
    // The stores check that they run on the application's thread.
    bench::ensureApplication();
    static Scene* made = new Scene; // lives for the whole run, like the program's stores
    return *made;
}

// Each iteration starts from a freshly reset state, because a finished cycle leaves its messages
// in the history and the next one would find less to do. The reset and the counting are kept out
// of the time by pausing the timer.
void BM_WorkCycleScan(benchmark::State& bench)
{
    Scene& s = scene();
    InboxPreDraftStore* store = s.predrafts.get();
    qsizetype recorded = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        s.reset();
        bench.ResumeTiming();
        s.run([store](InboxPreDraftStore::Operation operation) { return store->runWorkCycle(operation); });
        bench.PauseTiming();
        // Overwritten in each iteration, so the counter shows the last cycle's number of entries
        // and not a sum.
        recorded = std::ranges::count_if(*s.predrafts->saved()->intelligenceHistory,
                                         [](const PreDraftHistoryEntry& entry) { return entry.messageID < 100'000; });
        bench.ResumeTiming();
    }
    bench.counters["read"] = double(recorded);
    bench.counters["queued"] = double(s.predrafts->saved()->queued.value_or(QList<InboxQueuedMessage>{}).size());
    bench.SetLabel("budget 400 ms");
}
// The count is fixed because each iteration also pays for an untimed reset, with a load and a save
// of its own; left open, the library would pick the count from the timed part alone.
BENCHMARK(BM_WorkCycleScan)->Unit(benchmark::kMillisecond)->Iterations(10);

// The 16 messages a cycle reads, as the scan holds them after reading.
struct ReadMessage {
    InboxEnvelope envelope;
    QString headers;
    QString body;
    // Subject, sender and body as one text. The request digest and the queue job are both made
    // from it.
    QString context;
    PreDraftClassification classification;
};

QList<ReadMessage> readMessages(const QDateTime& now)
{
    QList<ReadMessage> read;
    for (int n = 0; n < 16; ++n) {
        ReadMessage message;
        // Four messages each for accounts 0 to 3; n = 7 belongs to account 1.
        message.envelope.accountID = accountID(n / 4);
        message.envelope.id = n + 1;
        message.envelope.internetID = u"<m%1@example.org>"_s.arg(n);
        message.envelope.receivedAt = now.addSecs(-60 * (n + 1));
        message.envelope.sender = u"Bob Sender <bob%1@example.org>"_s.arg(n);
        message.envelope.subject = u"Project %1"_s.arg(n);
        message.envelope.unread = true;
        // Each message is a conversation of its own and names only itself, so none of the 16 is
        // linked to another by its ids.
        message.envelope.conversationID = message.envelope.internetID;
        message.envelope.relatedMessageIDs = QStringList{message.envelope.internetID};
        message.headers = u"From: %1\nSubject: %2\nMessage-ID: %3"_s.arg(message.envelope.sender,
                                                                        message.envelope.subject,
                                                                        message.envelope.internetID);
        message.body = bodyOf(n, 2000 + (n * 97) % 10'001);
        message.context = u"Subject: %1\nFrom: %2\n\n%3"_s.arg(message.envelope.subject, message.envelope.sender,
                                                                message.body);
        // Assessed here, before any timing, so the steps below measure the bookkeeping and not the
        // classifier.
        message.classification = PreDraftClassifier::assess(message.envelope, message.headers, message.body,
                                                            PreDraftAutomationSettings{}, 0);
        read.append(message);
    }
    return read;
}

// Replays the bookkeeping without a store or event loop. One step is all the work for one message,
// plus a closing step over the whole queue: 17 steps in an iteration. The iteration time is their
// total, while `longest` keeps the slowest single step.
void BM_ScanMainThreadSteps(benchmark::State& bench)
{
    using Clock = std::chrono::steady_clock;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    InboxPreDraftState base(owner);
    base.enabled = true;
    base.consentVersion = 1;
    for (int account = 0; account < accountCount; ++account)
        base.accountIDs.insert(accountID(account));
    base.intelligenceHistory = fullHistory(now);
    const QList<ReadMessage> read = readMessages(now);
    const PreDraftAutomationSettings settings;
    // A maximum over all iterations, not an average, so a single slow step is enough to set the
    // reported value.
    Clock::duration longest{};
    for (auto _ : bench) {
        bench.PauseTiming();
        // Copying a QList only shares its data. The real copy of the history is made at the first
        // change to it, which falls inside the timed part.
        InboxPreDraftState state = base;
        QList<InboxQueuedMessage> queue;
        bench.ResumeTiming();
        for (const ReadMessage& message : read) {
            const Clock::time_point start = Clock::now();
            // Comes before the entry is made, because the answer decides whether the entry is
            // marked as queued or outdated.
            const bool newest = state.observe(message.envelope, now);
            queue.removeIf([&](const InboxQueuedMessage& queued) {
                return PreDraftSelection::supersededBy(queued.envelope, message.envelope);
            });
            PreDraftHistoryEntry entry = PreDraftHistoryEntry::make(
                message.envelope, InboxPreDraftPolicy::requestDigest(message.context),
                PreDraftClassification::cacheKey(message.envelope, message.headers, message.body, settings),
                message.classification, newest ? PreDraftStatus::queued : PreDraftStatus::outdated,
                PreDraftOutcome::classified, now);
            state.record(std::move(entry));
            const PreDraftQueueJob job = PreDraftQueueJob::make(message.envelope, owner, message.context);
            // Removes an earlier place of the same message before the append, so the queue holds a
            // message once at most.
            queue.removeIf([&](const InboxQueuedMessage& queued) {
                return PreDraftSelection::sameMessage(queued.envelope, message.envelope);
            });
            queue.append({message.envelope, job,
                          PreDraftScheduling::priority(message.envelope, message.classification, now, 0, false),
                          message.classification});
            longest = std::max(longest, Clock::now() - start);
        }
        const Clock::time_point start = Clock::now();
        // Runs after all messages are recorded, so the queue is checked against the final state
        // and not one from the middle of the scan.
        queue.removeIf([&](const InboxQueuedMessage& queued) {
            return !PreDraftSelection::selectedAndUnprocessed(queued.envelope, state);
        });
        // A priority can rise here but never fall. The classification can be read without a check
        // because each message queued above was given one.
        for (InboxQueuedMessage& queued : queue)
            queued.priority = std::max(queued.priority, PreDraftScheduling::priority(queued.envelope,
                                                                                     *queued.classification, now, 0,
                                                                                     false));
        QList<InboxQueuedMessage> ordered = PreDraftFiltering::ordered(queue);
        // Cut only after ordering, so what goes is the tail. The minimum keeps resize from growing
        // a shorter list with empty messages; the 16 here all fit.
        ordered.resize(std::min<qsizetype>(ordered.size(), 20));
        state.queued = std::move(ordered);
        longest = std::max(longest, Clock::now() - start);
        benchmark::DoNotOptimize(state.queued->size());
    }
    bench.counters["max_step_us"] = double(std::chrono::duration_cast<std::chrono::microseconds>(longest).count());
    bench.SetLabel("budget 20 ms, 2 ms a step");
}
BENCHMARK(BM_ScanMainThreadSteps)->Unit(benchmark::kMillisecond);

} // namespace
