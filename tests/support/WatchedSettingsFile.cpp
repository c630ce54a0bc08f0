/*
 * Runs the settings file's disk calls through `watched`, which calls `enter`, then the base class,
 * then `leave`. `enter` logs the call with its thread and blocks it while its kind is held;
 * `leave` takes it off the count of calls under way. One mutex guards the log, the held kinds and
 * both counts, and one condition variable wakes held calls and waiting tests alike. The mutex is
 * free during the base class's call, so a slow disk does not block the queries.
 */
#include "WatchedSettingsFile.h"

#include <QScopeGuard>

namespace scrivla::test {

WatchedSettingsFile::WatchedSettingsFile() = default;

void WatchedSettingsFile::hold(Call kind)
{
    const std::lock_guard lock(m_mutex);
    m_holding.insert(kind);
}

void WatchedSettingsFile::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_holding.clear();
    }
    m_changed.notify_all();
}

bool WatchedSettingsFile::waitUntilHeld(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this, count] { return m_held >= count; });
}

// After `release` the count falls only as each blocked thread wakes and takes the mutex, so it can
// stay above zero for a moment.
int WatchedSettingsFile::held() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

bool WatchedSettingsFile::waitUntilIdle(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_underWay == 0; });
}

std::vector<WatchedSettingsFile::Call> WatchedSettingsFile::calls() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Call> calls;
    for (const auto& [call, thread] : m_calls)
        calls.push_back(call);
    return calls;
}

std::vector<WatchedSettingsFile::Call> WatchedSettingsFile::callsOnMakersThread() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<Call> calls;
    for (const auto& [call, thread] : m_calls)
        if (thread == m_maker)
            calls.push_back(call);
    return calls;
}

bool WatchedSettingsFile::waitForChange(const QString& path, const Wake& wake)
{
    {
        const std::lock_guard lock(m_mutex);
        m_calls.emplace_back(Call::waitForChange, std::this_thread::get_id());
    }
    return SettingsFileAccess::waitForChange(path, wake);
}

void WatchedSettingsFile::enter(Call kind)
{
    std::unique_lock lock(m_mutex);
    m_calls.emplace_back(kind, std::this_thread::get_id());
    ++m_underWay;
    if (m_holding.contains(kind)) {
        ++m_held;
        // `m_held` has just risen, which `waitUntilHeld` may be waiting for, so this wakes it
        // before this thread blocks. The wait below gives up the mutex, which lets `release` in.
        m_changed.notify_all();
        m_changed.wait(lock, [this, kind] { return !m_holding.contains(kind); });
        --m_held;
    }
}

void WatchedSettingsFile::leave()
{
    {
        const std::lock_guard lock(m_mutex);
        --m_underWay;
    }
    m_changed.notify_all();
}

template <typename F>
auto WatchedSettingsFile::watched(Call kind, F call)
{
    enter(kind);
    // The guard runs `leave` after the result is made, and also when the call throws; otherwise
    // `waitUntilIdle` would wait out its limit.
    const auto done = qScopeGuard([this] { leave(); });
    return call();
}

std::optional<QByteArray> WatchedSettingsFile::read(const QString& path)
{
    return watched(Call::read, [&] { return SettingsFileAccess::read(path); });
}

bool WatchedSettingsFile::unreadable(const QString& path)
{
    return watched(Call::unreadable, [&] { return SettingsFileAccess::unreadable(path); });
}

void WatchedSettingsFile::write(const QString& path, const QByteArray& bytes)
{
    watched(Call::write, [&] { SettingsFileAccess::write(path, bytes); });
}

bool WatchedSettingsFile::exists(const QString& path)
{
    return watched(Call::exists, [&] { return SettingsFileAccess::exists(path); });
}

int WatchedSettingsFile::rename(const QString& from, const QString& to)
{
    return watched(Call::rename, [&] { return SettingsFileAccess::rename(from, to); });
}

} // namespace scrivla::test
