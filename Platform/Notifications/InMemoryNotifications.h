#pragma once
// Notifications for tests: records every request and answers as scripted,
// or (`silent`) never answers, like a server that hangs.

#include "Notifications.h"

#include <QList>
#include <QPromise>

#include <memory>
#include <vector>

namespace scrivla::platform {

class InMemoryNotifications final : public Notifications {
public:
    QCoro::Task<NotificationAuthorization> requestAuthorization() override;
    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<std::optional<QString>> add(NotificationRequest request) override;

    NotificationAuthorization authorization = NotificationAuthorization::granted;
    std::optional<QString> deliveryError;
    bool silent = false;
    int authorizationRequests = 0;
    QList<NotificationRequest> added;

    // The silent server answers at last (as an error) every delivery it held.
    void answerHeld();

private:
    // The answers a silent server never gives; dropped with the fake.
    std::vector<std::shared_ptr<QPromise<void>>> m_unanswered;
};

} // namespace scrivla::platform
