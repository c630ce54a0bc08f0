#include "InMemoryNotifications.h"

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
    co_return deliveryError;
}

} // namespace scrivla::platform
