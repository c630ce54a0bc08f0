/*
 * Runs the waiting functions of ComposeReadiness on a test clock, so that timeouts, poll intervals
 * and cancellation can be checked to the exact millisecond. A test scripts the answers of a read,
 * passes the coroutine through outcomeOf and compares a single Outcome, whether the wait returned
 * a value or threw. The script also notes the clock time of each read, which shows when the wait
 * polled and not just how it ended. The last test pins the user-facing message of each failure
 * case.
 */
#include "ScrivlaCore/Compose/ComposeReadiness.h"
#include "ScrivlaCore/Compose/InsertionRefusal.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using ComposeReadiness::Failure;
using ComposeReadiness::FailureCase;

namespace {

using Step = std::function<std::optional<int>()>;

// A scripted read that records when it ran, relative to the start of the test.
struct ScriptedRead {
    // The start time is taken here, so a script has to be built before the wait it measures; a
    // delay ahead of the first read then shows up in the recorded times.
    ScriptedRead(TestClock& c, std::vector<Step> s) : clock(c), steps(std::move(s)), start(c.continuousTime()) {}

    TestClock& clock;
    std::vector<Step> steps;
    Duration start;
    std::vector<Duration> at;

    // The callable captures this and the coroutine works on the members, so the ScriptedRead must
    // outlive the task that polls it.
    ComposeReadiness::Read<int> read()
    {
        return [this]() -> QCoro::Task<std::optional<int>> {
            // Recorded before the step runs, so that a read which throws is counted too.
            at.push_back(clock.continuousTime() - start);
            // The current read is already in the list, so its size is the read's number counted
            // from one. Past the end the last step repeats: with a single step, the fourth read
            // takes min(4, 1) - 1 = 0. A script needs at least one step, because 0 - 1 would wrap
            // around.
            const Step& step = steps[std::min(at.size(), steps.size()) - 1];
            co_return step();
        };
    }
    Duration elapsed() const { return clock.continuousTime() - start; }
};

Step nothing()
{
    return [] { return std::optional<int>(); };
}
Step value(int v)
{
    return [v] { return std::optional<int>(v); };
}
template <typename E>
Step fails(E error)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not convert to Step. Throwing a copy of type E lets outcomeOf catch it by its own
    // class.
    return [error]() -> std::optional<int> { throw error; };
}

// The outcome of a wait: its value, the failure case, the refusal or the
// cancellation.
using Outcome = std::variant<int, FailureCase, InsertionRefusalCase, bool>;
// Cancellation carries no data, so the bool alternative stands for it and this is the one value
// used.
constexpr bool cancelled = true;

// Drives the task to its end and folds value and exceptions into one comparable result. An
// exception of another type is not caught here and fails the test that called it.
Outcome outcomeOf(QCoro::Task<int>&& task, TestClock& clock)
{
    try {
        return test::runTaskOnClock(std::move(task), clock);
    } catch (const Failure& failure) {
        return failure.code();
    } catch (const InsertionRefusal& refusal) {
        return refusal.code();
    } catch (const CancellationError&) {
        return cancelled;
    }
}

} // namespace

TEST(ComposeReadiness, ATimeoutOfZeroOrLessFailsWithoutReading)
{
    // The negative timeout shows that the limit is a comparison with zero and not a test for
    // equality.
    for (const Duration timeout : {Duration::zero(), Duration(-1s)}) {
        TestClock clock;
        ScriptedRead script{clock, {value(1)}};
        EXPECT_EQ(outcomeOf(ComposeReadiness::wait<int>(clock, {}, timeout, 250ms, script.read()), clock),
                  Outcome(FailureCase::timedOut));
        // Both reasons to stop apply now, a cancelled token and a timeout that is already spent,
        // and cancellation has to win.
        CancellationToken token;
        token.cancel();
        EXPECT_EQ(outcomeOf(ComposeReadiness::wait<int>(clock, token, timeout, 250ms, script.read()), clock),
                  Outcome(cancelled));
        // The script served both waits above, so an empty list proves that neither of them read,
        // although a value was ready.
        EXPECT_TRUE(script.at.empty());
    }
}

