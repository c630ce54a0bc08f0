#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <ctime>
#include <optional>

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

struct SystemClock::Timers {
    TimerId nextId = 1;
    std::map<TimerId, QPointer<QTimer>> active;
};

SystemClock::SystemClock() : m_timers(std::make_unique<Timers>()) {}

SystemClock::~SystemClock()
{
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
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Duration::zero()));
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)]() {
        m_timers->active.erase(id);
        timer->deleteLater();
        callback();
    });
    m_timers->active.emplace(id, timer);
    timer->start();
    return id;
}

void SystemClock::cancelTimer(TimerId id)
{
    const auto it = m_timers->active.find(id);
    if (it == m_timers->active.end())
        return;
    if (it->second) {
        it->second->stop();
        it->second->deleteLater();
    }
    m_timers->active.erase(it);
}

TestClock::TestClock(QDateTime start) : m_wallStart(std::move(start)) {}

QDateTime TestClock::now() const
{
    return m_wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(m_wallOffset).count());
}

void TestClock::setNow(const QDateTime& wall)
{
    m_wallStart = wall;
    m_wallOffset = Duration::zero();
}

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
    m_timers.emplace(id, Entry{m_uptime + std::max(delay, Duration::zero()), std::move(callback)});
    return id;
}

void TestClock::cancelTimer(TimerId id)
{
    m_timers.erase(id);
}

std::optional<Duration> TestClock::nextTimerIn() const
{
    std::optional<Duration> next;
    for (const auto& [id, entry] : m_timers)
        if (!next || entry.due < *next)
            next = entry.due;
    if (!next)
        return std::nullopt;
    return std::max(*next - m_uptime, Duration::zero());
}

void TestClock::advance(Duration by)
{
    const Duration target = m_uptime + std::max(by, Duration::zero());
    for (;;) {
        // Earliest due timer within the window; ties by start order (id).
        auto earliest = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target && (earliest == m_timers.end() || it->second.due < earliest->second.due))
                earliest = it;
        if (earliest == m_timers.end())
            break;
        const Duration step = earliest->second.due - m_uptime;
        if (step > Duration::zero())
            move(step, true);
        auto callback = std::move(earliest->second.callback);
        m_timers.erase(earliest);
        callback();
    }
    // A callback that blocked may already have moved the clock past the target.
    if (target > m_uptime)
        move(target - m_uptime, true);
}

void TestClock::block(Duration by)
{
    move(std::max(by, Duration::zero()), true);
}

void TestClock::sleepMachine(Duration by)
{
    move(std::max(by, Duration::zero()), false);
}

} // namespace scrivla
