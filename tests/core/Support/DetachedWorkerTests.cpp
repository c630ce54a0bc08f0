#include "ScrivlaCore/Support/DetachedWorker.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace scrivla;

namespace {

// Where a job waits until the test lets it on, and tells that it is there.
class Gate {
public:
    void arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool waitUntilArrived(int count = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_arrived >= count; });
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// A flag another thread raises, waited for.
class Signal {
public:
    void raise()
    {
        const std::lock_guard lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// The threads a worker's jobs ran on: one is counted when its first job
// runs, and counted off when the thread has ended.
class ThreadCount {
public:
    static ThreadCount& shared()
    {
        static ThreadCount count;
        return count;
    }
    // Counts the calling thread once.
    void mark()
    {
        thread_local const Mark mark(*this);
    }
    int started() const
    {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }
    // Waits until every counted thread has ended; whether they have.
    bool waitUntilNoneLive()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_live == 0; });
    }

private:
    struct Mark {
        explicit Mark(ThreadCount& count) : m_count(count)
        {
            const std::lock_guard lock(count.m_mutex);
            ++count.m_started;
            ++count.m_live;
        }
        ~Mark()
        {
            const std::lock_guard lock(m_count.m_mutex);
            --m_count.m_live;
            m_count.m_changed.notify_all();
        }
        ThreadCount& m_count;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_live = 0;
};

int threadsNamed(const QString& name)
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace

// A job under way when the worker ends is let go: the end waits neither for
// its blocking call nor for it at all, jobs not started never run, and what
// the job does after the end reaches nothing. A reach under way, though, ends
// before the worker does.
TEST(DetachedWorker, ItsEndLetsAJobUnderWayGoAndNothingAfterItReachesTheOwner)
{
    enum class Where { inItsBlockingCall, insideAReach };
    for (const Where where : {Where::inItsBlockingCall, Where::insideAReach}) {
        SCOPED_TRACE(where == Where::inItsBlockingCall ? "in its blocking call" : "inside a reach");
        auto worker = std::make_unique<DetachedWorker>(QStringLiteral("Worker ending"));
        Gate gate;
        // Opened once the end has come back.
        Gate afterTheEnd;
        Signal finished;
        std::atomic<bool> ended = false;
        std::atomic<bool> touchedAfterTheEnd = false;
        std::atomic<bool> endedDuringTheReach = false;
        bool reachedAfter = true;
        std::atomic<bool> nextRan = false;
        worker->run([&](DetachedWorker::Owner& owner) {
            if (where == Where::inItsBlockingCall) {
                gate.arrive();
            } else {
                owner.reach([&] {
                    gate.arrive();
                    // The end, begun meanwhile, has not come back.
                    endedDuringTheReach = test::waitWithoutEvents([&] { return ended.load(); },
                                                                  std::chrono::milliseconds(200));
                });
            }
            afterTheEnd.arrive();
            reachedAfter = owner.reach([&] { touchedAfterTheEnd = true; });
            finished.raise();
        });
        worker->run([&](DetachedWorker::Owner&) { nextRan = true; });
        ASSERT_TRUE(gate.waitUntilArrived());

        if (where == Where::inItsBlockingCall) {
            const test::HangGuard guard("the end waits for a blocking call");
            worker.reset();
            ended = true;
            gate.open();
        } else {
            std::thread ender([&] {
                worker.reset();
                ended = true;
            });
            gate.open();
            ender.join();
            EXPECT_FALSE(endedDuringTheReach);
        }
        afterTheEnd.open();
        ASSERT_TRUE(finished.wait());
        EXPECT_FALSE(reachedAfter);
        EXPECT_FALSE(touchedAfterTheEnd);
        EXPECT_FALSE(nextRan) << "a job not started is dropped";
    }
}

// Waiting for the worker to be idle waits for the job under way and the jobs
// queued behind it, or gives up at its deadline.
TEST(DetachedWorker, WaitingUntilIdleWaitsForTheJobUnderWayOrItsDeadline)
{
    DetachedWorker worker(QStringLiteral("Worker waited"));
    EXPECT_FALSE(worker.busy());
    EXPECT_TRUE(worker.waitUntilIdle(QDeadlineTimer(0)));
    Gate gate;
    std::vector<int> order;
    worker.run([&](DetachedWorker::Owner&) {
        gate.arrive();
        order.push_back(1);
    });
    worker.run([&](DetachedWorker::Owner&) { order.push_back(2); });
    ASSERT_TRUE(gate.waitUntilArrived());
    EXPECT_TRUE(worker.busy());
    EXPECT_FALSE(worker.waitUntilIdle(QDeadlineTimer(0)));
    gate.open();
    EXPECT_TRUE(worker.waitUntilIdle());
    EXPECT_FALSE(worker.busy());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Whatever a job throws, the jobs after it run, on the same thread.
TEST(DetachedWorker, AJobThatThrowsDoesNotStopTheNext)
{
    const std::pair<const char*, std::function<void()>> throws[] = {
        {"a standard error", [] { throw std::runtime_error("failed"); }},
        {"a value of another kind", [] { throw 7; }},
    };
    for (const auto& [name, fail] : throws) {
        SCOPED_TRACE(name);
        DetachedWorker worker(QStringLiteral("Worker throwing"));
        Gate gate;
        std::thread::id failedOn;
        std::thread::id nextOn;
        worker.run([&](DetachedWorker::Owner&) { gate.arrive(); });
        worker.run([&, fail = fail](DetachedWorker::Owner&) {
            failedOn = std::this_thread::get_id();
            fail();
        });
        worker.run([&](DetachedWorker::Owner& owner) {
            owner.reach([&] { nextOn = std::this_thread::get_id(); });
        });
        ASSERT_TRUE(gate.waitUntilArrived());
        gate.open();
        ASSERT_TRUE(worker.waitUntilIdle());
        EXPECT_NE(nextOn, std::thread::id());
        EXPECT_EQ(nextOn, failedOn);
    }
}

// A thread starts when a job comes and ends once none is left: thousands of
// bursts leave no thread behind.
TEST(DetachedWorker, ThousandsOfBurstsEachEndTheirThread)
{
    constexpr int bursts = 1000;
    const QString name = QStringLiteral("Worker bursts");
    ThreadCount& threads = ThreadCount::shared();
    const int before = threads.started();
    DetachedWorker worker(name);
    int ran = 0;
    for (int burst = 0; burst < bursts; ++burst) {
        worker.run([&](DetachedWorker::Owner& owner) {
            threads.mark();
            owner.reach([&] { ++ran; });
        });
        ASSERT_TRUE(worker.waitUntilIdle());
    }
    EXPECT_EQ(ran, bursts);
    // One thread for each burst, since the one before had ended its work.
    EXPECT_EQ(threads.started() - before, bursts);
    EXPECT_TRUE(threads.waitUntilNoneLive());
    // The system lets a thread go a little after its last destructor.
    EXPECT_TRUE(test::waitWithoutEvents([&] { return threadsNamed(name) == 0; }));
}