TEST(ComposeReadiness, WaitReadsAtOnceThenEveryIntervalUntilTheDeadline)
{
    struct Case {
        const char* name;
        Duration timeout;
        Duration interval;
        std::vector<Step> steps;
        Outcome outcome;
        // Expected times of the reads, counted from the creation of the script.
        std::vector<Duration> reads;
        // Clock time at which the wait ends. On a timeout this is the deadline, which lies after
        // the last read.
        Duration ends;
    };
    // No read happens at the deadline itself: with 1 s and 250 ms the reads stop at 750 ms,
    // although the next one would fall exactly on 1 s. With 300 ms the sleep after the read at 900
    // ms lasts 100 ms, so the wait ends at 1 s and not at 1.2 s. An interval of zero is raised to
    // 1 ms, since otherwise the clock would not advance between reads.
    const Case cases[] = {
        {"ready at once", 1s, 250ms, {value(7)}, 7, {0ms}, 0ms},
        {"ready at the fourth read", 3s, 250ms, {nothing(), nothing(), nothing(), value(7)}, 7,
         {0ms, 250ms, 500ms, 750ms}, 750ms},
        {"never ready", 1s, 250ms, {nothing()}, FailureCase::timedOut, {0ms, 250ms, 500ms, 750ms}, 1s},
        {"the last sleep is cut to the deadline", 1s, 300ms, {nothing()}, FailureCase::timedOut,
         {0ms, 300ms, 600ms, 900ms}, 1s},
        {"an interval of zero polls every millisecond", 4ms, 0ms, {nothing()}, FailureCase::timedOut,
         {0ms, 1ms, 2ms, 3ms}, 4ms},
        {"a failing read ends the wait at once", 3s, 250ms, {nothing(), fails(Failure(FailureCase::contextChanged))},
         FailureCase::contextChanged, {0ms, 250ms}, 250ms},
        {"a refusal ends a plain wait", 3s, 250ms, {fails(InsertionRefusal(InsertionRefusalCase::bodyNotFocused))},
         InsertionRefusalCase::bodyNotFocused, {0ms}, 0ms},
    };
    for (const Case& c : cases) {
        TestClock clock;
        ScriptedRead script{clock, c.steps};
        EXPECT_EQ(outcomeOf(ComposeReadiness::wait<int>(clock, {}, c.timeout, c.interval, script.read()), clock),
                  c.outcome)
            << c.name;
        EXPECT_EQ(script.at, c.reads) << c.name;
        EXPECT_EQ(script.elapsed(), c.ends) << c.name;
        // A timer left behind would mean that a sleep outlived its wait.
        EXPECT_EQ(clock.pendingTimers(), 0u) << c.name;
    }
}

TEST(ComposeReadiness, PrepareReadsAgainOnlyWhileMailIsLoadingTheDraft)
{
    using enum InsertionRefusalCase;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Outcome outcome;
        std::size_t reads;
    };
    // Refusals that can pass while the editor loads are read again, whereas a modal sheet or a
    // Failure comes through at once. In the last row 1 s at 180 ms allows reads at 0, 180, 360,
    // 540, 720 and 900 ms, which makes six, and the result is the timeout and not the refusal that
    // kept coming back.
    const Case cases[] = {
        {"body focused at the third read",
         {fails(InsertionRefusal(bodyNotFocused)), fails(InsertionRefusal(headersUnavailable)), value(3)}, 3, 3},
        {"text still loading", {fails(InsertionRefusal(contextUnavailable)), value(2)}, 2, 2},
        {"a sheet ends it at once", {fails(InsertionRefusal(modalSheet))}, modalSheet, 1},
        {"a read failure ends it at once", {fails(Failure(FailureCase::mailUnavailable))},
         FailureCase::mailUnavailable, 1},
        {"never a safe place", {fails(InsertionRefusal(unsafeLocation))}, FailureCase::timedOut, 6},
    };
    for (const Case& c : cases) {
        TestClock clock;
        ScriptedRead script{clock, c.steps};
        EXPECT_EQ(outcomeOf(ComposeReadiness::prepare<int>(clock, {}, 1s, 180ms, script.read()), clock), c.outcome)
            << c.name;
        EXPECT_EQ(script.at.size(), c.reads) << c.name;
    }
}

