/*
 * Answers from public fields that a test sets beforehand. A silent `add` records its request, then
 * stays suspended on a promise until `answerHeld` finishes it.
 */
#include "InMemoryNotifications.h"

#include <QCoroFuture>

#include <utility>

namespace scrivla::platform {

QCoro::Task<NotificationAuthorization> InMemoryNotifications::requestAuthorization()
{
    ++authorizationRequests;
    co_return authorization;
}

QCoro::Task<NotificationAuthorization> InMemoryNotifications::authorizationStatus()
{
    co_return authorization;
}

QCoro::Task<std::optional<QString>> InMemoryNotifications::add(NotificationRequest request)
{
    added.append(std::move(request));
    if (silent) {
        auto unanswered = std::make_shared<QPromise<void>>();
        unanswered->start();
        m_unanswered.push_back(unanswered);
        QFuture<void> answer = unanswered->future();
        co_await std::move(answer);
        co_return QStringLiteral("The notification server did not answer.");
    }
    co_return deliveryError;
}

void InMemoryNotifications::answerHeld()
{
    // The list is emptied before any promise finishes, so a delivery added by resumed code is held
    // for the next call and cannot disturb this loop.
    for (const std::shared_ptr<QPromise<void>>& held : std::exchange(m_unanswered, {}))
        held->finish();
}

} // namespace scrivla::platform
