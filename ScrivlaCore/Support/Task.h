#pragma once
// Cancellable asynchronous work on QCoro.
//
// - `CancellationToken`: a shared flag with callbacks. Coroutines check it after
//   every await (`token.throwIfCancelled()`), which throws `CancellationError`.
// - `sleepFor(clock, duration, token)`: waits on the injected clock's uptime
//   (`sleepForContinuous`: through sleep as well); throws `CancellationError`
//   at once when the token is cancelled.
// - `TaskHandle`: the "task held in a field, replaced by each new request".
//   `start` cancels the previous task and runs a new one with a fresh token;
//   the handle is the task's root: it swallows cancellation and logs any other
//   escaping exception, so nothing escapes into the event loop.
//
// Coroutine lambdas: captures live in the lambda object, not in the coroutine
// frame. `TaskHandle::start` keeps the callable alive for the whole task, so a
// capturing lambda is safe there; elsewhere pass values as parameters.
//
// Lifetimes: an object whose member coroutines can outlive a wait owns a
// `CancellationToken` it cancels in its destructor. Each such coroutine waits
// on `LinkedToken(lifetime, callerToken)`, cancelled by either, so the wait
// throws `CancellationError` instead of resuming into a destroyed object.
// When the coroutine itself catches a cancellation it asks `ownerGone()`
// before touching a member. Work that must still happen after the owner has
// gone (giving the pasteboard back) holds what it needs by value.
//
// Awaiting: bind every awaitable that may throw to a named variable first
// (`auto job = …; co_await std::move(job);`). GCC 12 destroys temporaries of
// a `co_await` expression twice, or too early, when the awaited work throws.

#include "Clock.h"
#include "Error.h"

#include <QCoroTask>

#include <QMutex>

#include <functional>
#include <map>
#include <memory>
#include <stop_token>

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
    // A standard stop token requested with this token's cancellation, for the
    // blocking calls of the platform layer (`Scripting::run`).
    std::stop_token stopToken() const;

    bool operator==(const CancellationToken& other) const { return m_state == other.m_state; }

private:
    struct State {
        mutable QMutex mutex;
        bool cancelled = false;
        CallbackId nextId = 1;
        std::map<CallbackId, std::function<void()>> callbacks;
        // Made on the first `stopToken`.
        std::stop_source stop{std::nostopstate};
    };
    std::shared_ptr<State> m_state;
};

// The token of one member coroutine: cancelled when the caller's token or the
// owner's lifetime token is. Lives in the coroutine's frame; its links to both
// tokens go with it.
class LinkedToken {
public:
    LinkedToken(const CancellationToken& lifetime, const CancellationToken& caller);
    ~LinkedToken();
    LinkedToken(const LinkedToken&) = delete;
    LinkedToken& operator=(const LinkedToken&) = delete;

    const CancellationToken& token() const { return m_token; }
    operator const CancellationToken&() const { return m_token; }
    bool isCancelled() const { return m_token.isCancelled(); }
    // The owner has been destroyed: none of its members may be touched.
    bool ownerGone() const { return m_lifetime.isCancelled(); }

private:
    CancellationToken m_token;
    CancellationToken m_lifetime;
    CancellationToken m_caller;
    CancellationToken::CallbackId m_lifetimeLink = 0;
    CancellationToken::CallbackId m_callerLink = 0;
};

// Waits `duration` of uptime on `clock`. Cancellation resumes the waiting
// coroutine on its own thread's event loop and throws `CancellationError`.
QCoro::Task<void> sleepFor(Clock& clock, Duration duration, CancellationToken token);
// The same on continuous time, which keeps counting while the machine sleeps.
QCoro::Task<void> sleepForContinuous(Clock& clock, Duration duration, CancellationToken token);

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
