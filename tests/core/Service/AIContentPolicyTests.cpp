/*
 * Tests the gate that decides which service paths may be used in each mode, and what happens to
 * requests already running when the mode changes. Authorization is tested directly, by path,
 * request id and consent. Sending is tested with operations that sleep on a test clock, so a test
 * can change the mode or cancel the caller at a known point and then let time pass. Some of these
 * operations ignore cancellation on purpose, to show that the gate drops a late result by itself.
 * The last test covers how the mode is read from the stored defaults.
 */
#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Model/PrivateAIError.h"
#include "ScrivlaCore/Support/UserDefaults.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Consent = std::optional<AIContentPolicy::ResearchConsent>;

// "passes", "cloudBlocked" or the unexpected error.
std::string authorization(AIContentPolicy& gate, const QString& path, std::optional<QUuid> requestID = std::nullopt,
                          Consent consent = std::nullopt)
{
    // Only PrivateAIError is turned into text. Any other exception leaves the function and fails
    // the test that called it.
    try {
        test::runTask(gate.authorize(path, requestID, consent));
        return "passes";
    } catch (const PrivateAIError& error) {
        return error.code() == PrivateAIErrorCase::cloudBlocked ? "cloudBlocked" : "other PrivateAIError";
    }
}

const HTTPResult okResult{"{\"ok\":true}", 200};

// An operation that answers after `delay` on the test clock; one that ignores
// its token finishes even after it was cancelled.
AIContentPolicy::Operation delayedOperation(TestClock& clock, Duration delay, bool honoursCancellation,
                                            int* runs = nullptr)
{
    // The captures live in the lambda object and not in the coroutine's frame. Nothing after the
    // wait uses them, and code added there shouldn't either unless the lambda is known to be
    // alive. The clock is held by reference and has to outlive the operation.
    return [&clock, delay, honoursCancellation, runs](CancellationToken token) -> QCoro::Task<HTTPResult> {
        // Counted before the wait, so this is the number of operations started, not finished.
        if (runs)
            ++*runs;
        // A token created here is known to nobody else, so nothing can cancel it and the sleep
        // lasts its full time.
        const CancellationToken waitToken = honoursCancellation ? token : CancellationToken();
        auto sleeping = sleepFor(clock, delay, waitToken);
        co_await std::move(sleeping);
        co_return okResult;
    };
}

// Runs one `send` in the background and keeps its outcome.
struct Request {
    bool done = false;
    std::optional<HTTPResult> result;
    std::exception_ptr error;

    // Takes the send by value, which keeps it alive in the coroutine's frame. The request is only
    // referenced, so it must stay at its address until the task has ended.
    static QCoro::Task<void> run(QCoro::Task<HTTPResult> send, Request& request)
    {
        try {
            request.result = co_await std::move(send);
        } catch (...) {
            // The error is kept instead of passed on, so this task ends normally and the test can
            // inspect the error later.
            request.error = std::current_exception();
        }
        // Set last, so whoever sees it finds the result or the error already in place.
        request.done = true;
    }

    // An exception_ptr doesn't reveal its type, so the error is rethrown to sort it by the
    // handlers. No error, or one of another type, gives false.
    bool endedWithCancellation() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

} // namespace

TEST(AIContentPolicy, CloudModeLetsEveryPathThrough)
{
    AIContentPolicy gate(AIMode::cloud);
    EXPECT_EQ(authorization(gate, u"v1/research"_s), "passes");
    EXPECT_EQ(authorization(gate, u"v1/generate"_s), "passes");
}

TEST(AIContentPolicy, PrivateModePassesOnlyTheExactMetadataPaths)
{
    AIContentPolicy gate(AIMode::privateAI);
    // These four paths pass without a request id or a consent.
    for (const QString& path : {u"health"_s, u"auth/exchange"_s, u"auth/refresh"_s, u"v1/account"_s})
        EXPECT_EQ(authorization(gate, path), "passes") << path.toStdString();
    // Near misses of the allowed paths are refused: a leading or trailing slash, a different case
    // and the empty path. Paths are compared as they stand, without any clean-up.
    for (const QString& path : {u"/health"_s, u"Health"_s, u"V1/account"_s, u"v1/account/"_s, u"v1/translate"_s,
                                u"v1/research"_s, QString()})
        EXPECT_EQ(authorization(gate, path), "cloudBlocked") << path.toStdString();
}

