/*
 * Implements cancellation as state shared between copies of a token, and builds the clock waits
 * and the rooted task on it. Cancelling through one copy runs the callbacks registered through
 * another. A sleep registers twice, as a clock timer and as a cancel callback; whichever resumes
 * the coroutine first marks it resumed and withdraws the timer or callback of the other.
 * `TaskHandle` gives each body a fresh token and awaits it in a coroutine that catches whatever it
 * throws.
 */
#include "Task.h"

#include "Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>

namespace scrivla {

namespace {
const Log& log()
{
    static const Log instance("Tasks");
    return instance;
}
} // namespace

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    // Callbacks run after the lock is released: they may call back into this token, and the mutex
    // is not recursive, so running them under it would deadlock.
    std::map<CallbackId, std::function<void()>> callbacks;
    std::stop_source stop{std::nostopstate};
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Emptying the map means a callback runs once at most. From here `removeOnCancel` finds
        // nothing, so it cannot stop a callback that is already taken.
        callbacks.swap(m_state->callbacks);
        stop = m_state->stop;
    }
    stop.request_stop();
    for (auto& [id, callback] : callbacks)
        callback();
}

std::stop_token CancellationToken::stopToken() const
{
    QMutexLocker lock(&m_state->mutex);
    // The stop source is made on demand. If the token was cancelled before that, the new source is
    // stopped at once, so a late caller still sees the cancellation.
    if (!m_state->stop.stop_possible()) {
        m_state->stop = std::stop_source();
        if (m_state->cancelled)
            m_state->stop.request_stop();
    }
    return m_state->stop.get_token();
}

bool CancellationToken::isCancelled() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> callback) const
{
    {
        QMutexLocker lock(&m_state->mutex);
        // Checking the flag and storing the callback under one lock leaves no gap: either `cancel`
        // finds the callback, or this call sees the flag and runs it itself.
        if (!m_state->cancelled) {
            const CallbackId id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationToken::removeOnCancel(CallbackId id) const
{
    QMutexLocker lock(&m_state->mutex);
    // Ids start at 1, so the 0 from an already cancelled token matches nothing and erasing it does
    // no harm.
    m_state->callbacks.erase(id);
}

LinkedToken::LinkedToken(const CancellationToken& lifetime, const CancellationToken& caller)
    : m_lifetime(lifetime), m_caller(caller)
{
    // The callbacks hold a copy of the token, not `this`, so one already taken by a cancel still
    // works if this object goes meanwhile.
    m_lifetimeLink = m_lifetime.onCancel([token = m_token] { token.cancel(); });
    m_callerLink = m_caller.onCancel([token = m_token] { token.cancel(); });
}

LinkedToken::~LinkedToken()
{
    // Without this, a long-lived token would gather a callback for each coroutine that ever linked
    // to it.
    m_lifetime.removeOnCancel(m_lifetimeLink);
    m_caller.removeOnCancel(m_callerLink);
}

namespace {

// Shared between the timer callback and the cancel callback; whichever comes
// first resumes the coroutine, the other does nothing.
struct SleepState {
    std::coroutine_handle<> handle;
    bool resumed = false;
    Clock::TimerId timer = 0;
    CancellationToken::CallbackId cancelId = 0;
    QPointer<QObject> home; // lives on the sleeping coroutine's thread
};

class SleepAwaiter {
public:
    SleepAwaiter(Clock& clock, Duration duration, CancellationToken token, bool continuous)
        : m_clock(clock), m_duration(duration), m_token(std::move(token)), m_continuous(continuous)
    {
    }

    bool await_ready() const noexcept { return m_token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = std::make_shared<SleepState>();
        state->handle = handle;
        // Made on the sleeping thread, so calls queued to it run there, whichever thread cancels.
        state->home = new QObject;
        // The callbacks capture the clock and the shared state rather than the awaiter, which dies
        // with the coroutine's frame.
        Clock& clock = m_clock;
        auto resume = [state, token = m_token]() {
            if (state->resumed)
                return;
            state->resumed = true;
            token.removeOnCancel(state->cancelId);
            // Deleting the target also drops a cancel resumption still queued for it.
            delete state->home.data();
            // Last, because the resumed coroutine may run to its end and destroy the awaiter.
            state->handle.resume();
        };
        state->timer = m_continuous ? clock.startContinuousTimer(m_duration, std::move(resume))
                                    : clock.startTimer(m_duration, std::move(resume));
        // If the token was cancelled since `await_ready`, this callback runs right here; it only
        // queues the resumption, so the coroutine is not resumed while still suspending.
        state->cancelId = m_token.onCancel([state, &clock, alive = clock.aliveFlag()]() {
            QObject* home = state->home.data();
            if (!home)
                return;
            // Resume on the sleeper's own thread, never inside cancel().
            QMetaObject::invokeMethod(
                home,
                [state, &clock, alive]() {
                    if (state->resumed)
                        return;
                    state->resumed = true;
                    // The clock may be gone by now (torn down with its owner).
                    if (*alive)
                        clock.cancelTimer(state->timer);
                    // Deleted later, since the call now running was delivered through this very
                    // object.
                    state->home->deleteLater();
                    state->handle.resume();
                },
                Qt::QueuedConnection);
        });
    }

    // A token cancelled by now makes the wait throw, even when the timer resumed it.
    void await_resume() const { m_token.throwIfCancelled(); }

private:
    Clock& m_clock;
    Duration m_duration;
    CancellationToken m_token;
    bool m_continuous;
};

} // namespace

namespace {

struct NextTurnAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { QTimer::singleShot(0, [handle]() { handle.resume(); }); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<void> nextEventLoopTurn()
{
    co_await NextTurnAwaiter{};
}

QCoro::Task<void> sleepFor(Clock& clock, Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    SleepAwaiter sleeping(clock, duration, token, false);
    co_await sleeping;
}

QCoro::Task<void> sleepForContinuous(Clock& clock, Duration duration, CancellationToken token)
{
    token.throwIfCancelled();
    SleepAwaiter sleeping(clock, duration, token, true);
    co_await sleeping;
}

TaskHandle::~TaskHandle()
{
    cancel();
}

void TaskHandle::start(Body body)
{
    cancel();
    m_token = CancellationToken();
    // Each run gets its own flag, so an older task that ends late clears its own and not the one
    // of its successor.
    m_running = std::make_shared<bool>(true);
    run(std::move(body), m_token, m_running);
}

void TaskHandle::cancel()
{
    m_token.cancel();
}

// Everything is taken by value and no member is touched, so the coroutine may finish after its
// handle has gone.
QCoro::Task<void> TaskHandle::run(Body body, CancellationToken token, std::shared_ptr<bool> running)
{
    try {
        auto task = body(token);
        co_await std::move(task);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Task ended with an unhandled error: %1").arg(Log::priv(error.what())));
    } catch (...) {
        log().error(QStringLiteral("Task ended with an unhandled error"));
    }
    *running = false;
}

} // namespace scrivla
