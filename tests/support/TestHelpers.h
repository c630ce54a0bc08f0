#pragma once
// Small helpers shared by the test suites.

#include "ScrivlaCore/Support/Clock.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace scrivla::test {

// Delivers queued events (posted callbacks, resumed coroutines) without
// waiting on any timer.
void processEvents();

namespace detail {

// The end of a started task: its result or its error.
template <typename T>
struct TaskRun {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::function<void()> onDone;

    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }
};

template <typename T>
std::shared_ptr<TaskRun<T>> startTask(QCoro::Task<T>&& task)
{
    auto run = std::make_shared<TaskRun<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<TaskRun<T>> r) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                r->result = true;
            } else {
                r->result = co_await std::move(inner);
            }
        } catch (...) {
            r->error = std::current_exception();
        }
        r->done = true;
        if (r->onDone)
            r->onDone();
    }(std::move(task), run);
    return run;
}

} // namespace detail

// Runs the event loop until `task` finishes and returns its result (or
// rethrows its exception). Unlike QCoro::waitFor, it copes with a task that
// has already finished or that throws.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    auto run = detail::startTask(std::move(task));
    if (!run->done) {
        QEventLoop loop;
        run->onDone = [&loop] { loop.quit(); };
        loop.exec();
    }
    return run->take();
}

// Runs `task` to its end on `clock`: delivers queued events and, whenever
// the task waits, advances the clock to its next timer. Throws when the task
// waits on anything else.
template <typename T>
T runTaskOnClock(QCoro::Task<T>&& task, TestClock& clock)
{
    auto run = detail::startTask(std::move(task));
    for (;;) {
        processEvents();
        if (run->done)
            return run->take();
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

// A temporary folder removed at the end of the test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace scrivla::test

// Failure messages show texts as text rather than as code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
