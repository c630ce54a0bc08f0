/*
 * Checks the helpers for time and tasks: the test and system clocks, sleepFor, TaskHandle,
 * SerialWorker and nextEventLoopTurn. On a TestClock time moves only when a test calls advance(),
 * block() or sleepMachine(), so timings are exact, while the SystemClock and worker tests use real
 * time. A cancelled sleep resumes its coroutine through the event loop, not inside cancel(), so
 * the tests run processEvents() before they read the result.
 */
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"
#include "tests/support/TestHelpers.h"

#include <QCoroFuture>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

using namespace scrivla;
using namespace std::chrono_literals;

TEST(TestClock, FiresTimersInDueOrderAndSleepStopsUptime)
{
    TestClock clock;
    std::vector<int> fired;
    clock.startTimer(30ms, [&] { fired.push_back(3); });
    clock.startTimer(10ms, [&] {
        fired.push_back(1);
        // 10 ms + 5 ms = 15 ms lies inside the running advance(20ms), so a timer started by a
        // callback must still fire in that same call.
        clock.startTimer(5ms, [&] { fired.push_back(2); }); // due at 15 ms
    });
    clock.advance(20ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    const Duration uptime = clock.uptime();
    const Duration continuous = clock.continuousTime();
    const QDateTime wall = clock.now();
    clock.sleepMachine(1h);
    EXPECT_EQ(clock.uptime(), uptime);
    EXPECT_EQ(clock.continuousTime(), continuous + 1h);
    EXPECT_EQ(clock.now(), wall.addSecs(3600));
    // Uptime stood still during the hour of sleep, so the 30 ms timer still has 10 ms to go.
    clock.advance(10ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST(TestClock, BlockingMovesTimeButFiresTimersOnlyAtTheNextAdvance)
{
    TestClock clock;
    const Duration start = clock.uptime();
    std::vector<Duration> firedAt;
    clock.startTimer(100ms, [&] { firedAt.push_back(clock.uptime() - start); });
    // A callback that blocks past the end of its advance must not turn time back.
    clock.startTimer(10ms, [&] { clock.block(300ms); });
    clock.advance(20ms);
    // The advance aims at 20 ms, but the callback at 10 ms blocks for 300 ms, which leaves the
    // clock at 310 ms. The 100 ms timer is overdue by then and still waits for the next advance();
    // after the block of 50 ms it fires at 360 ms.
    EXPECT_EQ(clock.uptime() - start, 310ms);
    EXPECT_TRUE(firedAt.empty());
    clock.block(50ms);
    EXPECT_TRUE(firedAt.empty());
    clock.advance(0ms);
    EXPECT_EQ(firedAt, (std::vector<Duration>{360ms}));
}

namespace {
QCoro::Task<int> sleepThenReturn(Clock& clock, Duration d, CancellationToken token, int value)
{
    auto sleeping = sleepFor(clock, d, token);
    co_await std::move(sleeping);
    co_return value;
}
} // namespace

TEST(SleepFor, AdvancesWithTheTestClockOnly)
{
    TestClock clock;
    bool done = false;
    auto task = sleepThenReturn(clock, 2s, CancellationToken(), 7).then([&](int v) {
        done = v == 7;
    });
    clock.advance(1999ms);
    test::processEvents();
    EXPECT_FALSE(done);
    clock.advance(1ms);
    test::processEvents();
    EXPECT_TRUE(done);
}

TEST(SleepFor, CancellationThrowsAtOnceAndRemovesTheTimer)
{
    TestClock clock;
    CancellationToken token;
    bool cancelled = false;
    // Clock, token and flag are parameters, not captures: the closure is a temporary that dies at
    // the end of this statement, while the suspended coroutine lives on.
    auto task = [](Clock& c, CancellationToken t, bool& flag) -> QCoro::Task<void> {
        try {
            auto sleeping = sleepFor(c, 1h, t);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
            flag = true;
        }
    }(clock, token, cancelled);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    token.cancel();
    test::processEvents();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Already cancelled: throws without waiting.
    EXPECT_THROW(test::runTask(sleepFor(clock, 1h, token)), CancellationError);
}

TEST(TaskHandle, StartingAgainCancelsThePreviousTask)
{
    TestClock clock;
    TaskHandle handle;
    std::vector<QString> log;
    const auto body = [&clock, &log](QString name) {
        // This lambda is itself the coroutine and reads name after the sleep. Its captures live in
        // the closure, so the test relies on TaskHandle keeping the callable until the coroutine
        // ends.
        return [&clock, &log, name](CancellationToken token) -> QCoro::Task<void> {
            auto sleeping = sleepFor(clock, 1s, token);
            co_await std::move(sleeping);
            log.push_back(name);
        };
    };
    handle.start(body(QStringLiteral("first")));
    // Taken before the second start, since handle.token() then belongs to the new task.
    const CancellationToken first = handle.token();
    handle.start(body(QStringLiteral("second")));
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(handle.token().isCancelled());
    test::processEvents();
    clock.advance(1s);
    test::processEvents();
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("second")});
    EXPECT_FALSE(handle.isRunning());
}

TEST(TaskHandle, AnEscapingErrorEndsTheTaskWithoutCrashing)
{
    TaskHandle handle;
    handle.start([](CancellationToken) -> QCoro::Task<void> {
        throw GenericError(QStringLiteral("boom"));
        // Never reached, but it makes the lambda a coroutine. Without it the body would be a plain
        // function, and the error would be thrown straight out of the call instead of being stored
        // in the task.
        co_return;
    });
    test::processEvents();
    EXPECT_FALSE(handle.isRunning());
}

TEST(SerialWorker, RunsJobsOneAtATimeInOrderOffTheMainThread)
{
    SerialWorker worker(QStringLiteral("test.worker"));
    // Jobs run on another thread, so the counters are atomic. order can be a plain vector only
    // because jobs must not overlap and the test reads it after the last job has ended.
    std::atomic<int> concurrent = 0;
    std::atomic<int> maxConcurrent = 0;
    std::vector<int> order;
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i) {
        futures.push_back(worker.run([&, i] {
            const int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
            // Holds each job open a little, so that jobs running side by side would meet and raise
            // maxConcurrent above 1.
            QThread::usleep(200);
            order.push_back(i);
            --concurrent;
            return i * i;
        }));
    }
    // Waiting for the last job is enough, as jobs finish in the order they were queued. Its value
    // is 19 * 19 = 361.
    const int last = test::runTask([](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(futures.back()));
    EXPECT_EQ(last, 361);
    EXPECT_EQ(maxConcurrent.load(), 1);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(SerialWorker, JobErrorsReachTheAwaitingCoroutine)
{
    SerialWorker worker(QStringLiteral("test.worker"));
    auto failing = worker.run([]() -> int { throw GenericError(QStringLiteral("disk gone")); });
    try {
        test::runTask([](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(failing));
        FAIL() << "no error";
    } catch (const GenericError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("disk gone"));
    }
}

TEST(SleepFor, CancelledSleepOutlivingItsClockIsSafe)
{
    CancellationToken token;
    bool cancelled = false;
    // Declared outside the block so that the coroutine outlives the clock it refers to; once
    // resumed, it must unwind the sleep without touching that clock.
    QCoro::Task<void> task;
    {
        TestClock clock;
        task = [](Clock& c, CancellationToken t, bool& flag) -> QCoro::Task<void> {
            try {
                auto sleeping = sleepFor(c, 1h, t);
                co_await std::move(sleeping);
            } catch (const CancellationError&) {
                flag = true;
            }
        }(clock, token, cancelled);
        token.cancel(); // the resume is queued; the clock goes before it runs
    }
    test::processEvents();
    EXPECT_TRUE(cancelled);
}

TEST(NextEventLoopTurn, ResumesOnlyOnceQueuedEventsAreDelivered)
{
    bool resumed = false;
    TaskHandle handle;
    handle.start([&resumed](CancellationToken) -> QCoro::Task<void> {
        co_await nextEventLoopTurn();
        resumed = true;
    });
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(handle.isRunning());
    test::processEvents();
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(handle.isRunning());
}

TEST(TestClock, ContinuousTimersRunThroughSleep)
{
    TestClock clock;
    std::vector<int> fired;
    clock.startTimer(26s, [&] { fired.push_back(1); });
    clock.startContinuousTimer(26s, [&] { fired.push_back(2); });
    clock.startContinuousTimer(40s, [&] { fired.push_back(3); });
    clock.sleepMachine(30s);
    // Asleep: only the continuous timer that fell due.
    EXPECT_EQ(fired, (std::vector<int>{2}));
    // Continuous time is now 30 s + 10 s = 40 s, but uptime is only 10 s, so the plain 26 s timer
    // needs the 16 s that follow.
    clock.advance(10s);
    EXPECT_EQ(fired, (std::vector<int>{2, 3}));
    clock.advance(16s);
    EXPECT_EQ(fired, (std::vector<int>{2, 3, 1}));

    // Cancelled continuous timers never fire.
    const Clock::TimerId id = clock.startContinuousTimer(1s, [&] { fired.push_back(4); });
    clock.cancelTimer(id);
    clock.sleepMachine(2s);
    EXPECT_EQ(fired.size(), 3u);
}

TEST(SystemClock, AContinuousTimerFiresOnTheEventLoop)
{
    SystemClock clock;
    bool fired = false;
    const auto started = std::chrono::steady_clock::now();
    clock.startContinuousTimer(30ms, [&] { fired = true; });
    EXPECT_TRUE(test::waitUntil([&] { return fired; }, 2s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 25ms);

    bool cancelledFired = false;
    bool later = false;
    // The 60 ms timer below gives this 10 ms one ample time to fire, had cancelling it failed.
    clock.cancelTimer(clock.startContinuousTimer(10ms, [&] { cancelledFired = true; }));
    clock.startContinuousTimer(60ms, [&] { later = true; });
    EXPECT_TRUE(test::waitUntil([&] { return later; }, 2s));
    EXPECT_FALSE(cancelledFired);
}
