#pragma once
// The three clocks of the program, behind one injectable interface.
//
// - `now()`: the wall clock.
// - `uptime()`: monotonic, stops while the machine sleeps.
// - `continuousTime()`: monotonic, runs through sleep.
// Timers run on uptime and call back on the event loop of the thread that
// started them. The program makes one `SystemClock` and passes it to whatever
// needs time; tests inject a `TestClock` and advance it by hand, so no test
// waits on the wall clock.

#include <QDateTime>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace scrivla {

using Duration = std::chrono::nanoseconds;

class Clock {
public:
    using TimerId = quint64;

    Clock() = default;
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual QDateTime now() const = 0;
    virtual Duration uptime() const = 0;
    virtual Duration continuousTime() const = 0;

    // Calls `callback` once after `delay` of uptime; a non-positive delay fires
    // on the next turn of the event loop (the test clock: on the next advance).
    virtual TimerId startTimer(Duration delay, std::function<void()> callback) = 0;
    // The same on continuous time: the delay keeps running while the machine
    // sleeps, and a timer that fell due during sleep fires on waking.
    virtual TimerId startContinuousTimer(Duration delay, std::function<void()> callback) = 0;
    // Cancels either kind; an unknown or fired timer does nothing.
    virtual void cancelTimer(TimerId id) = 0;

    // False once this clock is destroyed; lets deferred work that still
    // refers to the clock (a cancelled sleep) tell whether it may touch it.
    std::shared_ptr<const bool> aliveFlag() const { return m_alive; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    QDateTime now() const override;
    Duration uptime() const override;
    Duration continuousTime() const override;
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    TimerId startContinuousTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

private:
    struct Timers;
    std::unique_ptr<Timers> m_timers;
};

// A clock that moves only when told. Timers fire inside `advance`, in due
// order, each seeing the clock at its own due time.
class TestClock final : public Clock {
public:
    explicit TestClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000));

    QDateTime now() const override;
    Duration uptime() const override { return m_uptime; }
    Duration continuousTime() const override { return m_continuous; }
    TimerId startTimer(Duration delay, std::function<void()> callback) override;
    TimerId startContinuousTimer(Duration delay, std::function<void()> callback) override;
    void cancelTimer(TimerId id) override;

    // Moves all three clocks forward, firing due timers.
    void advance(Duration by);
    // The caller was blocked for `by` (a synchronous call that took time):
    // all three clocks move, and timers that fell due fire only at the next
    // `advance`, as they would once the blocked thread returns to its loop.
    void block(Duration by);
    // The machine sleeps: wall and continuous time move, uptime does not;
    // continuous timers that fall due fire, in due order.
    void sleepMachine(Duration by);
    // Sets the wall clock only (the user changed the date).
    void setNow(const QDateTime& wall);
    std::size_t pendingTimers() const { return m_timers.size(); }
    // Time until the next timer, if any.
    std::optional<Duration> nextTimerIn() const;

private:
    struct Entry {
        Duration due; // on continuous time when `continuous`, else on uptime
        bool continuous = false;
        std::function<void()> callback;
    };
    void move(Duration by, bool awake);
    Duration remaining(const Entry& entry) const;
    // Moves forward by `by`, firing the timers that fall due on the way.
    void run(Duration by, bool awake);

    QDateTime m_wallStart;
    Duration m_wallOffset{};
    Duration m_uptime{std::chrono::hours(1)};
    Duration m_continuous{std::chrono::hours(1)};
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_timers;
};

} // namespace scrivla