TEST(ComposeReadiness, CancellationDuringASleepEndsTheWaitAtOnce)
{
    TestClock clock;
    CancellationToken token;
    ScriptedRead script{clock, {nothing()}};
    // Fires in the middle of the second sleep, which runs from 1 s to 2 s. The lambda holds a copy
    // of the token, so the test relies on copies sharing one cancelled state.
    clock.startTimer(1500ms, [token] { token.cancel(); });
    EXPECT_EQ(outcomeOf(ComposeReadiness::wait<int>(clock, token, 10s, 1s, script.read()), clock), Outcome(cancelled));
    EXPECT_EQ(script.at, (std::vector<Duration>{0ms, 1s}));
    // Ending at 1.5 s and not at 2 s shows that the sleep itself was broken off, not that the
    // token was looked at after it.
    EXPECT_EQ(script.elapsed(), 1500ms);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ComposeReadiness, AValueReadAfterCancellationIsDropped)
{
    TestClock clock;
    CancellationToken token;
    // Cancels from inside the read and still returns a value, so the wait has to look at the token
    // again after the read and before it hands out the 5.
    ScriptedRead script{clock, {[token] {
                                    token.cancel();
                                    return std::optional<int>(5);
                                }}};
    EXPECT_EQ(outcomeOf(ComposeReadiness::wait<int>(clock, token, 10s, 1s, script.read()), clock), Outcome(cancelled));
    EXPECT_EQ(script.at.size(), 1u);
}

TEST(ComposeReadiness, PrepareNewReplyOpensOnceAndTimesFromTheOpenedWindow)
{
    TestClock clock;
    int opened = 0;
    // The coroutine reaches clock and opened through this closure, which therefore must stay alive
    // while the task is suspended in the sleep.
    const auto slowOpen = [&]() -> QCoro::Task<void> {
        ++opened;
        co_await sleepFor(clock, 5s, CancellationToken());
    };
    // Ready 750 ms after the window opened: inside a 1 s timeout that counts
    // from the end of the five-second opening.
    ScriptedRead script{clock, {nothing(), nothing(), nothing(), value(9)}};
    EXPECT_EQ(outcomeOf(ComposeReadiness::prepareNewReply<int>(clock, {}, 1s, 250ms, slowOpen, script.read()), clock),
              Outcome(9));
    EXPECT_EQ(opened, 1);
    // The times count from before the opening, so the first read at 5 s shows that polling waits
    // until the window is open.
    EXPECT_EQ(script.at, (std::vector<Duration>{5s, 5250ms, 5500ms, 5750ms}));

    ScriptedRead unused{clock, {value(1)}};
    // The co_return is not reached, but it makes the lambda a coroutine, so the failure surfaces
    // when the task is awaited and not when the lambda is called.
    const auto failingOpen = []() -> QCoro::Task<void> {
        throw Failure(FailureCase::permissionRequired);
        co_return;
    };
    EXPECT_EQ(outcomeOf(ComposeReadiness::prepareNewReply<int>(clock, {}, 1s, 250ms, failingOpen, unused.read()), clock),
              Outcome(FailureCase::permissionRequired));
    // A token cancelled beforehand must stop the call before it opens a window, which is why
    // opened is still 1 below.
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(outcomeOf(ComposeReadiness::prepareNewReply<int>(clock, token, 1s, 250ms, slowOpen, unused.read()), clock),
              Outcome(cancelled));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(unused.at.empty());
}

TEST(ComposeReadiness, FailureMessages)
{
    const std::pair<FailureCase, QString> expected[] = {
        {FailureCase::timedOut,
         u"Mail’s editor is still loading. Keep the reply open and choose Recheck. Your instructions have been kept."_s},
        {FailureCase::contextChanged, u"The active Mail draft changed. Return to the intended draft and choose Recheck."_s},
        {FailureCase::permissionRequired,
         u"Mail access needs attention. Enable Scrivla’s Accessibility access in Scrivla Settings → Privacy & "
         u"Permissions, then retry."_s},
        {FailureCase::mailUnavailable, u"Apple Mail closed while preparing the draft. Reopen Mail and try again."_s},
    };
    // Fails as soon as a case is added without its message in the table; the loop alone would not
    // notice.
    ASSERT_EQ(std::size(expected), allCases<FailureCase>().size());
    for (const auto& [failure, message] : expected)
        EXPECT_EQ(Failure(failure).message(), message);
}
