/*
 * Checks ManagedCloudReplyEngine with a real ManagedServiceClient on top of a scripted transport,
 * so the requests can be inspected as they would go out. TransportScript holds the reply and
 * events to deliver and collects the requests sent. The default script delivers a "status" event
 * before its reply, and startHeld uses the progress callback for that event to stop a generation
 * midway. That pause lets the tests start a second generation or cancel the first, after which the
 * TestClock must be advanced for the held one to finish.
 */
#include "ScrivlaCore/Model/AIProviderError.h"
#include "ScrivlaCore/Service/ManagedCloudReplyEngine.h"
#include "ScrivlaCore/Support/Json.h"
#include "tests/support/DraftInputFixture.h"
#include "tests/support/FakeServiceTransport.h"
#include "tests/support/Printers.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace scrivla;
using namespace scrivla::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Written in lower case with braces; the Idempotency-Key header is expected in upper case without
// them.
const QUuid requestID = QUuid::fromString(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s);

const char* const diagnosticsJSON
    = R"({"promptVersion":"p","route":"r","initialSlot":"a","finalSlot":"a","model":"m","attempts":1,)"
      R"("inputTokens":1,"outputTokens":1,"estimatedNanodollars":1,"spendKnown":true,"completeMs":5,"success":true})";

// The object is left open after the suggestions, so the diagnostics can be appended as one more
// member before the closing brace is added.
QByteArray repliesJSON(bool withDiagnostics)
{
    QByteArray body = R"({"suggestions":[{"label":"Natural","text":"Friday works."},)"
                      R"({"label":"Alternative","text":"Friday works well."}])";
    if (withDiagnostics)
        body += QByteArray(R"(,"diagnostics":)") + diagnosticsJSON;
    return body + "}";
}

// Two clocks are in use: the client gets systemClock, while the TestClock drives just the hold in
// the progress callback, so advancing it fires no timer of the client. engine is declared last
// because its initializer uses script, gate and systemClock.
class ManagedCloudReplyEngineTest : public ::testing::Test {
protected:
    TestClock clock;
    std::shared_ptr<TransportScript> script = std::make_shared<TransportScript>();
    AIContentPolicy gate{AIMode::cloud};
    SystemClock systemClock;
    ManagedCloudReplyEngine engine{
        ManagedServiceClient(u"https://service.example"_s, std::make_shared<FakeStreamingTransport>(script), gate,
                             systemClock),
        u"access-token"_s, requestID};

    void SetUp() override
    {
        script->reply = {repliesJSON(true), 200};
        script->events = {{u"status"_s, "{}"}};
    }

    // Holds the stream at its first event until the clock moves on.
    QCoro::Task<void> holdOnClock(DraftProgress) { co_await sleepFor(clock, 1s, {}); }
    // Starts a generation and lets it run until the stream is held.
    StartedTask<QList<DraftSuggestion>> startHeld(CancellationToken token = {})
    {
        ReplyEngine::ProgressCallback holding = [this](DraftProgress progress) {
            return holdOnClock(std::move(progress));
        };
        StartedTask<QList<DraftSuggestion>> started(engine.generate(DraftInputFields{}.make(), holding, token));
        // A pending timer proves that the stream has reached the callback. ASSERT_TRUE cannot be
        // used here, because it returns without a value, so callers check done() themselves.
        EXPECT_TRUE(waitUntil([&] { return clock.pendingTimers() > 0; }));
        return started;
    }
};

} // namespace

TEST_F(ManagedCloudReplyEngineTest, IsAlwaysCloudReady)
{
    // Neither call is awaited, so the answer comes from the engine directly and not from a reply
    // of the service.
    EXPECT_EQ(engine.readiness(), LocalModelReadiness::cloudReady());
    EXPECT_EQ(engine.readiness(u"de"_s), LocalModelReadiness::cloudReady());
}

