/*
 * Checks how one piece of asynchronous work is shared by several waiters: it starts once, its
 * value or error reaches them all, and cancelling one waiter differs from cancelling the work. The
 * work sleeps ten seconds on a TestClock, so a test decides when it ends by calling advance(10s).
 * An outcome wakes suspended waiters only through the event loop, so a test calls processEvents()
 * between causing the outcome and reading it. The work records its start and its cancellation in a
 * shared WorkLog, which stays readable after the SharedTask is gone.
 */
#include "ScrivlaCore/Support/SharedTask.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace scrivla;
using namespace std::chrono_literals;

namespace {

struct WorkLog {
    int starts = 0;
    bool sawCancellation = false;
};

// Sleeps on the test clock, then returns `value` or throws `failure`. With
// `ignoreCancellation` it sleeps on a token of its own, as work that cannot
// be interrupted would.
SharedTask<int>::Work sleepingWork(TestClock& clock, std::shared_ptr<WorkLog> log, int value, bool fail = false,
                                   bool ignoreCancellation = false)
{
    // The outer lambda only forwards its captures as arguments. A coroutine copies its parameters
    // into its frame, but captures stay in the closure, which may be gone when the sleep ends. The
    // clock is still a reference, so the tests declare it before the SharedTask and thereby
    // destroy it later.
    return [&clock, log, value, fail, ignoreCancellation](CancellationToken token) -> QCoro::Task<int> {
        return [](TestClock& clock, std::shared_ptr<WorkLog> log, int value, bool fail, bool ignoreCancellation,
                  CancellationToken token) -> QCoro::Task<int> {
            ++log->starts;
            token.onCancel([log]() { log->sawCancellation = true; });
            // The callback above stays on the real token, so sawCancellation is set even when the
            // sleep itself ignores the cancellation.
            const CancellationToken sleepToken = ignoreCancellation ? CancellationToken() : token;
            auto sleeping = sleepFor(clock, 10s, sleepToken);
            co_await std::move(sleeping);
            if (fail)
                throw GenericError(QStringLiteral("refused"));
            co_return value;
        }(clock, log, value, fail, ignoreCancellation, std::move(token));
    };
}

// Waiter i takes tokens[i], and waiters past the end of the list get a fresh token that nobody
// cancels: with count 3 and one token, only waiter 0 can be cancelled. The unique_ptr keeps each
// StartedTask at a fixed address while the vector grows.
std::vector<std::unique_ptr<test::StartedTask<int>>> startWaiters(const SharedTask<int>& shared, int count,
                                                                  std::vector<CancellationToken> tokens = {})
{
    std::vector<std::unique_ptr<test::StartedTask<int>>> waiters;
    for (int i = 0; i < count; ++i) {
        const CancellationToken token = i < int(tokens.size()) ? tokens[i] : CancellationToken();
        waiters.push_back(std::make_unique<test::StartedTask<int>>(shared.result(token)));
    }
    return waiters;
}

} // namespace

TEST(SharedTask, RunsOnceAndGivesEveryWaiterTheValueThroughTheEventLoop)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    {
        SharedTask<int> shared(sleepingWork(clock, log, 42));
        auto waiters = startWaiters(shared, 5);
        clock.advance(10s);
        // advance() runs the work to its end before it returns, so the outcome is already set
        // although no waiter has seen it.
        EXPECT_TRUE(shared.isFinished());
        EXPECT_FALSE(waiters.front()->done()); // resumed by the loop, not inside the work
        test::processEvents();
        for (auto& waiter : waiters)
            EXPECT_EQ(waiter->get(), 42);
        // A waiter that comes after the end receives the value at once.
        EXPECT_EQ(test::runTask(shared.result()), 42);
    }
    EXPECT_EQ(log->starts, 1);
    EXPECT_FALSE(log->sawCancellation) << "a finished task is not cancelled by its destruction";
}

TEST(SharedTask, GivesEveryWaiterTheSameError)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    SharedTask<int> shared(sleepingWork(clock, log, 0, true));
    auto waiters = startWaiters(shared, 3);
    clock.advance(10s);
    test::processEvents();
    for (auto& waiter : waiters) {
        ASSERT_TRUE(waiter->done());
        const auto error = test::errorThrown<GenericError>([&] { waiter->get(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("refused"));
    }
}

TEST(SharedTask, ACancelledWaiterStopsAloneAndTheWorkGoesOn)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    SharedTask<int> shared(sleepingWork(clock, log, 7));
    const CancellationToken first;
    auto waiters = startWaiters(shared, 3, {first});
    first.cancel();
    EXPECT_FALSE(waiters[0]->done()); // not resumed inside cancel()
    test::processEvents();
    ASSERT_TRUE(waiters[0]->done());
    EXPECT_TRUE(test::errorThrown<CancellationError>([&] { waiters[0]->get(); }));
    EXPECT_FALSE(waiters[1]->done());
    // The work runs under a token of its own, so one waiter leaving does not reach it.
    EXPECT_FALSE(log->sawCancellation);

    clock.advance(10s);
    test::processEvents();
    EXPECT_EQ(waiters[1]->get(), 7);
    EXPECT_EQ(waiters[2]->get(), 7);
}

TEST(SharedTask, AWaiterCancelledBeforeItAsksDoesNotWait)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    SharedTask<int> shared(sleepingWork(clock, log, 7));
    const CancellationToken cancelled;
    cancelled.cancel();
    test::StartedTask<int> waiter(shared.result(cancelled));
    // Done without a turn of the event loop, unlike a waiter that is cancelled while it is
    // suspended.
    EXPECT_TRUE(waiter.done());
    EXPECT_TRUE(test::errorThrown<CancellationError>([&] { waiter.get(); }));
    clock.advance(10s);
    // Once the outcome is there, it is what every waiter receives.
    EXPECT_EQ(test::runTask(shared.result(cancelled)), 7);
}

TEST(SharedTask, CancellingTheWorkEndsEveryWaiterWithCancellation)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    SharedTask<int> shared(sleepingWork(clock, log, 7, false, true));
    auto waiters = startWaiters(shared, 2);
    shared.cancel();
    EXPECT_TRUE(log->sawCancellation);
    // cancel() settles the outcome itself: this work ignores its token and is still asleep, so it
    // could not have ended the task.
    EXPECT_TRUE(shared.isFinished());
    EXPECT_FALSE(waiters[0]->done());
    test::processEvents();
    for (auto& waiter : waiters)
        EXPECT_TRUE(test::errorThrown<CancellationError>([&] { waiter->get(); }));
    // Work that finishes anyway changes nothing.
    clock.advance(10s);
    test::processEvents();
    EXPECT_TRUE(test::errorThrown<CancellationError>([&] { test::runTask(shared.result()); }));
}

TEST(SharedTask, DestroyingTheOwnerReleasesWaitersAndLetsTheWorkEndSafely)
{
    TestClock clock;
    auto log = std::make_shared<WorkLog>();
    auto shared = std::make_unique<SharedTask<int>>(sleepingWork(clock, log, 7, false, true));
    auto waiters = startWaiters(*shared, 2);
    // Destroys the SharedTask while two waiters are suspended and the work is asleep; the waiters
    // must get CancellationError rather than hang.
    shared.reset();
    test::processEvents();
    for (auto& waiter : waiters)
        EXPECT_TRUE(test::errorThrown<CancellationError>([&] { waiter->get(); }));
    EXPECT_TRUE(log->sawCancellation);
    clock.advance(10s); // the uninterruptible work ends after its owner
    test::processEvents();
    EXPECT_EQ(log->starts, 1);
}
