#pragma once
// Notifications for tests: records every request and answers as scripted.

#include "Notifications.h"

#include <QList>

namespace scrivla::platform {

class InMemoryNotifications final : public Notifications {
public:
    QCoro::Task<NotificationAuthorization> requestAuthorization() override;
    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<std::optional<QString>> add(NotificationRequest request) override;

    NotificationAuthorization authorization = NotificationAuthorization::granted;
    std::optional<QString> deliveryError;
    int authorizationRequests = 0;
    QList<NotificationRequest> added;
};

} // namespace scrivla::platform