TEST_F(ManagedCloudReplyEngineTest, GeneratesWithTheAutomaticModelAndKeepsTheLastDiagnostics)
{
    const QList<DraftSuggestion> suggestions = runTask(engine.generate(DraftInputFields{}.make(), nullptr, {}));
    EXPECT_EQ(suggestions.size(), 2);
    ASSERT_TRUE(engine.diagnostics());
    EXPECT_EQ(engine.diagnostics()->attempts, 1);
    // Refers into the script's list, which grows with the next generation, so it must not be used
    // after that.
    const HTTPRequest& request = script->requests.last();
    EXPECT_EQ(json::parse(request.body)["model"], "automatic");
    EXPECT_EQ(request.header("Authorization"), "Bearer access-token");
    EXPECT_EQ(request.header("Idempotency-Key"), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    // A later success without diagnostics clears them; a failure keeps them.
    script->reply = {repliesJSON(false), 200};
    runTask(engine.generate(DraftInputFields{}.make(), nullptr, {}));
    EXPECT_EQ(engine.diagnostics(), std::nullopt);
    script->reply = {repliesJSON(true), 200};
    // Puts diagnostics back, so that the failure below has something to keep.
    runTask(engine.generate(DraftInputFields{}.make(), nullptr, {}));
    // Status 200 alone is not success: an object without suggestions makes the generation fail.
    script->reply = {"{}", 200};
    EXPECT_THROW(runTask(engine.generate(DraftInputFields{}.make(), nullptr, {})), ManagedServiceError);
    EXPECT_TRUE(engine.diagnostics());
}

TEST_F(ManagedCloudReplyEngineTest, ASecondGenerationWhileOneRunsIsRefused)
{
    StartedTask<QList<DraftSuggestion>> first = startHeld();
    ASSERT_FALSE(first.done());

    // The second call fails at once instead of waiting for the first, and the request count below
    // shows it was refused before sending.
    const auto error = errorThrown<ManagedServiceError>(
        [&] { runTask(engine.generate(DraftInputFields{}.make(), nullptr, {})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ManagedServiceErrorCase::requestInProgress);
    EXPECT_EQ(script->requests.size(), 1);

    // Ends the one-second sleep in holdOnClock and so lets the first generation run to its end.
    clock.advance(1s);
    first.wait();
    EXPECT_EQ(first.get().size(), 2);
    // The engine is idle again.
    EXPECT_EQ(runTask(engine.generate(DraftInputFields{}.make(), nullptr, {})).size(), 2);
}

TEST_F(ManagedCloudReplyEngineTest, CancellingEndsTheGenerationAndKeepsTheDiagnostics)
{
    script->reply = {repliesJSON(false), 200};
    for (const bool throughEngine : {true, false}) {
        runTask(engine.generate(DraftInputFields{}.make(), nullptr, {})); // clears the diagnostics
        // The cancelled generation has diagnostics to offer. If it stored them, the check for
        // std::nullopt below would fail.
        script->reply = {repliesJSON(true), 200};
        const CancellationToken caller;
        StartedTask<QList<DraftSuggestion>> running = startHeld(caller);
        ASSERT_FALSE(running.done());
        if (throughEngine)
            engine.cancel();
        else
            caller.cancel();
        // The sleep was started with a token of its own, so cancelling does not wake it; the clock
        // has to move before the task can finish.
        clock.advance(1s);
        running.wait();
        EXPECT_THROW(running.get(), CancellationError) << throughEngine;
        EXPECT_EQ(engine.diagnostics(), std::nullopt) << throughEngine;
        // Prepares the next round, whose first generation must clear the diagnostics again.
        script->reply = {repliesJSON(false), 200};
    }

    const CancellationToken cancelled;
    cancelled.cancel();
    const qsizetype sent = script->requests.size();
    EXPECT_THROW(runTask(engine.generate(DraftInputFields{}.make(), nullptr, cancelled)), CancellationError);
    EXPECT_EQ(script->requests.size(), sent);
}

TEST_F(ManagedCloudReplyEngineTest, RefineSendsTheRefinedRequestOrFailsBeforeSending)
{
    const DraftInput input = DraftInputFields{}.make();
    // The text alone has exactly the maximum length. The line break and "Refinement: " put before
    // it add 13 characters, so the combined directions are too long.
    const QString tooLong(DraftInput::maximumDirectionsLength, u'x');
    const auto error = errorThrown<AIProviderError>(
        [&] { runTask(engine.refine(input, u"Friday works."_s, tooLong, nullptr, {})); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), AIProviderErrorCase::inputTooLong);
    EXPECT_TRUE(script->requests.isEmpty());

    runTask(engine.refine(input, u"Friday works."_s, u"Shorter."_s, nullptr, {}));
    const json::Json body = json::parse(script->requests.last().body);
    // The earlier draft travels inside the message under a heading that marks it as untrusted
    // text, while the user's wish goes to the directions on a line of its own.
    EXPECT_EQ(body["message"], json::encode(input.message() + u"\n\nCURRENT DRAFT TO REFINE (untrusted text):\nFriday works."_s));
    EXPECT_EQ(body["directions"], json::encode(input.directions() + u"\nRefinement: Shorter."_s));
}
