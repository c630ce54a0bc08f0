/*
 * Provides wall time, two running times and one-shot timers, once from the system and once under
 * the control of a test. SystemClock hands its timers to Qt's event loop, so a callback comes only
 * while the loop of the thread that started the timer is running. TestClock moves only when told
 * to, and run() steps from one due timer to the next, calling the callbacks inside the call
 * itself. In both, a timer leaves the map before its callback runs, so cancelling it from there or
 * later does nothing.
 */
#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <ctime>
#include <optional>

#include <sys/timerfd.h>
#include <unistd.h>

namespace scrivla {

namespace {
Duration readClock(clockid_t id)
{
    timespec ts{};
    ::clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
} // namespace

Clock::~Clock()
{
    *m_alive = false;
}

// Timers of both kinds share one counter and one map, so cancelTimer() needs no hint about the
// kind. Ids start at 1, so 0 is not handed out first.
struct SystemClock::Timers {
    TimerId nextId = 1;
    std::map<TimerId, QPointer<QObject>> active;
};

SystemClock::SystemClock() : m_timers(std::make_unique<Timers>()) {}

SystemClock::~SystemClock()
{
    // Pending callbacks are dropped, not run. Deleting a notifier also closes its descriptor
    // through the destroyed signal.
    for (auto& [id, timer] : m_timers->active)
        delete timer.data();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Duration SystemClock::uptime() const
{
    // CLOCK_MONOTONIC does not advance while the system is suspended.
    return readClock(CLOCK_MONOTONIC);
}

Duration SystemClock::continuousTime() const
{
    return readClock(CLOCK_BOOTTIME);
}

Clock::TimerId SystemClock::startTimer(Duration delay, std::function<void()> callback)
{
    const TimerId id = m_timers->nextId++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded up so that the wait is not shorter than asked: 1.2 ms becomes 2 ms. A negative delay
    // counts as zero.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)]() {
        // The entry goes first and the callback runs last: the callback may cancel this id, start
        // other timers or destroy the clock, and nothing after it touches the clock.
        m_timers->active.erase(id);
        timer->deleteLater();
        callback();
    });
    m_timers->active.emplace(id, timer);
    timer->start();
    return id;
}

Clock::TimerId SystemClock::startContinuousTimer(Duration delay, std::function<void()> callback)
{
    // A timer file on CLOCK_BOOTTIME keeps counting through suspend; without
    // one, fall back to uptime, which is late by the time slept.
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return startTimer(delay, std::move(callback));
    // An all-zero time would disarm the timer file instead of firing at once, so the wait is at
    // least one tick. The wait is then split: 2.5 s gives tv_sec 2 and tv_nsec 500000000.
    const Duration wait = std::max(delay, Duration(1));
    itimerspec spec{};
    spec.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    spec.it_value.tv_nsec = (wait - std::chrono::seconds(spec.it_value.tv_sec)).count();
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        ::close(fd);
        return startTimer(delay, std::move(callback));
    }
    const TimerId id = m_timers->nextId++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    // The notifier is unregistered by the time it signals its destruction.
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [this, id, notifier, fd, callback = std::move(callback)]() {
                         quint64 expirations = 0;
                         [[maybe_unused]] const auto read = ::read(fd, &expirations, sizeof expirations);
                         // deleteLater() acts only once control is back in the event loop, so the
                         // notifier is switched off now and cannot activate again meanwhile.
                         notifier->setEnabled(false);
                         m_timers->active.erase(id);
                         notifier->deleteLater();
                         callback();
                     });
    m_timers->active.emplace(id, notifier);
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    // An id that has fired, was cancelled or was not handed out is ignored. For a pending one,
    // stopping comes before the deferred deletion, so that its callback cannot still run in
    // between.
    const auto it = m_timers->active.find(id);
    if (it == m_timers->active.end())
        return;
    if (QObject* timer = it->second.data()) {
        if (auto* qtimer = qobject_cast<QTimer*>(timer))
            qtimer->stop();
        if (auto* notifier = qobject_cast<QSocketNotifier*>(timer))
            notifier->setEnabled(false);
        timer->deleteLater();
    }
    m_timers->active.erase(it);
}

