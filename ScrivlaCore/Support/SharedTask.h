#pragma once
// One piece of asynchronous work whose outcome many coroutines can await.
//
// A QCoro task has a single awaiter. `SharedTask<T>` starts its work once, at
// construction, and `result(token)` gives each caller its own task that ends
// with a copy of the value or the same error. Waiters resume through the event
// loop of the thread that created the shared task, never inside `cancel()` or
// inside the work's own completion.
//
// - `cancel()` cancels the work's token and ends every waiter (present and
//   later) with `CancellationError`, whatever the work does afterwards.
// - A waiter whose own token is cancelled stops waiting with
//   `CancellationError`; the work and the other waiters go on.
// - Destroying the shared task cancels it; the running work and the waiters
//   keep the shared state alive, so nothing dangles.
// Use from the creating thread only.

#include "Error.h"
#include "Task.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace scrivla {

template <typename T>
class SharedTask {
    static_assert(!std::is_void_v<T> && std::is_copy_constructible_v<T>, "each waiter receives a copy");

public:
    using Work = std::function<QCoro::Task<T>(CancellationToken)>;

    explicit SharedTask(Work work) : m_state(std::make_shared<State>())
    {
        run(m_state, std::move(work));
    }
    ~SharedTask() { cancel(); }
    SharedTask(const SharedTask&) = delete;
    SharedTask& operator=(const SharedTask&) = delete;

    // Cancels unfinished work: its waiters receive `CancellationError`.
    void cancel() { m_state->settle(std::make_exception_ptr(CancellationError()), std::nullopt, true); }

    // True once the outcome (value, error or cancellation) is fixed.
    bool isFinished() const { return m_state->settled; }

    // The outcome of the work, for one awaiting coroutine.
    QCoro::Task<T> result(CancellationToken waiter = {}) const { return awaitOutcome(m_state, std::move(waiter)); }

private:
    struct State {
        CancellationToken workToken;
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        // Queued calls target this object, so they run on the creating thread.
        // It may go while one of its own queued calls runs, hence deleteLater.
        std::unique_ptr<QObject, void (*)(QObject*)> home{new QObject, [](QObject* object) { object->deleteLater(); }};
        quint64 nextWaiter = 1;
        std::map<quint64, std::coroutine_handle<>> waiters;

        void post(std::function<void()> call) { QMetaObject::invokeMethod(home.get(), std::move(call), Qt::QueuedConnection); }

        void settle(std::exception_ptr failure, std::optional<T> outcome, bool cancelWork)
        {
            if (settled)
                return;
            settled = true;
            if (cancelWork)
                workToken.cancel();
            error = std::move(failure);
            value = std::move(outcome);
            std::map<quint64, std::coroutine_handle<>> ready;
            ready.swap(waiters);
            for (const auto& [id, handle] : ready)
                post([handle]() { handle.resume(); });
        }
    };

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<State> state, CancellationToken token) : m_state(std::move(state)), m_token(std::move(token)) {}

        bool await_ready() const noexcept { return m_state->settled || m_token.isCancelled(); }

        void await_suspend(std::coroutine_handle<> handle)
        {
            const quint64 id = m_state->nextWaiter++;
            m_state->waiters.emplace(id, handle);
            m_abandoned = std::make_shared<bool>(false);
            std::weak_ptr<State> weakState = m_state;
            m_cancelId = m_token.onCancel([weakState, id, abandoned = m_abandoned]() {
                const std::shared_ptr<State> state = weakState.lock();
                if (!state)
                    return;
                state->post([weakState, id, abandoned]() {
                    const std::shared_ptr<State> current = weakState.lock();
                    if (!current)
                        return;
                    const auto found = current->waiters.find(id);
                    if (found == current->waiters.end())
                        return; // the outcome came first
                    const std::coroutine_handle<> handle = found->second;
                    current->waiters.erase(found);
                    *abandoned = true;
                    handle.resume();
                });
            });
        }

        T await_resume()
        {
            if (m_cancelId != 0)
                m_token.removeOnCancel(m_cancelId);
            if ((m_abandoned && *m_abandoned) || (!m_state->settled && m_token.isCancelled()))
                throw CancellationError();
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            return *m_state->value;
        }

    private:
        std::shared_ptr<State> m_state;
        CancellationToken m_token;
        CancellationToken::CallbackId m_cancelId = 0;
        std::shared_ptr<bool> m_abandoned;
    };

    static QCoro::Task<T> awaitOutcome(std::shared_ptr<State> state, CancellationToken waiter)
    {
        Awaiter awaiter(std::move(state), std::move(waiter));
        co_return co_await awaiter;
    }

    static QCoro::Task<void> run(std::shared_ptr<State> state, Work work)
    {
        try {
            QCoro::Task<T> task = work(state->workToken);
            T outcome = co_await std::move(task);
            state->settle(nullptr, std::move(outcome), false);
        } catch (...) {
            state->settle(std::current_exception(), std::nullopt, false);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace scrivla
