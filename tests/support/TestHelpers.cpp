/*
 * Drives the event loop, the test clock and the process environment for tests, and guards steps
 * that may hang. The waiting functions poll a condition against a real-time limit and differ in
 * what they do between looks: deliver events, only sleep, or also advance the test clock. The
 * scoped classes change something when made and put it back or end it when destroyed, so their
 * lifetime marks the stretch of the test they cover.
 */
#include "TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace scrivla::test {

void processEvents()
{
    // Later rounds pick up work set off by events delivered in earlier ones; a longer chain needs
    // another call.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Counts all threads of the process: 2 s and 500,000,000 ns give 2500.0.
double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QStringList threadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread may end between the listing and this open; it is then left out. The kernel cuts
        // names to 15 characters, so compare with the shortened form.
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is looked at before the clock, so one that already holds succeeds even with a
    // limit of zero.
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitWithoutEvents(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Shared by the guard and its watching thread; `done` is read and written under `mutex`.
struct HangGuard::State {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch;
};

HangGuard::HangGuard(std::string step, std::chrono::seconds limit) : m_state(std::make_shared<State>())
{
    m_state->watch = std::thread([state = m_state, step = std::move(step), limit] {
        std::unique_lock lock(state->mutex);
        // The predicate covers a guard that ends before this wait begins, and spurious wake-ups;
        // false means the limit passed with `done` still unset.
        if (state->ended.wait_for(lock, limit, [&] { return state->done; }))
            return;
        std::fprintf(stderr, "Failure: %s did not end within %lld s.\n", step.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        // Skips destructors and exit handlers, which could block on the very step that hangs;
        // hence the flush before it.
        std::_Exit(1);
    });
}

HangGuard::~HangGuard()
{
    {
        // The lock must be released before `join()`: the watching thread needs the mutex to leave
        // its wait.
        const std::lock_guard lock(m_state->mutex);
        m_state->done = true;
    }
    m_state->ended.notify_all();
    m_state->watch.join();
}

// The clock moves before each look, so it advances by at least 10 ms even when the condition
// already holds.
void runUntil(TestClock& clock, const std::function<bool()>& condition)
{
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(10));
        return condition();
    }));
}

// Keeps an unset variable (no value) apart from an empty one. Only the pointer `name` is stored,
// so the text must outlive this object.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::optional<QByteArray>& value)
    : m_name(name), m_previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
{
    set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    set(m_previous);
}

void ScopedEnvironmentVariable::set(const std::optional<QByteArray>& value) const
{
    if (value)
        qputenv(m_name, *value);
    else
        qunsetenv(m_name);
}

TempFolder::TempFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

// For "a.conf" this makes the folder "a.conf.folder" and the link "a.conf"; nothing may exist at
// `path` yet, or the link fails.
HiddenFile::HiddenFile(QString path) : m_path(std::move(path))
{
    const QString folder = m_path + QStringLiteral(".folder");
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(QFile::link(folder, m_path));
}

void HiddenFile::comeBack() const
{
    // The system's `rename` replaces the link itself, not the folder it leads to; `QFile::rename`
    // would refuse an existing target.
    EXPECT_EQ(::rename(QFile::encodeName(waiting()).constData(), QFile::encodeName(m_path).constData()), 0);
}

} // namespace scrivla::test
