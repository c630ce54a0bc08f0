#pragma once
// The desktop's user notifications: asking for permission to show alerts and
// showing one. A notification replaces an earlier one of the same
// identifier. Main thread only. An answer that takes longer than `timeout`
// counts as a failed delivery; callers need not wait longer.

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace scrivla::platform {

enum class NotificationAuthorization { granted, refused, failed };

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    bool operator==(const NotificationRequest&) const = default;
};

class Notifications {
public:
    static constexpr std::chrono::milliseconds timeout{5000};

    virtual ~Notifications() = default;

    // Asks to show alerts (no sound, no badge).
    virtual QCoro::Task<NotificationAuthorization> requestAuthorization() = 0;
    // The present answer, without asking.
    virtual QCoro::Task<NotificationAuthorization> authorizationStatus() = 0;
    // Shows the notification; the error's description when it could not be
    // delivered.
    virtual QCoro::Task<std::optional<QString>> add(NotificationRequest request) = 0;
};

} // namespace scrivla::platform