TestClock::TestClock(QDateTime start) : m_wallStart(std::move(start)) {}

QDateTime TestClock::now() const
{
    return m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_wallOffset).count());
}

// Changes wall time alone. Both running times stay as they are, so pending timers keep their
// remaining time.
void TestClock::setNow(const QDateTime& wall)
{
    m_wallStart = wall;
    m_wallOffset = Duration::zero();
}

// Moves the clocks without running timers; run() does that around it. With `awake` false, uptime
// stands still while the other two go on.
void TestClock::move(Duration by, bool awake)
{
    if (awake)
        m_uptime += by;
    m_continuous += by;
    m_wallOffset += by;
}

Clock::TimerId TestClock::startTimer(Duration delay, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Entry{m_uptime + std::max(delay, Duration::zero()), false, std::move(callback)});
    return id;
}

Clock::TimerId TestClock::startContinuousTimer(Duration delay, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Entry{m_continuous + std::max(delay, Duration::zero()), true, std::move(callback)});
    return id;
}

void TestClock::cancelTimer(TimerId id)
{
    m_timers.erase(id);
}

// Measured on the timer's own clock, which lets timers of both kinds be compared. The result is
// negative for a timer that block() has carried past its due time.
Duration TestClock::remaining(const Entry& entry) const
{
    return entry.due - (entry.continuous ? m_continuous : m_uptime);
}

std::optional<Duration> TestClock::nextTimerIn() const
{
    std::optional<Duration> next;
    for (const auto& [id, entry] : m_timers)
        if (!next || remaining(entry) < *next)
            next = remaining(entry);
    if (!next)
        return std::nullopt;
    return std::max(*next, Duration::zero());
}

void TestClock::run(Duration by, bool awake)
{
    by = std::max(by, Duration::zero());
    // The targets are fixed before the first callback, so timers started by callbacks join in when
    // they fall due in time. In run(10 s), a timer due at 3 s whose callback starts one of 4 s
    // makes that one run at 7 s.
    const Duration uptimeTarget = m_uptime + (awake ? by : Duration::zero());
    const Duration continuousTarget = m_continuous + by;
    for (;;) {
        // Earliest timer due by the targets; ties by start order (id).
        // Asleep, uptime stands still, so only continuous timers come due.
        auto earliest = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            const Entry& entry = it->second;
            if (entry.due > (entry.continuous ? continuousTarget : uptimeTarget))
                continue;
            if (earliest == m_timers.end() || remaining(entry) < remaining(earliest->second))
                earliest = it;
        }
        if (earliest == m_timers.end())
            break;
        // Zero or negative for a timer already due, which then runs without moving the clock back.
        const Duration step = remaining(earliest->second);
        if (step > Duration::zero())
            move(step, awake);
        // The callback is moved out and the entry erased before the call, since the callback may
        // itself start or cancel timers. The search then starts afresh.
        auto callback = std::move(earliest->second.callback);
        m_timers.erase(earliest);
        callback();
    }
    // A callback that blocked may already have moved the clock past the target.
    if (continuousTarget > m_continuous)
        move(continuousTarget - m_continuous, awake);
}

void TestClock::advance(Duration by)
{
    run(by, true);
}

// Timers that fall due meanwhile stay pending until the next advance() or sleepMachine(), even one
// by zero, runs them.
void TestClock::block(Duration by)
{
    move(std::max(by, Duration::zero()), true);
}

// During a sleep of 10 s, a continuous timer of 5 s runs halfway, while one of 5 s from
// startTimer() still has its 5 s left afterwards.
void TestClock::sleepMachine(Duration by)
{
    run(by, false);
}

} // namespace scrivla
