#pragma once
// Cancellable asynchronous work on QCoro.
//
// - `CancellationToken`: a shared flag with callbacks. Coroutines check it after
//   every await (`token.throwIfCancelled()`), which throws `CancellationError`.
// - `sleepFor(clock, duration, token)`: waits on the injected clock's uptime;
//   throws `CancellationError` at once when the token is cancelled.
// - `TaskHandle`: the "task held in a field, replaced by each new request".
//   `start` cancels the previous task and runs a new one with a fresh token;
//   the handle is the task's root: it swallows cancellation and logs any other
//   escaping exception, so nothing escapes into the event loop.
//
// Coroutine lambdas: captures live in the lambda object, not in the coroutine
// frame. `TaskHandle::start` keeps the callable alive for the whole task, so a
// capturing lambda is safe there; elsewhere pass values as parameters.

#include "Clock.h"
#include "Error.h"

#include <QCoroTask>

#include <QMutex>

#include <functional>
#include <map>
#include <memory>

namespace scrivla {

class CancellationToken {
public:
    using CallbackId = quint64;

    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Runs `callback` once when cancelled, on the cancelling thread; at once
    // when already cancelled (and then returns 0).
    CallbackId onCancel(std::function<void()> callback) const;
    void removeOnCancel(CallbackId id) const;

    bool operator==(const CancellationToken& other) const { return m_state == other.m_state; }

private:
    struct State {
        mutable QMutex mutex;
        bool cancelled = false;
        CallbackId nextId = 1;
        std::map<CallbackId, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> m_state;
};

// Waits `duration` of uptime on `clock`. Cancellation resumes the waiting
// coroutine on its own thread's event loop and throws `CancellationError`.
QCoro::Task<void> sleepFor(Clock& clock, Duration duration, CancellationToken token);

// Suspends until this thread's event loop turns once, so that work started on
// the main thread runs after the current event, not inside it.
QCoro::Task<void> nextEventLoopTurn();

class TaskHandle {
public:
    using Body = std::function<QCoro::Task<void>(CancellationToken)>;

    TaskHandle() = default;
    ~TaskHandle();
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    // Cancels the current task (if any) and starts `body` with a fresh token.
    void start(Body body);
    void cancel();
    // True from `start` until the task's coroutine has finished.
    bool isRunning() const { return m_running && *m_running; }
    // The token of the current (or last) task.
    CancellationToken token() const { return m_token; }

private:
    static QCoro::Task<void> run(Body body, CancellationToken token, std::shared_ptr<bool> running);

    CancellationToken m_token;
    std::shared_ptr<bool> m_running;
};

} // namespace scrivla