TEST(AIContentPolicy, AResearchConsentOpensOnlyResearchForItsOwnRequest)
{
    AIContentPolicy gate(AIMode::privateAI);
    const QUuid requestA = QUuid::createUuid();
    const QUuid requestB = QUuid::createUuid();
    const auto consent = test::runTask(gate.consentToResearch(requestA));

    EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestA)), 1);
    EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestB)), 0);
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA, consent), "passes");
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA, consent), "passes") << "authorizing uses nothing up";
    // The same consent under another request's id is refused, as it is below without an id.
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestB, consent), "cloudBlocked");
    EXPECT_EQ(authorization(gate, u"v1/research"_s, std::nullopt, consent), "cloudBlocked");
    // A consent on record isn't enough; the caller has to present it.
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA), "cloudBlocked");
    EXPECT_EQ(authorization(gate, u"v1/translate"_s, requestA, consent), "cloudBlocked");
    // Built by hand with the right request id, but never handed out by the gate, so a matching id
    // alone doesn't count.
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA, AIContentPolicy::ResearchConsent{requestA}),
              "cloudBlocked")
        << "a consent never granted";

    test::runTask(gate.revokeResearchConsent(consent));
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA, consent), "cloudBlocked");
    EXPECT_EQ(test::runTask(gate.researchConsentsFor(requestA)), 0);
    test::runTask(gate.revokeResearchConsent(consent)); // revoking again changes nothing

    // Setting the mode again, even the same one, withdraws every consent.
    const auto renewed = test::runTask(gate.consentToResearch(requestA));
    // The mode stays private here, so it is the call itself that withdraws the consent and not a
    // change of value.
    test::runTask(gate.setMode(AIMode::privateAI));
    EXPECT_EQ(authorization(gate, u"v1/research"_s, requestA, renewed), "cloudBlocked");
}

