#pragma once
// Small helpers shared by the test suites.

#include "ScrivlaCore/Support/Clock.h"

#include <QCoroTask>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace scrivla::test {

// Delivers queued events (posted callbacks, resumed coroutines) without
// waiting on any timer.
void processEvents();

// A task started without waiting for it: the test drives the event loop (or a
// clock) meanwhile, then reads the outcome. `get()` returns the result or
// rethrows the error; call it only once `done()`.
template <typename T>
class StartedTask {
public:
    explicit StartedTask(QCoro::Task<T>&& task) : m_state(std::make_shared<State>())
    {
        m_runner = [](QCoro::Task<T> inner, std::shared_ptr<State> state) -> QCoro::Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(inner);
                    state->result = true;
                } else {
                    state->result = co_await std::move(inner);
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->done = true;
            if (state->loop)
                state->loop->quit();
        }(std::move(task), m_state);
    }

    bool done() const { return m_state->done; }
    // Runs the event loop until the task has finished.
    void wait()
    {
        if (m_state->done)
            return;
        QEventLoop loop;
        m_state->loop = &loop;
        loop.exec();
        m_state->loop = nullptr;
    }
    auto get()
    {
        EXPECT_TRUE(m_state->done);
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->result);
    }

private:
    struct State {
        bool done = false;
        QEventLoop* loop = nullptr;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    };
    std::shared_ptr<State> m_state;
    QCoro::Task<void> m_runner;
};

// Runs the event loop until `task` finishes and returns its result (or
// rethrows its exception). Unlike QCoro::waitFor, it copes with a task that
// has already finished or that throws.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    StartedTask<T> started(std::move(task));
    started.wait();
    return started.get();
}

// Runs `task` to its end on `clock`: delivers queued events and, whenever
// the task waits, advances the clock to its next timer. Throws when the task
// waits on anything else.
template <typename T>
T runTaskOnClock(QCoro::Task<T>&& task, TestClock& clock)
{
    StartedTask<T> started(std::move(task));
    for (;;) {
        processEvents();
        if (started.done())
            return started.get();
        const std::optional<Duration> next = clock.nextTimerIn();
        if (!next)
            throw std::logic_error("the task waits on something other than the test clock");
        clock.advance(*next);
    }
}

// The error of type E that `action` throws. A test failure, and no value,
// when it throws none.
template <typename E>
std::optional<E> errorThrown(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "expected an error, but none was thrown";
    return std::nullopt;
}


// Processes events until `condition` holds or a real-time safety limit
// passes; returns whether it held. For work on other threads only.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The names of this process's threads now.
QStringList threadNames();

// As waitUntil, without delivering any event on this thread: for waiting on
// other threads while this thread's loop must stay still.
bool waitWithoutEvents(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

// Ends the test program with a failure when it is still alive `limit` after
// being made, for a step that would otherwise never end (a deadlock): the
// step must end before the guard goes.
class HangGuard {
public:
    HangGuard(std::string step, std::chrono::seconds limit = std::chrono::seconds(60));
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The CPU time this process has used, in milliseconds. A bound on work
// measured with it holds however busy the machine is.
double cpuMilliseconds();

// As waitUntil, advancing `clock` by 10 ms at each look, for work that waits
// on the test clock as well as on other threads. Fails the test when the
// real-time limit passes first.
void runUntil(TestClock& clock, const std::function<bool()>& condition);

// Makes `locale` the default for as long as it lives, then brings back the
// default that was in force, so a suite leaves no locale to the next one.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(m_previous); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale m_previous;
};

// Sets an environment variable (none: removes it) for as long as it lives,
// then brings back what was there, so a test leaves no variable to the next.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void set(const std::optional<QByteArray>& value) const;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

// A temporary folder removed at the end of the test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A settings file that cannot be read: `path` is a link to a folder, which
// no one can read as a file, root included, while the file waits beside it
// until `comeBack` renames it over the link in one step.
class HiddenFile {
public:
    explicit HiddenFile(QString path);
    // Where the file waits: write the earlier run's file there.
    QString waiting() const { return m_path + QStringLiteral(".waiting"); }
    void comeBack() const;

private:
    QString m_path;
};

} // namespace scrivla::test

// Failure messages show texts as text rather than as code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
