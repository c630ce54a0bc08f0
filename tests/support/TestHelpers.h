#pragma once
// Small helpers shared by the test suites.

#include <QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace scrivla::test {

// Runs the event loop until `task` finishes and returns its result (or
// rethrows its exception). Unlike QCoro::waitFor, it copes with a task that
// has already finished or that throws.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto wrapper = [](QCoro::Task<T> inner, QEventLoop& l, bool& d, std::exception_ptr& e,
                      decltype(result)& r) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                r = true;
            } else {
                r = co_await std::move(inner);
            }
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
        l.quit();
    }(std::move(task), loop, done, error, result);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Delivers queued events (posted callbacks, resumed coroutines) without
// waiting on any timer.
void processEvents();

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