TEST(AIContentPolicy, ARefusedSendRunsNothing)
{
    TestClock clock;
    AIContentPolicy gate(AIMode::privateAI);
    int runs = 0;
    EXPECT_THROW(test::runTask(gate.send(u"v1/generate"_s, QUuid::createUuid(), std::nullopt,
                                         delayedOperation(clock, 1s, true, &runs), CancellationToken())),
                 PrivateAIError);
    // Together with the timer count this shows that the refusal comes before the operation is even
    // started.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

namespace {
// A cloud gate and sends whose operations wait on the test clock.
class AIContentPolicySend : public ::testing::Test {
protected:
    struct InFlight {
        Request outcome;
        QCoro::Task<void> task;
    };

    // Starts a send and returns once its operation is waiting.
    std::unique_ptr<InFlight> start(const QString& path, Duration delay, bool honoursCancellation,
                                    CancellationToken caller = {})
    {
        // Allocated on the heap so that the outcome keeps its address when the pointer is
        // returned; the running task writes into it.
        auto inFlight = std::make_unique<InFlight>();
        // Sends from earlier calls may still be waiting. With one in flight the count is 1, and
        // the new send is ready when it reaches 2.
        const std::size_t waiting = clock.pendingTimers();
        inFlight->task = Request::run(
            gate.send(path, std::nullopt, std::nullopt, delayedOperation(clock, delay, honoursCancellation), caller),
            inFlight->outcome);
        // Without this wait a test could advance the clock before the timer exists, and the
        // operation would then sleep past that moment.
        EXPECT_TRUE(test::waitUntil([&] { return clock.pendingTimers() == waiting + 1; }));
        return inFlight;
    }

    static bool ends(const InFlight& inFlight)
    {
        return test::waitUntil([&] { return inFlight.outcome.done; });
    }

    TestClock clock;
    AIContentPolicy gate{AIMode::cloud};
};
} // namespace

TEST_F(AIContentPolicySend, SendReturnsTheResultOrTheOperationsOwnError)
{
    const auto request = start(u"v1/generate"_s, 2s, true);
    clock.advance(2s);
    ASSERT_TRUE(ends(*request));
    EXPECT_EQ(request->outcome.result, okResult);

    // The co_return is never reached, but it is what makes this lambda a coroutine, so the error
    // travels inside the task.
    const auto failing = [](CancellationToken) -> QCoro::Task<HTTPResult> {
        throw AIProviderError(AIProviderErrorCase::invalidResponse);
        co_return HTTPResult{};
    };
    EXPECT_THROW(test::runTask(gate.send(u"health"_s, std::nullopt, std::nullopt, failing, {})), AIProviderError);
}

TEST_F(AIContentPolicySend, AModeChangeCancelsContentRequestsInFlightButNotMetadataRequests)
{
    // The clock never gets near an hour in this test, so only cancellation can end this request.
    const auto content = start(u"v1/generate"_s, 1h, true);
    const auto metadata = start(u"v1/account"_s, 5s, true);

    // The slow request does not hold the gate: the mode change finishes first.
    test::runTask(gate.setMode(AIMode::privateAI));
    ASSERT_TRUE(ends(*content));
    EXPECT_TRUE(content->outcome.endedWithCancellation());
    // Still waiting, not cancelled: its path is one that private mode allows, and it completes
    // normally once its five seconds have passed.
    EXPECT_FALSE(metadata->outcome.done);

    clock.advance(5s);
    ASSERT_TRUE(ends(*metadata));
    EXPECT_EQ(metadata->outcome.result, okResult);
}

TEST_F(AIContentPolicySend, AResultThatArrivesAfterTheModeChangedIsDropped)
{
    const auto stale = start(u"v1/generate"_s, 3s, false);
    // Cloud to cloud: setting the same mode still begins a new period and makes the running
    // request stale.
    test::runTask(gate.setMode(AIMode::cloud));
    // Gives a cancellation the chance to take effect; without it, the check that the request is
    // still running would prove little.
    test::processEvents();
    EXPECT_FALSE(stale->outcome.done) << "the operation ignores cancellation and is still running";
    // The operation now produces its result, but the request began in the earlier period and so
    // ends as cancelled.
    clock.advance(3s);
    ASSERT_TRUE(ends(*stale));
    EXPECT_FALSE(stale->outcome.result);
    EXPECT_TRUE(stale->outcome.endedWithCancellation());

    // A request started in the new period is not affected.
    const auto fresh = start(u"v1/generate"_s, 1s, false);
    clock.advance(1s);
    ASSERT_TRUE(ends(*fresh));
    EXPECT_EQ(fresh->outcome.result, okResult);
}

TEST_F(AIContentPolicySend, CancellingTheCallerCancelsTheOperationAndDropsItsResult)
{
    // Uses a metadata path, which a mode change would spare, to show that the caller's own token
    // still counts.
    for (const bool honoursCancellation : {true, false}) {
        // The token is passed on by value, and cancelling this copy still reaches the request, so
        // copies share their state.
        CancellationToken caller;
        const auto request = start(u"health"_s, 1s, honoursCancellation, caller);
        caller.cancel();
        // An operation that ignores its token ends only when its timer fires, so time has to pass
        // first.
        if (!honoursCancellation)
            clock.advance(1s);
        ASSERT_TRUE(ends(*request));
        EXPECT_TRUE(request->outcome.endedWithCancellation()) << honoursCancellation;
        // No timer may be left over, in this round or for the next.
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST(AIMode, StoredModeIsPrivateOnlyForTheExactRawValue)
{
    test::TempFolder folder;
    UserDefaults defaults(folder.file(u"defaults.json"_s));
    // Builds a new gate on each call, since the stored text is read at construction, and infers
    // the mode from whether a content path gets through.
    const auto modeOfGate = [&] {
        AIContentPolicy gate(defaults);
        return authorization(gate, u"v1/generate"_s) == "passes" ? AIMode::cloud : AIMode::privateAI;
    };
    EXPECT_EQ(modeOfGate(), AIMode::cloud) << "nothing stored";
    for (const auto& [text, expected] : {std::pair{u"privateAI"_s, AIMode::privateAI}, {u"PrivateAI"_s, AIMode::cloud},
                                         {u"cloud"_s, AIMode::cloud}, {u"private"_s, AIMode::cloud}}) {
        defaults.setString(aiModeDefaultsKey, text);
        EXPECT_EQ(storedAIMode(defaults), expected) << text.toStdString();
        EXPECT_EQ(modeOfGate(), expected) << text.toStdString();
    }
    // The same characters stored as bytes instead of a string don't count as the private value.
    defaults.setData(aiModeDefaultsKey, "privateAI");
    EXPECT_EQ(storedAIMode(defaults), AIMode::cloud) << "stored as another type";
}

