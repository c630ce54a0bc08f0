/*
 * Each authentication waits on its own promise, which `settle` completes at once or later through
 * `release` or `cancel`.
 */
#include "InMemoryOwnerAuthentication.h"

#include <QCoroFuture>

namespace scrivla::platform {

// An error code wins over `authenticated`; the stored exception is rethrown where `authenticate`
// awaits the future.
void InMemoryOwnerAuthentication::settle(const Pending& pending, const Answer& answer)
{
    if (answer.errorCode)
        pending->setException(std::make_exception_ptr(
            OwnerAuthenticationError(*answer.errorCode, QStringLiteral("Answered with code %1.").arg(*answer.errorCode))));
    else
        pending->addResult(answer.authenticated);
    pending->finish();
}

QCoro::Task<bool> InMemoryOwnerAuthentication::authenticate(QString reason)
{
    m_reasons.append(reason);
    auto pending = std::make_shared<QPromise<bool>>();
    QFuture<bool> result = pending->future();
    pending->start();
    if (holds)
        m_waiting.push_back(pending);
    else
        settle(pending, answer);
    const bool authenticated = co_await result;
    co_return authenticated;
}

void InMemoryOwnerAuthentication::cancel()
{
    ++m_cancels;
    if (ignoresCancel)
        return;
    // Taking the whole list first lets resumed code start a new held call without changing the
    // list being walked.
    for (const Pending& pending : std::exchange(m_waiting, {}))
        settle(pending, {false, OwnerAuthenticationError::appCancel});
}

void InMemoryOwnerAuthentication::release(std::optional<Answer> override)
{
    if (m_waiting.empty())
        return;
    // The copy keeps the promise alive past the erase, and the call has left the queue before its
    // waiter can run.
    const Pending pending = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    settle(pending, override.value_or(answer));
}

} // namespace scrivla::platform
